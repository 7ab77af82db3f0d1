// -g stops searching a data bit once no cover of it can fit a cell, and
// says by how much at least it is over, and then shows the bound as its
// terms: held here to the exact minimum of the tests' own minimizer, on
// PROMs small enough for it, and every other count to -m's.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <regex>
#include <sstream>
#include <string>

#include "exact_reference.h"
#include "support.h"

namespace {

// The table of data bit `bit` in the sense `sense`, as the exact
// minimizer reads it: '1' where the bit equals the sense.
std::string SenseTable(const std::string& bytes, unsigned bit, unsigned sense) {
  std::string table;
  for (char c : bytes) table += ((static_cast<unsigned char>(c) >> bit & 1u) == sense) ? '1' : '0';
  return table;
}

TEST(GalCap, OverByAtLeastIsABoundOnEveryCoverOfEitherSenseAndTheTermsAreThoseOfM) {
  unsigned over_bits = 0;
  unsigned stopped = 0;
  for (unsigned seed = 1; seed <= 12; ++seed) {
    std::mt19937 random(seed);
    // 64 bytes whose bits are biased towards many terms: some fit 8, most not.
    std::string bytes(64, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & random());
    support::TempDir dir;
    support::Spit(dir / "P.bin", bytes);
    const support::RunResult run = support::RunProgram({"-g", "16V8", "-b", "P.bin"}, dir.path());

    // The Terms column: -m's count, or ">= N" where the search stopped short.
    const std::regex output_line(
        R"(^ D([0-7]) +\d+ +D[0-7] +(>= )?(\d+) +(?:cut short|\S+(?: \d+)?) +(\d+) +(.+)$)");
    const std::string minimal = support::RunProgram({"-m", "-o", "M", "-b", "P.bin"}, dir.path()).out;
    bool any_over = false;
    unsigned lines_seen = 0;
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);) {
      std::smatch m;
      if (!std::regex_match(line, m, output_line)) continue;
      ++lines_seen;
      const unsigned bit = static_cast<unsigned>(std::stoul(m[1]));
      const bool bound = m[2].matched;
      const unsigned terms = static_cast<unsigned>(std::stoul(m[3]));
      const unsigned cell = static_cast<unsigned>(std::stoul(m[4]));
      const std::string fits = m[5];
      const unsigned minimum = std::min(exact::MinimumCover(SenseTable(bytes, bit, 0)).size,
                                        exact::MinimumCover(SenseTable(bytes, bit, 1)).size);
      const std::string where = "seed " + std::to_string(seed) + ", D" + std::to_string(bit) + ": " + line;
      if (bound) {
        // A bound on every cover, and one past every cell of the device.
        EXPECT_LE(terms, minimum) << where;
        EXPECT_GT(terms, cell) << where;
        ++stopped;
      } else {
        // Any other figure is -m's: its report's line for the bit.
        std::smatch n;
        const std::regex same("\n D" + std::to_string(bit) + " +(\\d+) ");
        ASSERT_TRUE(std::regex_search(minimal, n, same)) << minimal;
        EXPECT_EQ(terms, static_cast<unsigned>(std::stoul(n[1]))) << where << "\n" << minimal;
      }
      if (fits.starts_with("no, over by at least ")) {
        const unsigned k = static_cast<unsigned>(std::stoul(fits.substr(21)));
        EXPECT_GE(k, 1u) << where;
        EXPECT_GE(minimum, cell + k) << where;  // the figure is a true bound
        EXPECT_GE(terms, cell + k) << where;
        any_over = true;
        ++over_bits;
      } else if (fits == "yes") {
        EXPECT_LE(terms, cell) << where;
      } else {
        // Over by its cover, though a cover that fits may exist for all the
        // search could show.
        EXPECT_GT(terms, cell) << where;
        any_over = true;
      }
      // A bit that cannot fit in either sense is never reported as fitting.
      if (minimum > cell) {
        EXPECT_NE(fits, "yes") << where;
      }
    }
    EXPECT_EQ(lines_seen, 8u) << run.out;
    EXPECT_EQ(run.status, any_over ? 110 : 0) << run.out;
  }
  EXPECT_GT(over_bits, 0u) << "no bit of these PROMs was over";
  EXPECT_GT(stopped, 0u) << "no search of these PROMs was stopped";
}

}  // namespace
