// The minimal-cover search against the exact reference: on every function
// small enough to list and on seeded samples up to six lines, its cover
// must be valid, proven, and as small as the reference's minimum.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "cover/cover.h"
#include "exact_reference.h"

namespace {

// A table as the reference takes it: entry a is '1', '0' or '-' for point a.
cover::Function FunctionOf(const std::string& table) {
  cover::Function f;
  f.lines = exact::Lines(table);
  f.on.assign((table.size() + 63) / 64, 0);
  f.off.assign((table.size() + 63) / 64, 0);
  for (unsigned a = 0; a < table.size(); ++a) {
    if (table[a] == '1') f.on[a / 64] |= std::uint64_t{1} << (a % 64);
    if (table[a] == '0') f.off[a / 64] |= std::uint64_t{1} << (a % 64);
  }
  return f;
}

std::vector<cover::Cube> Minterms(const std::string& table) {
  auto all = static_cast<std::uint16_t>((1u << exact::Lines(table)) - 1);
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
  return std::to_string(exact::Lines(table)) + " lines, table " + table + ", ON " + Points(table, '1') +
         " OFF " + Points(table, '0') + " DC " + Points(table, '-');
}

std::string Listed(const std::vector<cover::Cube>& cubes) {
  std::string list;
  for (const cover::Cube& cube : cubes) {
    list += " " + std::to_string(cube.value) + "/" + std::to_string(cube.care);
  }
  return list;
}

// "" when the search's cover of `table` from `start` is valid, proven and
// of `minimum` cubes; otherwise what is wrong, with the function.
std::string Fault(const std::string& table, const std::vector<cover::Cube>& start, unsigned minimum,
                  cover::Cover* kept = nullptr) {
  cover::Cover result = cover::Minimize(FunctionOf(table), start);
  unsigned all = (1u << exact::Lines(table)) - 1;
  std::string fault;
  for (const cover::Cube& cube : result.cubes) {
    if ((cube.value & ~cube.care) != 0 || (cube.care & ~all) != 0) fault = "a cube outside the lines";
  }
  for (unsigned a = 0; a < table.size() && fault.empty(); ++a) {
    bool covered = false;
    for (const cover::Cube& cube : result.cubes) covered = covered || (a & cube.care) == cube.value;
    if (table[a] == '1' && !covered) fault = "ON point " + std::to_string(a) + " not covered";
    if (table[a] == '0' && covered) fault = "OFF point " + std::to_string(a) + " covered";
  }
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
  for (unsigned code = 0; code < (1u << 16); ++code) {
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
  for (int n = 0; n < c.count; ++n) {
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

}  // namespace
