/*
 * Builds synthetic PROM images of several kinds, reproducible from a seed. Each generator takes an
 * all-zero image from Blank, draws its parameters and then computes the output byte of each
 * address; NeedsExpanders alone derives its choices from the seed without a random engine. Because
 * the engine's draws are consumed in sequence, adding, removing or reordering one changes what
 * follows it in that image. BenchmarkSet calls three of the generators with consecutive seeds to
 * form a fixed list.
 */
#include "board_proms.h"

#include <algorithm>
#include <array>
#include <random>
#include <stdexcept>

namespace boardproms {

namespace {

// The engine's raw output only: its sequence is the same in every standard
// library, where the distributions' are not.
class Random {
 public:
  explicit Random(unsigned seed) : engine_(seed) {}
  // n must not be zero, since it is the divisor; the result lies in 0 to n - 1.
  unsigned Below(unsigned n) { return static_cast<unsigned>(engine_() % n); }
  bool Coin() { return Below(2) == 1; }

 private:
  std::mt19937 engine_;
};

BoardProm Blank(std::string name, std::string kind, unsigned lines, unsigned width) {
  if (width != 4 && width != 8) throw std::invalid_argument("a PROM is 4 or 8 bits wide");
  BoardProm prom{std::move(name), std::move(kind), lines, width, {}};
  // Every address starts out defined as 0, which lets the generators dereference an entry and OR
  // bits into it.
  prom.image.assign(std::size_t{1} << lines, std::uint8_t{0});
  return prom;
}

unsigned Mask(unsigned width) { return (1u << width) - 1; }

bool Bit(unsigned value, unsigned line) { return (value >> line & 1) != 0; }

bool Parity(unsigned value, const std::array<unsigned, 4>& lines) {
  bool parity = false;
  for (unsigned line : lines) parity ^= Bit(value, line);
  return parity;
}

// The remainder keeps a three-letter prefix to five characters at most, but seeds 5 and 105 give
// the same name.
std::string Named(const char* prefix, unsigned seed) { return prefix + std::to_string(seed % 100); }

}  // namespace

std::string BoardProm::Shape() const { return std::to_string(image.size()) + "x" + std::to_string(width); }

std::string BoardProm::Bytes() const {
  std::string bytes;
  // One byte an address even for a 4-bit PROM, whose upper four bits stay 0; an undefined address
  // is written as 0.
  for (const auto& byte : image) bytes += static_cast<char>(byte.value_or(0));
  return bytes;
}

// Splits the address into a bank above and a pixel below, and gives each bank a copy of one base
// palette with a few entries redrawn. Pixel 0 is 0 in every bank, because neither the base nor the
// changes touch it. With 8 lines there are 16 banks of 16 pixels, and bank 3, pixel 5 is address
// 53. At least 3 lines are needed.
BoardProm ColourTable(unsigned lines, unsigned width, unsigned changes, unsigned seed) {
  BoardProm prom = Blank(Named("COL", seed), "colour", lines, width);
  Random random(seed);
  const unsigned pixel_lines = lines <= 5 ? 3 : 4;
  const unsigned pixels = 1u << pixel_lines;
  std::vector<unsigned> base(pixels, 0);
  for (unsigned p = 1; p < pixels; ++p) base[p] = random.Below(Mask(width) + 1);
  for (unsigned bank = 0; bank < 1u << (lines - pixel_lines); ++bank) {
    std::vector<unsigned> colours = base;
    // A pixel may be picked twice or redrawn with its old colour, so `changes` is an upper limit.
    // Since C++17 the right side of an assignment is evaluated first, so the colour is drawn
    // before the pixel.
    for (unsigned c = 0; c < changes; ++c)
      colours[1 + random.Below(pixels - 1)] = random.Below(Mask(width) + 1);
    for (unsigned p = 0; p < pixels; ++p)
      prom.image[bank << pixel_lines | p] = static_cast<std::uint8_t>(colours[p]);
  }
  return prom;
}

// Gives each output bit one or two address ranges in which it is low, aligned to blocks of 2^grain
// addresses. The grain must not exceed the number of lines.
BoardProm AddressDecoder(unsigned lines, unsigned width, unsigned grain, unsigned seed) {
  BoardProm prom = Blank(Named("DEC", seed), "decoder", lines, width);
  Random random(seed);
  const unsigned units = 1u << (lines - grain);
  for (unsigned bit = 0; bit < width; ++bit) {
    std::vector<std::pair<unsigned, unsigned>> ranges;  // [first, last] in addresses
    for (unsigned r = 0, count = 1 + random.Below(2); r < count; ++r) {
      unsigned first = random.Below(units);
      // The max keeps Below from dividing by zero when there are fewer than four units.
      unsigned length = 1 + random.Below(std::max(1u, units / 4));
      // Clipped to the end of the PROM: with 8 lines and grain 3, first 30 and length 5 give last
      // 31, hence addresses 240 to 255.
      unsigned last = std::min(units, first + length) - 1;
      ranges.emplace_back(first << grain, ((last + 1) << grain) - 1);
    }
    // At grain 0 the test stops before the draw, so the grain also affects the random sequence. A
    // strobed bit is low only at even addresses of its ranges.
    const bool strobed = grain > 0 && random.Below(3) == 0;
    for (unsigned a = 0; a < prom.image.size(); ++a) {
      bool selected =
          std::any_of(ranges.begin(), ranges.end(), [&](auto r) { return a >= r.first && a <= r.second; });
      if (strobed && Bit(a, 0)) selected = false;
      if (!selected) prom.image[a] = static_cast<std::uint8_t>(*prom.image[a] | 1u << bit);
    }
  }
  return prom;
}

BoardProm SyncTiming(unsigned lines, unsigned width, unsigned pulses, unsigned seed) {
  BoardProm prom = Blank(Named("SYN", seed), "timing", lines, width);
  Random random(seed);
  const unsigned count = 1u << lines;
  for (unsigned bit = 0; bit + 1 < width; ++bit) {
    std::vector<std::pair<unsigned, unsigned>> intervals;  // [start, end)
    for (unsigned p = 0; p < pulses; ++p) {
      unsigned start = random.Below(count);
      // For 256 addresses the length is 8 to 64. Pulses may overlap or be cut at the end, so a bit
      // can show fewer separate pulses than asked for.
      unsigned length = count / 32 + random.Below(count / 4 - count / 32 + 1);
      intervals.emplace_back(start, std::min(count, start + length));
    }
    for (unsigned a = 0; a < count; ++a) {
      bool low = std::any_of(intervals.begin(), intervals.end(),
                             [&](auto i) { return a >= i.first && a < i.second; });
      if (!low) prom.image[a] = static_cast<std::uint8_t>(*prom.image[a] | 1u << bit);
    }
  }
  // The top bit, which the loop above leaves at 0, is set everywhere but at the last address, so
  // it is low there alone.
  for (unsigned a = 0; a + 1 < count; ++a)
    prom.image[a] = static_cast<std::uint8_t>(*prom.image[a] | 1u << (width - 1));
  return prom;
}

std::vector<BoardProm> BenchmarkSet() {
  std::vector<BoardProm> set;
  // Each entry takes the next seed, so inserting one in the middle changes the images and names of
  // those after it.
  unsigned seed = 1;
  // Small colour tables and decoders, which fit one device as they are.
  for (unsigned i = 0; i < 3; ++i) set.push_back(ColourTable(5, 8, 2, seed++));
  for (unsigned i = 0; i < 2; ++i) set.push_back(ColourTable(6, 8, 1, seed++));
  for (unsigned i = 0; i < 2; ++i) set.push_back(AddressDecoder(5, 8, 1, seed++));
  // 256 x 4, the most common, from few changes a bank to near-random.
  for (unsigned changes : {0u, 1u, 1u, 2u, 2u, 3u, 4u, 6u, 8u, 16u})
    set.push_back(ColourTable(8, 4, changes, seed++));
  for (unsigned grain : {3u, 2u, 1u, 0u}) set.push_back(AddressDecoder(8, 4, grain, seed++));
  for (unsigned pulses : {1u, 2u, 3u, 4u}) set.push_back(SyncTiming(8, 4, pulses, seed++));
  // 512 x 4 and 1024 x 4.
  for (unsigned changes : {0u, 1u, 3u}) set.push_back(ColourTable(9, 4, changes, seed++));
  for (unsigned grain : {2u, 0u}) set.push_back(AddressDecoder(9, 4, grain, seed++));
  for (unsigned pulses : {2u, 3u, 4u}) set.push_back(SyncTiming(9, 4, pulses, seed++));
  for (unsigned changes : {0u, 1u}) set.push_back(ColourTable(10, 4, changes, seed++));
  for (unsigned grain : {4u, 1u, 0u}) set.push_back(AddressDecoder(10, 4, grain, seed++));
  for (unsigned pulses : {2u, 4u}) set.push_back(SyncTiming(10, 4, pulses, seed++));
  return set;
}

BoardProm NeedsExpanders(const std::string& device, unsigned seed) {
  const bool v10 = device == "22V10";
  if (!v10 && device != "16V8" && device != "20V8") throw std::invalid_argument("no device " + device);
  // D0 = /Ak * parity(A0..A3 or A0..A4) + Ak * A0 * A1: 8 or 16 terms of
  // the parity, none of which merge, and one more.
  const unsigned lines = v10 ? 6 : 5;
  const unsigned k = lines - 1;
  BoardProm prom = Blank(Named(v10 ? "EXV" : "EXP", seed), "expander", lines, 4);
  // D1 to D3 read five different lines, starting from s. With 5 lines and seed 1, D1 is A1, D2 is
  // A2 * A4 and D3 is A3 xor A0.
  const unsigned s = seed % lines;
  for (unsigned a = 0; a < prom.image.size(); ++a) {
    bool parity = false;
    for (unsigned line = 0; line < k; ++line) parity ^= Bit(a, line);
    // An even seed inverts D0. The complement of a parity is again a parity, so that half keeps
    // its number of terms.
    bool d0 = (Bit(a, k) ? Bit(a, 0) && Bit(a, 1) : parity) != (seed % 2 == 0);
    bool d1 = Bit(a, s);
    bool d2 = Bit(a, (s + 1) % lines) && Bit(a, (s + 3) % lines);
    bool d3 = Bit(a, (s + 2) % lines) != Bit(a, (s + 4) % lines);
    prom.image[a] = static_cast<std::uint8_t>(d0 | d1 << 1 | d2 << 2 | d3 << 3);
  }
  return prom;
}

BoardProm SplitByBits(unsigned seed) {
  BoardProm prom = Blank(Named("SPB", seed), "decoder", 11, 8);
  Random random(seed);
  // Each bit an active-low select of one or two terms; the first terms of
  // the eight bits read three lines each, all eleven among them.
  struct Select {
    std::vector<std::pair<unsigned, bool>> terms[2];  // (line, level)
  };
  std::array<Select, 8> selects;
  for (unsigned bit = 0; bit < 8; ++bit) {
    // The line numbers wrap at eleven: bit 3 reads A9, A10 and A0.
    for (unsigned j = 0; j < 3; ++j) selects[bit].terms[0].emplace_back((3 * bit + j) % 11, random.Coin());
    if (random.Coin()) {
      unsigned first = random.Below(11);
      selects[bit].terms[1] = {{first, random.Coin()}, {(first + 1 + random.Below(10)) % 11, random.Coin()}};
    }
  }
  for (unsigned a = 0; a < prom.image.size(); ++a) {
    unsigned byte = 0;
    for (unsigned bit = 0; bit < 8; ++bit) {
      bool selected = false;
      for (const auto& term : selects[bit].terms) {
        // all_of is true on an empty range, so an absent second term would otherwise select every
        // address.
        if (term.empty()) continue;
        selected |=
            std::all_of(term.begin(), term.end(), [&](auto l) { return Bit(a, l.first) == l.second; });
      }
      if (!selected) byte |= 1u << bit;
    }
    prom.image[a] = static_cast<std::uint8_t>(byte);
  }
  return prom;
}

BoardProm SplitByLine(unsigned seed) {
  BoardProm prom = Blank(Named("SPL", seed), "split", 8, 8);
  Random random(seed);
  // Each bit in each half of A7: /Ap * parity(4 lines) + Ap * Ar * As over
  // A0..A6, 9 terms, the lines drawn afresh for each half, so that a bit
  // takes about twice that over the whole PROM.
  struct Half {
    unsigned p, r, s;
    std::array<unsigned, 4> parity;
  };
  std::array<std::array<Half, 2>, 8> halves;
  for (auto& bit : halves) {
    for (Half& half : bit) {
      // The halves guarded by different lines, so that few of their terms merge.
      do {
        std::array<unsigned, 7> order = {0, 1, 2, 3, 4, 5, 6};
        // A Fisher-Yates shuffle: each of A0 to A6 lands in exactly one role, as guard p, as r or
        // s, or in the parity.
        for (unsigned i = 6; i > 0; --i) std::swap(order[i], order[random.Below(i + 1)]);
        half = {order[0], order[1], order[2], {order[3], order[4], order[5], order[6]}};
      } while (&half == &bit[1] && half.p == bit[0].p);
    }
  }
  for (unsigned a = 0; a < prom.image.size(); ++a) {
    unsigned byte = 0;
    for (unsigned bit = 0; bit < 8; ++bit) {
      // A7 picks the half, and within it line p picks between the product of r and s and the
      // parity of the other four lines.
      const Half& h = halves[bit][Bit(a, 7) ? 1 : 0];
      bool value = Bit(a, h.p) ? Bit(a, h.r) && Bit(a, h.s) : Parity(a, h.parity);
      if (value) byte |= 1u << bit;
    }
    prom.image[a] = static_cast<std::uint8_t>(byte);
  }
  return prom;
}

}  // namespace boardproms
