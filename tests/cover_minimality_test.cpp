// The minimal-cover search against the exact reference: on every function
// small enough to list and on seeded samples up to six lines, its cover
// must be valid, proven, and as small as the reference's minimum; under
// small budgets and caps, its lower bounds must never pass that minimum.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "cover/cover.h"
#include "exact_reference.h"
#include "sweep.h"

namespace {

unsigned LinesOf(const std::string& table) { return static_cast<unsigned>(std::countr_zero(table.size())); }

// A table as the reference takes it: entry a is '1', '0' or '-' for point
// a; of any number of lines, for the engine alone.
cover::Function FunctionOf(const std::string& table) {
  cover::Function f;
  f.lines = LinesOf(table);
  f.on.assign((table.size() + 63) / 64, 0);
  f.off.assign((table.size() + 63) / 64, 0);
  for (unsigned a = 0; a < table.size(); ++a) {
    if (table[a] == '1') f.on[a / 64] |= std::uint64_t{1} << (a % 64);
    if (table[a] == '0') f.off[a / 64] |= std::uint64_t{1} << (a % 64);
  }
  return f;
}

std::vector<cover::Cube> Minterms(const std::string& table) {
  auto all = static_cast<std::uint16_t>((1u << LinesOf(table)) - 1);
  std::vector<cover::Cube> cubes;
  for (unsigned a = 0; a < table.size(); ++a) {
    if (table[a] == '1') cubes.push_back({static_cast<std::uint16_t>(a), all});
  }
  return cubes;
}

cover::Cube CubeOf(const std::string& text) {
  cover::Cube cube{0, 0};
  for (unsigned line = 0; line < text.size(); ++line) {
    auto bit = static_cast<std::uint16_t>(1u << line);
    if (text[line] != '-') cube.care = static_cast<std::uint16_t>(cube.care | bit);
    if (text[line] == '1') cube.value = static_cast<std::uint16_t>(cube.value | bit);
  }
  return cube;
}

std::string Points(const std::string& table, char kind) {
  std::string list;
  for (unsigned a = 0; a < table.size(); ++a) {
    if (table[a] == kind) list += (list.empty() ? "" : ",") + std::to_string(a);
  }
  return "{" + list + "}";
}

std::string Described(const std::string& table) {
  return std::to_string(LinesOf(table)) + " lines, table " + table + ", ON " + Points(table, '1') +
         " OFF " + Points(table, '0') + " DC " + Points(table, '-');
}

std::string Listed(const std::vector<cover::Cube>& cubes) {
  std::string list;
  for (const cover::Cube& cube : cubes) {
    list += " " + std::to_string(cube.value) + "/" + std::to_string(cube.care);
  }
  return list;
}

// "" when the cubes cover the table's ON points and meet no OFF point.
std::string InvalidCover(const std::string& table, const std::vector<cover::Cube>& cubes) {
  unsigned all = static_cast<unsigned>(table.size()) - 1;
  for (const cover::Cube& cube : cubes) {
    if ((cube.value & ~cube.care) != 0 || (cube.care & ~all) != 0) return "a cube outside the lines";
  }
  for (unsigned a = 0; a < table.size(); ++a) {
    bool covered = false;
    for (const cover::Cube& cube : cubes) covered = covered || (a & cube.care) == cube.value;
    if (table[a] == '1' && !covered) return "ON point " + std::to_string(a) + " not covered";
    if (table[a] == '0' && covered) return "OFF point " + std::to_string(a) + " covered";
  }
  return "";
}

// "" when the search's cover of `table` from `start` is valid, proven and
// of `minimum` cubes; otherwise what is wrong, with the function.
std::string Fault(const std::string& table, const std::vector<cover::Cube>& start, unsigned minimum,
                  cover::Cover* kept = nullptr) {
  cover::Cover result = cover::Minimize(FunctionOf(table), start);
  std::string fault = InvalidCover(table, result.cubes);
  if (fault.empty() && !result.proven) fault = "not proven";
  if (fault.empty() && result.cubes.size() != minimum) fault = "not the minimum " + std::to_string(minimum);
  if (fault.empty() && result.cubes.size() > start.size()) {
    fault = "more cubes than the start's " + std::to_string(start.size());
  }
  if (kept != nullptr) *kept = result;
  if (fault.empty()) return "";
  return fault + ": " + Described(table) + "; " + std::to_string(result.cubes.size()) +
         " cubes (value/care):" + Listed(result.cubes);
}

// Collects the faults of a run of functions and reports the first few.
class Faults {
 public:
  void Add(const std::string& fault) {
    ++checked_;
    if (fault.empty()) return;
    if (++faults_ <= 5) ADD_FAILURE() << fault;
  }
  ~Faults() { EXPECT_EQ(faults_, 0u) << "functions with a fault, of " << checked_ << " checked"; }

 private:
  unsigned checked_ = 0;
  unsigned faults_ = 0;
};

void Check(Faults& faults, const std::string& table) {
  faults.Add(Fault(table, Minterms(table), exact::MinimumCover(table).size));
}

// Every table of up to three lines, each point ON, OFF or free.
TEST(CoverMinimality, MatchesTheReferenceOnEveryFunctionOfUpToThreeLines) {
  Faults faults;
  unsigned tables = 3;
  for (unsigned lines = 0; lines <= 3; ++lines, tables *= tables) {
    for (unsigned code = 0; code < tables; ++code) {
      std::string table;
      unsigned digits = code;
      for (unsigned a = 0; a < (1u << lines); ++a, digits /= 3) table += "10-"[digits % 3];
      Check(faults, table);
    }
  }
}

TEST(CoverMinimality, MatchesTheReferenceOnEveryFullyDefinedFunctionOfFourLines) {
  Faults faults;
  // Quick: every fifth code, 13108 functions of every weight.
  const unsigned stride = sweep::Size(1u, 5u);
  for (unsigned code = 0; code < (1u << 16); code += stride) {
    std::string table;
    for (unsigned a = 0; a < 16; ++a) table += ((code >> a) & 1u) != 0 ? '1' : '0';
    Check(faults, table);
  }
}

// A seeded table of `lines` lines, one of three kinds: points drawn one
// by one at a drawn density; the same with no free point; or a union of a
// few drawn cubes, the rest OFF or free, where the minimum is small but
// hides among many primes.
std::string Drawn(std::mt19937& random, unsigned lines) {
  std::size_t size = std::size_t{1} << lines;
  std::string table;
  unsigned kind = random() % 3;
  if (kind < 2) {
    unsigned on = random() % 101;
    unsigned free = kind == 0 ? random() % (101 - on) : 0;
    for (std::size_t a = 0; a < size; ++a) {
      unsigned x = random() % 100;
      table += x < on ? '1' : x < on + free ? '-' : '0';
    }
    return table;
  }
  unsigned free = random() % 60;
  for (std::size_t a = 0; a < size; ++a) table += random() % 100 < free ? '-' : '0';
  for (unsigned n = 1 + random() % 8; n > 0; --n) {
    unsigned care = random() % size;
    unsigned value = (random() % size) & care;
    for (std::size_t a = 0; a < size; ++a) {
      if ((a & care) == value) table[a] = '1';
    }
  }
  return table;
}

struct SampleCase {
  unsigned lines;
  int count;
  unsigned seed;
  friend void PrintTo(const SampleCase& c, std::ostream* os) {
    *os << c.count << " functions of " << c.lines << " lines, seed " << c.seed;
  }
};

class CoverMinimalitySample : public ::testing::TestWithParam<SampleCase> {};

// From one minterm per ON point and from a minimum cover as the start,
// twice the same cubes for the same start.
TEST_P(CoverMinimalitySample, MatchesTheReferenceOnDrawnFunctions) {
  const SampleCase& c = GetParam();
  std::mt19937 random(c.seed);
  Faults faults;
  const int count = sweep::Size(c.count, c.count / 5);
  for (int n = 0; n < count; ++n) {
    std::string table = Drawn(random, c.lines);
    exact::Minimum minimum = exact::MinimumCover(table);
    cover::Cover first;
    cover::Cover again;
    std::string fault = Fault(table, Minterms(table), minimum.size, &first);
    if (fault.empty()) fault = Fault(table, Minterms(table), minimum.size, &again);
    if (fault.empty() && first.cubes != again.cubes) {
      fault = "a second run gave other cubes: " + Described(table);
    }
    std::vector<cover::Cube> best;
    for (const std::string& cube : minimum.cover) best.push_back(CubeOf(cube));
    if (fault.empty()) fault = Fault(table, best, minimum.size);
    faults.Add(fault);
  }
}

INSTANTIATE_TEST_SUITE_P(Seeded, CoverMinimalitySample,
                         ::testing::Values(SampleCase{4, 3000, 4}, SampleCase{5, 2000, 5},
                                           SampleCase{6, 1000, 6}, SampleCase{6, 1000, 66},
                                           SampleCase{6, 1000, 666}),
                         [](const auto& info) {
                           return std::to_string(info.param.lines) + "Lines" + std::to_string(info.index);
                         });

// What is wrong with the bound of `result` against the reference's
// minimum, or "": it may not pass the minimum, nor fall below it where
// the cover is proven, and it meets the cover exactly where proven.
std::string BoundFault(const cover::Cover& result, unsigned minimum) {
  if (result.lower > minimum) return "the bound " + std::to_string(result.lower) + " passes the minimum";
  if (result.cubes.size() < minimum) return "fewer cubes than the minimum";
  if (result.proven != (result.lower == result.cubes.size())) return "proven is not where the bound meets the cubes";
  return "";
}

// Budgets from far too small for a proof to the engine's own (0).
constexpr std::uint64_t kSmallBudgets[] = {0, 200, 2000, 20000};

// Every function of up to three lines and drawn ones of four to six:
// whatever the budget, the minimum lies between the bound and the cubes.
// The small budgets must leave some covers unproven, or the bounds would
// go untested.
TEST(CoverBounds, LieBetweenTheBoundAndTheCubesUnderAnyBudget) {
  std::vector<std::string> tables;
  unsigned count = 3;
  for (unsigned lines = 0; lines <= 3; ++lines, count *= count) {
    for (unsigned code = 0; code < count; ++code) {
      std::string table;
      unsigned digits = code;
      for (unsigned a = 0; a < (1u << lines); ++a, digits /= 3) table += "10-"[digits % 3];
      tables.push_back(table);
    }
  }
  std::mt19937 random(22);
  for (unsigned lines = 4; lines <= 6; ++lines) {
    for (int n = 0; n < sweep::Size(300, 100); ++n) tables.push_back(Drawn(random, lines));
  }
  Faults faults;
  unsigned unproven = 0;
  for (const std::string& table : tables) {
    const unsigned minimum = exact::MinimumCover(table).size;
    for (std::uint64_t units : kSmallBudgets) {
      cover::Limits limits;
      limits.units = units;
      cover::Cover result = cover::Minimize(FunctionOf(table), Minterms(table), limits);
      unproven += result.proven ? 0 : 1;
      std::string fault = BoundFault(result, minimum);
      faults.Add(fault.empty() ? "" : fault + " (budget " + std::to_string(units) + "): " + Described(table));
    }
  }
  EXPECT_GT(unproven, 100u);
}

// A cap stops the search once a bound passes it: the cover is then still
// valid, the bound above the cap and at most the minimum. Where no bound
// passes it, the result is the one without a cap, to the cube, so that a
// device's cap never changes a cover that fits. Caps below the minimum
// must stop some searches.
TEST(CoverBounds, ACapStopsOnlyWhereTheBoundPassesIt) {
  std::mt19937 random(2222);
  Faults faults;
  unsigned stopped = 0;
  for (unsigned lines = 3; lines <= 6; ++lines) {
    for (int n = 0; n < 150; ++n) {
      const std::string table = Drawn(random, lines);
      const unsigned minimum = exact::MinimumCover(table).size;
      const cover::Cover free = cover::Minimize(FunctionOf(table), Minterms(table));
      for (unsigned below : {1u, 2u, 4u}) {
        if (minimum < below) continue;
        cover::Limits limits;
        limits.cap = minimum - below;
        cover::Cover capped = cover::Minimize(FunctionOf(table), Minterms(table), limits);
        // Past the cap, the search either stopped there, unproven, or had
        // already ended; its cover is valid either way.
        std::string fault;
        if (capped.lower > limits.cap) {
          stopped += capped.proven ? 0 : 1;
          fault = BoundFault(capped, minimum);
          if (fault.empty()) fault = InvalidCover(table, capped.cubes);
        } else if (capped.cubes != free.cubes || capped.lower != free.lower || capped.proven != free.proven) {
          fault = "a search that did not stop differs from the one without a cap";
        }
        faults.Add(fault.empty() ? "" : fault + " (cap " + std::to_string(limits.cap) + "): " + Described(table));
      }
      // A cap at the minimum never stops, and changes nothing.
      cover::Limits at;
      at.cap = minimum;
      cover::Cover capped = cover::Minimize(FunctionOf(table), Minterms(table), at);
      faults.Add(capped.cubes == free.cubes && capped.lower == free.lower
                     ? ""
                     : "a cap at the minimum changed the cover: " + Described(table));
    }
  }
  EXPECT_GT(stopped, 50u);
}

// The figure a device's report gives as "over by at least k": the bound
// less the cells' capacity, at least 1 and never more than the true
// excess, the minimum from a search without a cap. Where the functions
// have a cyclic core the search stops at the bound, unproven.
TEST(CoverBounds, ACapGivesHowFarOverAtLeast) {
  std::mt19937 random(16);
  auto drawn = [&](unsigned percent) {
    std::string table;
    for (unsigned a = 0; a < 256; ++a) table += random() % 100 < percent ? '1' : '0';
    return table;
  };
  std::string parity;
  for (unsigned a = 0; a < 256; ++a) parity += std::popcount(a) % 2 != 0 ? '1' : '0';
  struct Case {
    const char* what;
    std::string table;
    unsigned cap;
    bool stops;  // before the search ends
  } cases[] = {
      {"parity of 8 lines: 128 essential minterms, no search", parity, 16, false},
      {"8 lines, half ON at random", drawn(50), 16, true},
      {"8 lines, a third ON at random", drawn(33), 10, true},
  };
  for (const Case& c : cases) {
    const cover::Cover free = cover::Minimize(FunctionOf(c.table), Minterms(c.table));
    ASSERT_TRUE(free.proven) << c.what;
    cover::Limits limits;
    limits.cap = c.cap;
    const cover::Cover capped = cover::Minimize(FunctionOf(c.table), Minterms(c.table), limits);
    EXPECT_GT(capped.lower, c.cap) << c.what;
    EXPECT_LE(capped.lower, free.cubes.size()) << c.what;
    EXPECT_EQ(capped.proven, !c.stops) << c.what;
    EXPECT_EQ(InvalidCover(c.table, capped.cubes), "") << c.what;
  }
}

}  // namespace
