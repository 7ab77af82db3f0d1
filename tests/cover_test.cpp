// The minimal-cover engine: its covers are valid and never larger than
// the start, it proves the minimum up to 8 lines, and it repeats itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "cover/cover.h"
#include "cover_calls.h"
#include "support.h"
#include "sweep.h"

namespace {

using cover::Cube;
using cover::Function;

// Points are packed 64 to a word: point 70 is bit 6 of word 1. A point for which both On and Off
// are false is free, and a cover may hold it or not.
bool On(const Function& f, unsigned a) { return (f.on[a / 64] >> (a % 64) & 1u) != 0; }
bool Off(const Function& f, unsigned a) { return (f.off[a / 64] >> (a % 64) & 1u) != 0; }
// `care` marks the lines a cube fixes and `value` their levels, so value 1 with care 3 over three
// lines holds points 1 and 5. A value bit outside care would make the comparison fail for every
// point, which is why Faults checks for it first.
bool Holds(Cube c, unsigned a) { return (a & c.care) == c.value; }

// The lowest ON point a cube holds, or 2^lines.
unsigned LowestOn(const Function& f, Cube c) {
  for (unsigned a = 0; a < (1u << f.lines); ++a) {
    if (On(f, a) && Holds(c, a)) return a;
  }
  // One past the last point, so in the order check a cube without an ON point sorts behind those
  // that have one.
  return 1u << f.lines;
}

// Every fault of a cover of f, point by point; "" when there is none.
std::string Faults(const Function& f, const cover::Cover& c) {
  std::string faults;
  // With 0 lines this is 0, and the loop below, which runs up to and including it, still checks
  // the single point 0.
  unsigned full = (1u << f.lines) - 1;
  for (Cube cube : c.cubes) {
    if ((cube.value & ~cube.care) != 0 || (cube.care & ~full) != 0) {
      faults += "cube " + std::to_string(cube.value) + "/" + std::to_string(cube.care) + " out of range; ";
    }
  }
  for (unsigned a = 0; a <= full; ++a) {
    bool held = false;
    // Cubes may overlap: a point counts as held as soon as one cube holds it.
    for (Cube cube : c.cubes) held = held || Holds(cube, a);
    if (On(f, a) && !held) faults += "ON point " + std::to_string(a) + " bare; ";
    if (Off(f, a) && held) faults += "OFF point " + std::to_string(a) + " covered; ";
  }
  // The order: by the lowest ON point held, then care, then value.
  for (std::size_t i = 1; i < c.cubes.size(); ++i) {
    Cube x = c.cubes[i - 1], y = c.cubes[i];
    // Tuples compare left to right, so care and value matter only between cubes with the same
    // lowest ON point. Using >= makes the order strict, so a cube listed twice is a fault as well.
    if (std::make_tuple(LowestOn(f, x), x.care, x.value) >= std::make_tuple(LowestOn(f, y), y.care, y.value)) {
      faults += "cube " + std::to_string(i) + " out of order; ";
    }
  }
  return faults;
}

// Seeded images of 2^lines entries: random bytes with a share of the
// addresses undefined, or a structured table.
enum class Kind { kRandom, kRandomHoles, kMostlyUndefined, kSquares, kCounter };

// The generator is seeded from the arguments alone, so equal arguments give an equal image.
// Entries that the switch leaves unassigned stay empty, which BitFunction turns into points
// neither ON nor OFF.
support::Image MakeImage(unsigned lines, Kind kind, unsigned seed) {
  std::mt19937 random(seed * 131 + lines);
  support::Image image(std::size_t{1} << lines);
  for (unsigned a = 0; a < image.size(); ++a) {
    switch (kind) {
      case Kind::kRandom:
        image[a] = static_cast<std::uint8_t>(random());
        break;
      case Kind::kRandomHoles:
        // About 70 percent of the addresses get a byte. The second draw happens only for those, so
        // changing the share also changes the bytes that follow.
        if (random() % 10 >= 3) image[a] = static_cast<std::uint8_t>(random());
        break;
      case Kind::kMostlyUndefined:
        if (random() % 10 == 0) image[a] = static_cast<std::uint8_t>(random());
        break;
      case Kind::kSquares:
        // The shift depends on the size: with 8 lines, a = 20 gives 400 >> 4 = 25. Below 4 lines
        // the unsigned lines - 4 would wrap to a huge shift count, hence the 0.
        image[a] = static_cast<std::uint8_t>((a * a) >> (lines >= 4 ? lines - 4 : 0));
        break;
      case Kind::kCounter:
        if (random() % 8 != 0) image[a] = static_cast<std::uint8_t>(a * 5 + (a >> 3));
        break;
    }
  }
  return image;
}

class EveryLineCount : public ::testing::TestWithParam<unsigned> {};

TEST_P(EveryLineCount, CoversAreValidNoLargerThanTheStartAndProvenUpToEightLines) {
  const unsigned lines = GetParam();
  const unsigned seeds = lines <= 8 ? 3 : 1;
  // Quick: above eight lines, where the searches stop at their limits, one
  // bit of each kind, a different one for each (0, 3, 6, 1, 4).
  const bool quick = lines > 8 && !sweep::Full();
  unsigned drawn = 0;
  for (Kind kind : {Kind::kRandom, Kind::kRandomHoles, Kind::kMostlyUndefined, Kind::kSquares, Kind::kCounter}) {
    const unsigned quick_bit = drawn++ * 3 % 8;
    for (unsigned seed = 0; seed < seeds; ++seed) {
      auto calls = cover_calls::CallsFor(MakeImage(lines, kind, seed));
      for (unsigned bit = 0; bit < 8; ++bit) {
        if (quick && bit != quick_bit) continue;
        for (unsigned ones = 0; ones < 2; ++ones) {
          const cover_calls::Call& call = calls[bit][ones];
          cover::Cover c = cover::Minimize(call.f, call.start);
          SCOPED_TRACE("kind " + std::to_string(static_cast<int>(kind)) + ", seed " + std::to_string(seed) +
                       ", bit " + std::to_string(bit) + ", ones " + std::to_string(ones));
          EXPECT_EQ(Faults(call.f, c), "");
          EXPECT_LE(c.cubes.size(), call.start.size());
          if (lines <= 8) {
            EXPECT_TRUE(c.proven);
          }
        }
      }
    }
  }
}

// The end of Range is exclusive: this runs 0 to 12 lines.
INSTANTIATE_TEST_SUITE_P(Lines, EveryLineCount, ::testing::Range(0u, 13u));

// `points` needs at least 2^lines characters. The word count is rounded up, so even 0 lines get
// one word.
Function Make(unsigned lines, const std::string& points) {
  // points[a]: '1' ON, '0' OFF, '-' neither.
  Function f;
  f.lines = lines;
  f.on.assign(((1u << lines) + 63) / 64, 0);
  f.off = f.on;
  for (unsigned a = 0; a < (1u << lines); ++a) {
    if (points[a] == '1') f.on[a / 64] |= std::uint64_t{1} << (a % 64);
    if (points[a] == '0') f.off[a / 64] |= std::uint64_t{1} << (a % 64);
  }
  return f;
}

// `point` is a plain function pointer, so a lambda passed here must not capture anything.
std::string Pattern(unsigned lines, char (*point)(unsigned)) {
  std::string points;
  for (unsigned a = 0; a < (1u << lines); ++a) points += point(a);
  return points;
}

struct MinimumCase {
  const char* what;
  unsigned lines;
  std::string points;
  std::size_t minimum;  // known by the reason given in `what`
  friend void PrintTo(const MinimumCase& c, std::ostream* os) { *os << c.what; }
};

class KnownMinimum : public ::testing::TestWithParam<MinimumCase> {};

// The start is one cube per ON point, so the expected minimum is not handed to the search except
// where it equals the number of ON points.
TEST_P(KnownMinimum, IsFoundAndProven) {
  const MinimumCase& c = GetParam();
  Function f = Make(c.lines, c.points);
  cover::Cover got = cover::Minimize(f, cover_calls::Minterms(f));
  EXPECT_EQ(Faults(f, got), "");
  EXPECT_EQ(got.cubes.size(), c.minimum);
  EXPECT_TRUE(got.proven);
}

// Changing one line always flips the parity, so a cube with a free line would hold an OFF point.
// Each ON point needs its own cube, 2^(lines - 1) in all: 16 for 5 lines.
char Parity(unsigned a) { return std::popcount(a) % 2 != 0 ? '1' : '0'; }

INSTANTIATE_TEST_SUITE_P(
    Cases, KnownMinimum,
    ::testing::Values(
        MinimumCase{"nothing ON", 3, "00-0-000", 0}, MinimumCase{"no point at all defined", 4, "----------------", 0},
        MinimumCase{"line 0 of 0 lines, ON", 0, "1", 1}, MinimumCase{"line 0 of 0 lines, OFF", 0, "0", 0},
        MinimumCase{"A0 OR A1: two half spaces", 2, "0111", 2},
        MinimumCase{"majority of three: three pairs, none inside another", 3, "00010111", 3},
        MinimumCase{"all but 000 and 111: cyclic, no prime essential", 3, "01111110", 3},
        MinimumCase{"A0 XNOR A1 needs two cubes", 2, "1001", 2},
        MinimumCase{"A0 XNOR A1 with its OFF points free: one", 2, "1--1", 1},
        MinimumCase{"parity of 1 line", 1, Pattern(1, Parity), 1},
        MinimumCase{"parity of 5 lines: every ON point alone", 5, Pattern(5, Parity), 16},
        MinimumCase{"parity of 8 lines", 8, Pattern(8, Parity), 128},
        MinimumCase{"parity of 12 lines, past the exact range but all essential", 12, Pattern(12, Parity), 2048},
        MinimumCase{"at least 6 of 8 lines: the 28 products of 6, all essential", 8,
                    Pattern(8, [](unsigned a) { return std::popcount(a) >= 6 ? '1' : '0'; }), 28},
        MinimumCase{"4 of 8 lines with 3 and 5 OFF, the rest free: every ON point alone", 8,
                    Pattern(8,
                            [](unsigned a) {
                              // Freeing any line of a weight-4 point reaches weight 3 or 5, which
                              // is OFF. So no two ON points share a cube, and the minimum is the
                              // number of ways to choose 4 of 8 lines, 70.
                              int w = std::popcount(a);
                              return w == 4 ? '1' : w == 3 || w == 5 ? '0' : '-';
                            }),
                    70},
        MinimumCase{"A11 alone over 12 lines", 12, Pattern(12, [](unsigned a) { return a >= 2048 ? '1' : '0'; }), 1},
        MinimumCase{"A0 AND A11 OR A5 over 12 lines", 12,
                    Pattern(12, [](unsigned a) { return ((a & 1u) != 0 && a >= 2048) || (a & 32u) != 0 ? '1' : '0'; }),
                    2}));

// The same function with its lines renamed and some complemented.
Function Relabelled(const Function& f, const std::vector<unsigned>& to, unsigned flip) {
  Function g = f;
  std::fill(g.on.begin(), g.on.end(), 0);
  std::fill(g.off.begin(), g.off.end(), 0);
  for (unsigned a = 0; a < (1u << f.lines); ++a) {
    unsigned b = 0;
    // Line i of the old point becomes line to[i] of the new one, then `flip` complements lines
    // under their new names. With to = {2, 0, 1} and flip = 1, point 3 moves to 5 and then to 4.
    // `to` must be a permutation, or points would collide and others stay unset.
    for (unsigned i = 0; i < f.lines; ++i) b |= (a >> i & 1u) << to[i];
    b ^= flip;
    if (On(f, a)) g.on[b / 64] |= std::uint64_t{1} << (b % 64);
    if (Off(f, a)) g.off[b / 64] |= std::uint64_t{1} << (b % 64);
  }
  return g;
}

// A minimum does not depend on the names of the lines: renamed and
// complemented copies of a function get proven covers of the same size.
// Among the functions, symmetric ones (ON, OFF or free by the number of
// lines at 1), whose many equal covers the search prunes as images of
// one another.
TEST(Cover, ProvenSizesStayWhenLinesAreRenamedOrComplemented) {
  std::mt19937 random(31);
  for (int round = 0; round < 60; ++round) {
    // The sizes run from 3 to 8 lines, where a proof is expected. Even rounds, the symmetric ones,
    // get 3, 5 or 7 lines and odd rounds 4, 6 or 8.
    unsigned lines = 3 + round % 6;
    Function f;
    if (round % 2 == 0) {
      std::string by_weight;
      // One character per weight from 0 to `lines`: for 3 lines, "1-0-" turns point 0 ON, the
      // three points of weight 2 OFF, and leaves the rest free.
      for (unsigned w = 0; w <= lines; ++w) by_weight += "10-"[random() % 3];
      f = Make(lines, Pattern(lines, [](unsigned) { return '-'; }));
      for (unsigned a = 0; a < (1u << lines); ++a) {
        char c = by_weight[static_cast<unsigned>(std::popcount(a))];
        if (c == '1') f.on[a / 64] |= std::uint64_t{1} << (a % 64);
        if (c == '0') f.off[a / 64] |= std::uint64_t{1} << (a % 64);
      }
    } else {
      std::string points;
      for (unsigned a = 0; a < (1u << lines); ++a) points += "10--"[random() % 4];
      f = Make(lines, points);
    }
    std::vector<unsigned> to(lines);
    for (unsigned i = 0; i < lines; ++i) to[i] = i;
    std::shuffle(to.begin(), to.end(), random);
    // The mask keeps the complemented lines within the function; a higher bit would send points
    // past the end of its table.
    Function g = Relabelled(f, to, static_cast<unsigned>(random()) & ((1u << lines) - 1));
    cover::Cover x = cover::Minimize(f, cover_calls::Minterms(f));
    cover::Cover y = cover::Minimize(g, cover_calls::Minterms(g));
    SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(lines) + " lines");
    EXPECT_EQ(Faults(f, x), "");
    EXPECT_EQ(Faults(g, y), "");
    EXPECT_TRUE(x.proven);
    EXPECT_TRUE(y.proven);
    EXPECT_EQ(x.cubes.size(), y.cubes.size());
  }
}

// Six of twelve lines ON, three and nine OFF, the rest free: more primes
// than the search may hold. The cover then comes from primes reached by
// widening, still valid and no larger than the start, and unproven.
TEST(Cover, PastTheCapOnPrimesTheCoverIsStillValid) {
  // A prime here must stay within weights 4 to 8, so it fixes four lines at 1, four at 0 and frees
  // four. That makes 12! / (4! 4! 4!) = 34650 primes for 924 ON points.
  Function f = Make(12, Pattern(12, [](unsigned a) {
                      int w = std::popcount(a);
                      return w == 6 ? '1' : w == 3 || w == 9 ? '0' : '-';
                    }));
  std::vector<Cube> start = cover_calls::Minterms(f);
  cover::Cover got = cover::Minimize(f, start);
  EXPECT_EQ(Faults(f, got), "");
  // Strictly fewer: widening has to merge at least some of the ON points even without the full
  // list of primes.
  EXPECT_LT(got.cubes.size(), start.size());
  EXPECT_FALSE(got.proven);
}

TEST(Cover, EverythingOnIsOneCubeOfNoLiteral) {
  for (unsigned lines = 0; lines <= cover::kMaxLines; ++lines) {
    // With '-' only point 0 is ON, and any cube holding it would be a minimum. The test still
    // demands the widest one, with no line fixed.
    for (char rest : {'1', '-'}) {
      std::string points(1u << lines, rest);
      points[0] = '1';
      Function f = Make(lines, points);
      cover::Cover got = cover::Minimize(f, cover_calls::Minterms(f));
      // ASSERT and not EXPECT, because the next check reads cubes[0].
      ASSERT_EQ(got.cubes.size(), 1u) << lines << " lines";
      EXPECT_EQ(got.cubes[0], (Cube{0, 0}));
      EXPECT_TRUE(got.proven);
    }
  }
}

// The quick sweeps leave out the largest tables, of twelve lines: the
// smaller ones past the exact search's range take the same paths.
TEST(Cover, RepeatsItselfCallForCallWhateverCameBefore) {
  for (unsigned lines : {6u, 8u, 10u, 12u}) {
    if (lines == 12 && !sweep::Full()) continue;
    auto calls = cover_calls::CallsFor(MakeImage(lines, Kind::kRandomHoles, 5));
    const cover_calls::Call& call = calls[3][1];
    cover::Cover first = cover::Minimize(call.f, call.start);
    cover::Minimize(calls[5][0].f, calls[5][0].start);
    cover::Cover second = cover::Minimize(call.f, call.start);
    EXPECT_EQ(first.cubes, second.cubes) << lines << " lines";
    EXPECT_EQ(first.proven, second.proven) << lines << " lines";
  }
}

TEST(Cover, AStartAsSmallAsTheResultIsNeverBeatenTheWrongWay) {
  for (unsigned lines : {7u, 9u, 11u, 12u}) {
    if (lines == 12 && !sweep::Full()) continue;
    auto calls = cover_calls::CallsFor(MakeImage(lines, Kind::kRandom, 9));
    for (unsigned bit = 0; bit < 8; bit += 3) {
      const cover_calls::Call& call = calls[bit][1];
      cover::Cover once = cover::Minimize(call.f, call.start);
      cover::Cover again = cover::Minimize(call.f, once.cubes);
      EXPECT_LE(again.cubes.size(), once.cubes.size()) << lines << " lines, bit " << bit;
      EXPECT_EQ(Faults(call.f, again), "");
    }
  }
}

}  // namespace

// One worker runs the searches on the calling thread: the covers are
// those of the pool, and the progress hears every count in order, the
// last once all have ended.
TEST(Cover, OneWorkerTellsEveryCountInOrderWithThePoolsCovers) {
  auto calls = cover_calls::CallsFor(MakeImage(8, Kind::kRandom, 5));
  std::vector<cover::Job> jobs;
  for (const auto& bit : calls) jobs.push_back({bit[1].f, bit[1].start, {}});
  cover::SetWorkers(4);
  const std::vector<cover::Cover> pooled = cover::MinimizeEach(jobs);
  cover::SetWorkers(1);
  std::vector<std::size_t> told;
  const std::vector<cover::Cover> alone = cover::MinimizeEach(jobs, [&](std::size_t done, std::size_t total) {
    EXPECT_EQ(total, jobs.size());
    told.push_back(done);
  });
  cover::SetWorkers(0);
  ASSERT_EQ(alone.size(), pooled.size());
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    EXPECT_EQ(alone[i].cubes, pooled[i].cubes) << "job " << i;
    EXPECT_EQ(alone[i].proven, pooled[i].proven) << "job " << i;
  }
  std::vector<std::size_t> every(jobs.size() + 1);
  for (std::size_t i = 0; i < every.size(); ++i) every[i] = i;
  EXPECT_EQ(told, every);
}
