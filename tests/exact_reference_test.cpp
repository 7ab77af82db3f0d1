// The exact reference on functions whose minimum is known by hand, against
// a search with no primes and no pruning, and under relabelling of lines.
#include "exact_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The table of `lines` lines with entry on(a) ? '1' : '0' at each point a.
template <typename On>
std::string TableOf(unsigned lines, On on) {
  std::string table;
  for (unsigned a = 0; a < (1u << lines); ++a) table += on(a) ? '1' : '0';
  return table;
}

std::string Parity(unsigned lines, unsigned odd) {
  return TableOf(lines, [odd](unsigned a) { return (std::popcount(a) & 1u) == odd; });
}

std::string Described(const std::string& table) { return "table " + table; }

// "" when `cover` covers every ON point of `table`, meets no OFF point and
// has only cubes of the right width; otherwise what is wrong.
std::string CoverFault(const std::string& table, const std::vector<std::string>& cover) {
  unsigned lines = exact::Lines(table);
  for (const std::string& cube : cover) {
    if (cube.size() != lines || cube.find_first_not_of("01-") != std::string::npos) {
      return "malformed cube '" + cube + "'";
    }
  }
  for (unsigned a = 0; a < table.size(); ++a) {
    bool covered = std::any_of(cover.begin(), cover.end(),
                               [a](const std::string& cube) { return exact::Contains(cube, a); });
    if (table[a] == '1' && !covered) return "ON point " + std::to_string(a) + " not covered";
    if (table[a] == '0' && covered) return "OFF point " + std::to_string(a) + " covered";
  }
  return "";
}

struct KnownCase {
  std::string what;
  std::string table;
  unsigned minimum;
  std::size_t primes;
  friend void PrintTo(const KnownCase& c, std::ostream* os) { *os << c.what; }
};

class ExactReferenceKnown : public ::testing::TestWithParam<KnownCase> {};

TEST_P(ExactReferenceKnown, FindsTheMinimumWithAValidCoverOfPrimes) {
  const KnownCase& c = GetParam();
  exact::Minimum minimum = exact::MinimumCover(c.table);
  std::vector<std::string> primes = exact::Primes(c.table);
  EXPECT_EQ(minimum.size, c.minimum) << Described(c.table);
  EXPECT_EQ(minimum.cover.size(), minimum.size) << Described(c.table);
  EXPECT_EQ(CoverFault(c.table, minimum.cover), "") << Described(c.table);
  EXPECT_EQ(primes.size(), c.primes) << Described(c.table);
  for (const std::string& cube : minimum.cover) {
    EXPECT_NE(std::find(primes.begin(), primes.end(), cube), primes.end()) << cube << " is no prime";
  }
}

std::vector<KnownCase> KnownCases() {
  std::vector<KnownCase> cases = {
      {"constant 0, no lines", "0", 0, 0},
      {"constant 0, 3 lines", "00000000", 0, 0},
      {"constant 1, no lines", "1", 1, 1},
      {"constant 1, 2 lines", "1111", 1, 1},
      {"constant 1, 6 lines", std::string(64, '1'), 1, 1},
      {"nothing defined, 2 lines", "----", 0, 1},
      {"x0 OR x1", "0111", 2, 2},
      {"x0 OR x1 on 4 lines", TableOf(4, [](unsigned a) { return (a & 3u) != 0; }), 2, 2},
      {"x0 AND x5", TableOf(6, [](unsigned a) { return (a & 33u) == 33u; }), 1, 1},
      {"one ON point of 64", TableOf(6, [](unsigned a) { return a == 45; }), 1, 1},
      {"majority of 3", TableOf(3, [](unsigned a) { return std::popcount(a) >= 2; }), 3, 3},
      // 000 001 010 101 110 111: six primes of two points each, in a ring,
      // none essential.
      {"cyclic, 3 lines", "11100111", 3, 6},
      {"x0 XNOR x1", "1001", 2, 2},
      {"x0 XNOR x1, the other two points free", "1--1", 1, 1},
      {"odd parity of 3, written out", "01101001", 4, 4},
      // The points with two or three lines high free: x0 + x1 + x2 is then
      // an equal.
      {"odd parity of 3, the points of two lines high free", "011-1--1", 3, 3},
  };
  for (unsigned lines = 1; lines <= exact::kMaxLines; ++lines) {
    for (unsigned odd : {0u, 1u}) {
      unsigned half = 1u << (lines - 1);
      std::string what = (odd != 0 ? "odd parity of " : "even parity of ") + std::to_string(lines);
      cases.push_back({what, Parity(lines, odd), half, half});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(ByHand, ExactReferenceKnown, ::testing::ValuesIn(KnownCases()));

TEST(ExactReference, RejectsTablesThatAreNoFunction) {
  for (const std::string& table :
       {std::string(), std::string("101"), std::string(128, '1'), std::string("10x1"), std::string("1 01")}) {
    EXPECT_THROW(exact::Lines(table), std::invalid_argument) << "'" << table << "'";
    EXPECT_THROW(exact::MinimumCover(table), std::invalid_argument) << "'" << table << "'";
  }
}

TEST(ExactReference, TakesEveryCubeWhereNothingIsOff) {
  unsigned cubes = 1;
  for (unsigned lines = 0; lines <= exact::kMaxLines; ++lines, cubes *= 3) {
    std::string table(std::size_t{1} << lines, '-');
    table[0] = '1';
    EXPECT_EQ(exact::Implicants(table).size(), cubes) << lines << " lines";
    EXPECT_EQ(exact::Primes(table), std::vector<std::string>{std::string(lines, '-')}) << lines << " lines";
  }
}

// The fewest cubes covering the ON points of `table`, by trying every set
// of k implicants for k = 0, 1, 2, ..., with cubes as (value, care) bits
// rather than strings: no primes, no pruning, nothing shared with the
// reference.
unsigned FewestImplicants(const std::string& table) {
  unsigned lines = exact::Lines(table);
  unsigned all = (1u << lines) - 1;
  std::uint64_t on = 0;
  std::uint64_t off = 0;
  for (unsigned a = 0; a < table.size(); ++a) {
    if (table[a] == '1') on |= std::uint64_t{1} << a;
    if (table[a] == '0') off |= std::uint64_t{1} << a;
  }
  std::vector<std::uint64_t> implicants;
  for (unsigned care = 0; care <= all; ++care) {
    for (unsigned value = 0; value <= all; ++value) {
      if ((value & ~care) != 0) continue;
      std::uint64_t points = 0;
      for (unsigned a = 0; a <= all; ++a) {
        if ((a & care) == value) points |= std::uint64_t{1} << a;
      }
      if ((points & off) == 0) implicants.push_back(points);
    }
  }
  // Whether some `k` implicants from `first` on, with `covered`, hold `on`.
  auto any = [&](auto& self, std::size_t first, unsigned k, std::uint64_t covered) -> bool {
    if ((covered & on) == on) return true;
    if (k == 0) return false;
    for (std::size_t i = first; i < implicants.size(); ++i) {
      if (self(self, i + 1, k - 1, covered | implicants[i])) return true;
    }
    return false;
  };
  for (unsigned k = 0;; ++k) {
    if (any(any, 0, k, 0)) return k;
  }
}

// Table number `code` of `lines` lines, in base 3: digit a is point a.
std::string TableOfCode(unsigned lines, unsigned code) {
  std::string table;
  for (unsigned a = 0; a < (1u << lines); ++a, code /= 3) table += "10-"[code % 3];
  return table;
}

TEST(ExactReference, AgreesWithEverySetOfImplicantsUpToThreeLines) {
  unsigned tables = 3;
  for (unsigned lines = 0; lines <= 3; ++lines, tables *= tables) {
    for (unsigned code = 0; code < tables; ++code) {
      std::string table = TableOfCode(lines, code);
      exact::Minimum minimum = exact::MinimumCover(table);
      ASSERT_EQ(minimum.size, FewestImplicants(table)) << Described(table);
      ASSERT_EQ(CoverFault(table, minimum.cover), "") << Described(table);
    }
  }
}

TEST(ExactReference, AgreesWithEverySetOfImplicantsOnSampledFourLines) {
  std::mt19937 random(14);
  for (int n = 0; n < 3000; ++n) {
    std::string table;
    unsigned on = random() % 101;
    unsigned dc = random() % (101 - on);
    for (unsigned a = 0; a < 16; ++a) {
      unsigned x = random() % 100;
      table += x < on ? '1' : x < on + dc ? '-' : '0';
    }
    ASSERT_EQ(exact::MinimumCover(table).size, FewestImplicants(table)) << Described(table);
  }
}

// Renaming lines or swapping the values of some lines maps cubes to cubes
// one for one, so the minimum and the number of primes stay.
TEST(ExactReference, KeepsTheMinimumWhenLinesAreRenamedOrInverted) {
  std::mt19937 random(6);
  for (unsigned lines : {4u, 5u, 6u}) {
    for (int n = 0; n < 40; ++n) {
      std::string table;
      for (unsigned a = 0; a < (1u << lines); ++a) table += "10-"[random() % 3];
      std::vector<unsigned> order(lines);
      for (unsigned i = 0; i < lines; ++i) order[i] = i;
      std::shuffle(order.begin(), order.end(), random);
      unsigned flip = random() % (1u << lines);
      std::string moved(table.size(), '?');
      for (unsigned a = 0; a < table.size(); ++a) {
        unsigned b = 0;
        for (unsigned i = 0; i < lines; ++i) b |= ((a >> i) & 1u) << order[i];
        moved[b ^ flip] = table[a];
      }
      EXPECT_EQ(exact::MinimumCover(moved).size, exact::MinimumCover(table).size)
          << Described(table) << " and " << Described(moved);
      EXPECT_EQ(exact::Primes(moved).size(), exact::Primes(table).size())
          << Described(table) << " and " << Described(moved);
    }
  }
}

// Fixing a free point can only make covering harder, and freeing an ON
// point only easier.
TEST(ExactReference, NeverDropsTheMinimumWhenAFreePointIsFixed) {
  std::mt19937 random(5);
  for (int n = 0; n < 60; ++n) {
    std::string table;
    for (unsigned a = 0; a < 32; ++a) table += "10-"[random() % 3];
    unsigned minimum = exact::MinimumCover(table).size;
    unsigned a = random() % 32;
    for (char fixed : {'1', '0', '-'}) {
      std::string changed = table;
      changed[a] = fixed;
      unsigned other = exact::MinimumCover(changed).size;
      if (table[a] == '-') {
        EXPECT_GE(other, minimum) << Described(table) << " and " << Described(changed);
      }
      if (fixed == '-') {
        EXPECT_LE(other, minimum) << Described(table) << " and " << Described(changed);
      }
    }
  }
}

}  // namespace
