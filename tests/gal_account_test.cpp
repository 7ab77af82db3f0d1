// The nearest miss's matching of covers to cells: as many bits fit as
// any matching allows, the others on the largest cells left, and each
// bit's own pin kept where that changes neither.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "gal/account.h"

namespace {

using gal::account::Bit;
using gal::account::Cell;

struct MatchCase {
  const char* label;
  std::vector<Bit> bits;
  std::vector<Cell> cells;
  std::vector<unsigned> pins;  // of each bit; 0: none
};

void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.label; }

class GalAccountMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(GalAccountMatch, FitsTheMostAndShowsTheOthersOnTheLargestCellsLeft) {
  const MatchCase& c = GetParam();
  EXPECT_EQ(gal::account::Match(c.bits, c.cells), c.pins);
}

// Cells as the 22V10's pins and rows hold them.
const Cell k15{15, 10}, k16{16, 12}, k17{17, 14}, k18{18, 16}, k19{19, 16};

INSTANTIATE_TEST_SUITE_P(
    Cases, GalAccountMatch,
    ::testing::Values(
        MatchCase{"three covers of 16 for two cells of 16: the third on the largest left",
                  {{16, 18}, {16, 19}, {16, 17}, {1, 15}},
                  {k15, k17, k18, k19},
                  {18, 19, 17, 15}},
        MatchCase{"a cover no cell holds, the others on their own pins: it gets the largest left",
                  {{32, 15}, {1, 16}, {1, 17}},
                  {k15, k16, k17, k18},
                  {18, 16, 17}},
        MatchCase{"a small cover on its own large cell would crowd out a large one: moved",
                  {{9, 19}, {15, 15}},
                  {k15, k19},
                  {15, 19}},
        MatchCase{"a small cover on a large cell a hopeless one wants: moved to the smallest",
                  {{32, 15}, {1, 18}},
                  {k15, k18},
                  {18, 15}},
        MatchCase{"more bits than cells: the one whose own pin is gone has none",
                  {{1, 12}, {1, 13}, {1, 14}},
                  {{13, 8}, {14, 8}},
                  {0, 13, 14}}),
    [](const ::testing::TestParamInfo<MatchCase>& info) {
      std::string name;
      for (const char* ch = info.param.label; *ch != '\0'; ++ch)
        if (std::isalnum(static_cast<unsigned char>(*ch)) != 0) name += *ch;
      return name;
    });

}  // namespace
