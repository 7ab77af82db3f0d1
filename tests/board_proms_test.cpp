// The generated PROMs of board shapes: the same images from the same seed,
// and each kind with the structure its name promises.
#include "board_proms.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <set>

namespace {

using boardproms::BoardProm;

// Reads the entry without checking it, so the address must lie inside the image and be defined.
// The shift binds tighter than the mask: entry 1010 in binary gives 1 for bit 1 and 0 for bit 2.
unsigned BitOf(const BoardProm& prom, unsigned address, unsigned bit) {
  return *prom.image[address] >> bit & 1;
}

TEST(BoardProms, TheSameSeedGivesTheSameImageAndAnotherSeedAnother) {
  // The lambdas fix every argument but the seed, so that generators with different parameter lists
  // run through one loop.
  const std::function<BoardProm(unsigned)> makers[] = {
      [](unsigned seed) { return boardproms::ColourTable(8, 4, 2, seed); },
      [](unsigned seed) { return boardproms::AddressDecoder(9, 4, 2, seed); },
      [](unsigned seed) { return boardproms::SyncTiming(10, 4, 2, seed); },
      [](unsigned seed) { return boardproms::NeedsExpanders("16V8", seed); },
      [](unsigned seed) { return boardproms::SplitByBits(seed); },
      [](unsigned seed) { return boardproms::SplitByLine(seed); },
  };
  for (const auto& make : makers) {
    const BoardProm first = make(7);
    // A second call within the same process must not depend on state left by the first.
    EXPECT_EQ(make(7).image, first.image) << first.kind;
    EXPECT_NE(make(8).image, first.image) << first.kind;
    // The name has to change with the seed too, or two images would claim the same file name.
    EXPECT_NE(make(8).name, first.name) << first.kind;
    EXPECT_EQ(first.image.size(), std::size_t{1} << first.lines) << first.kind;
  }
}

TEST(BoardProms, TheBenchmarkSetSpansTheShapesWithNamesThatAreFileNames) {
  const std::vector<BoardProm> set = boardproms::BenchmarkSet();
  std::set<std::string> names, shapes, kinds;
  for (const BoardProm& prom : set) {
    // insert gives false in second when the name is already in the set, which is how a duplicate
    // shows.
    EXPECT_TRUE(names.insert(prom.name).second) << prom.name << " twice";
    EXPECT_LE(prom.name.size(), 8u) << prom.name;
    // isalnum is undefined for negative values other than EOF, and a plain char may be negative,
    // hence the cast.
    for (char c : prom.name) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << prom.name;
    shapes.insert(prom.Shape());
    kinds.insert(prom.kind);
    for (std::size_t a = 0; a < prom.image.size(); ++a) {
      // Fatal, because the nibble check below dereferences the entry.
      ASSERT_TRUE(prom.image[a].has_value()) << prom.name;
      if (prom.width == 4) {
        ASSERT_EQ(*prom.image[a] >> 4, 0) << prom.name << " at " << a;
      }
    }
  }
  // Equality of sets fails on a missing shape as well as on an unexpected one.
  EXPECT_EQ(shapes, (std::set<std::string>{"32x8", "64x8", "256x4", "512x4", "1024x4"}));
  EXPECT_EQ(kinds, (std::set<std::string>{"colour", "decoder", "timing"}));
}

TEST(BoardProms, AColourTableKeepsPixelZeroTransparentAndChangesOnlyWhatItIsTold) {
  for (unsigned lines : {5u, 8u, 10u}) {
    // With 5 lines this leaves 2 for the bank, 4 banks of 8 pixels; with 8 lines, 16 banks of 16.
    const unsigned pixel_lines = lines <= 5 ? 3 : 4;
    const BoardProm same = boardproms::ColourTable(lines, 4, 0, 3);
    const BoardProm changed = boardproms::ColourTable(lines, 4, 2, 3);
    unsigned differing_banks = 0;
    for (unsigned a = 0; a < same.image.size(); ++a) {
      const unsigned pixel = a & ((1u << pixel_lines) - 1);
      if (pixel == 0) {
        EXPECT_EQ(*same.image[a], 0) << a;
        EXPECT_EQ(*changed.image[a], 0) << a;
      }
      // A pixel number is also its address in bank 0, so each bank is compared with the first.
      EXPECT_EQ(*same.image[a], *same.image[pixel]) << "every bank the base palette, at " << a;
    }
    // The same seed draws the same base palette first.
    for (unsigned bank = 0; bank < 1u << (lines - pixel_lines); ++bank) {
      unsigned differing = 0;
      for (unsigned pixel = 0; pixel < 1u << pixel_lines; ++pixel) {
        // Each comparison adds 0 or 1. With 3 pixel lines, bank 3 and pixel 5 give address 3 * 8 +
        // 5 = 29.
        differing += *changed.image[bank << pixel_lines | pixel] != *same.image[pixel];
      }
      EXPECT_LE(differing, 2u) << "two changes a bank at most, bank " << bank;
      differing_banks += differing > 0;
    }
    // Without this, a generator that ignored its change count would pass the upper limit above.
    EXPECT_GT(differing_banks, 0u) << lines;
  }
}

TEST(BoardProms, ADecoderSelectIgnoresTheLinesBelowItsGrain) {
  for (unsigned grain : {1u, 3u, 5u}) {
    const BoardProm prom = boardproms::AddressDecoder(10, 4, grain, 11);
    for (unsigned a = 0; a < prom.image.size(); ++a) {
      for (unsigned line = 1; line < grain; ++line) {
        ASSERT_EQ(*prom.image[a], *prom.image[a ^ (1u << line)]) << "grain " << grain << ", line " << line;
      }
    }
    for (unsigned bit = 0; bit < 4; ++bit) {
      unsigned low = 0;
      for (unsigned a = 0; a < prom.image.size(); ++a) low += BitOf(prom, a, bit) == 0;
      EXPECT_GT(low, 0u) << "each select is active somewhere";
      EXPECT_LT(low, prom.image.size()) << "and not everywhere";
    }
  }
}

TEST(BoardProms, ATimingBitIsLowOverAtMostItsPulsesAndTheLastOnlyAtReload) {
  for (unsigned pulses : {1u, 3u}) {
    const BoardProm prom = boardproms::SyncTiming(9, 4, pulses, 5);
    const std::size_t last = prom.image.size() - 1;
    for (std::size_t a = 0; a < prom.image.size(); ++a)
      EXPECT_EQ(BitOf(prom, a, 3), a == last ? 0u : 1u) << a;
    for (unsigned bit = 0; bit < 3; ++bit) {
      // A bit already low at address 0 has no 1 before it, so that interval is counted here. The
      // sequence 0, 0, 1, 0 gives 1 + 1 = 2 falls.
      unsigned falls = BitOf(prom, 0, bit) == 0;
      for (std::size_t a = 1; a < prom.image.size(); ++a)
        falls += BitOf(prom, a - 1, bit) == 1 && BitOf(prom, a, bit) == 0;
      EXPECT_GE(falls, 1u) << bit;
      // An upper limit and not an exact count, since intervals that touch or overlap merge into
      // one fall.
      EXPECT_LE(falls, pulses) << bit;
    }
  }
}

TEST(BoardProms, TheSplitByLinePromDiffersBetweenItsHalves) {
  const BoardProm prom = boardproms::SplitByLine(1);
  for (unsigned bit = 0; bit < 8; ++bit) {
    unsigned differing = 0;
    // Setting A7 pairs each address of the low half with its counterpart, 5 with 133, so at most
    // 128 differences can be counted.
    for (unsigned a = 0; a < 128; ++a) differing += BitOf(prom, a, bit) != BitOf(prom, a | 128, bit);
    EXPECT_GT(differing, 16u) << "D" << bit << ": each half its own function";
  }
}

}  // namespace
