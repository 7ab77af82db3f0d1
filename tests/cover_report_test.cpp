// The bounds that the -m phase keeps for each data bit and reports: the
// exact reference's minimum of each sense lies between the bound and the
// terms, and the report says "proven" exactly where the two meet. Every
// function of up to three lines is some bit of some PROM here; PROMs of
// four to six lines are drawn.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "exact_reference.h"
#include "support.h"
#include "sweep.h"
#include "veska.h"

namespace {

// Eight tables of one size, one per data bit: '1', '0' or '-' per point.
using Tables = std::array<std::string, 8>;

// The PROM whose bit b is tables[b], a free point leaving just that bit
// undefined.
void Load(const Tables& tables) {
  const std::size_t size = tables[0].size();
  support::LoadProm(support::Image(size, std::uint8_t{0}));
  for (std::size_t a = 0; a < size; ++a) {
    PROM.OZ[a] = 0;
    PROM.DC[a] = 0;
    for (unsigned b = 0; b < 8; ++b) {
      if (tables[b][a] == '-') continue;
      PROM.DC[a] = static_cast<IntTyp>(PROM.DC[a] | 1u << b);
      if (tables[b][a] == '1') PROM.OZ[a] = static_cast<IntTyp>(PROM.OZ[a] | 1u << b);
    }
  }
}

// The table of a sense: ON where the bit equals it, OFF where it differs.
std::string Sense(const std::string& table, unsigned sense) {
  if (sense == 1) return table;
  std::string flipped = table;
  for (char& c : flipped) c = c == '1' ? '0' : c == '0' ? '1' : '-';
  return flipped;
}

void ExpectTrueBounds(const Tables& tables) {
  Load(tables);
  for (BB = 0; BB < 8; ++BB) {
    MinCover();
    support::Release(PRODUCT);
  }
  for (unsigned b = 0; b < 8; ++b) {
    const ChosenTyp& chosen = Chosen[b];
    const std::string& table = tables[b];
    const unsigned mine = exact::MinimumCover(Sense(table, chosen.OS)).size;
    const unsigned other = exact::MinimumCover(Sense(table, 1 - chosen.OS)).size;
    const std::size_t terms = chosen.cubes.size();
    EXPECT_LE(chosen.lower, mine) << table << " D" << b;
    EXPECT_LE(mine, terms) << table << " D" << b;
    EXPECT_LE(chosen.other_lower, other) << table << " D" << b;
    EXPECT_EQ(MinimumText(chosen), chosen.lower == terms ? "proven" : ">= " + std::to_string(chosen.lower))
        << table << " D" << b;
    EXPECT_EQ(chosen.proven, chosen.lower == terms && chosen.other_lower >= terms) << table << " D" << b;
  }
  support::ResetState();
}

TEST(ReportBounds, HoldForEveryFunctionOfUpToThreeLines) {
  for (unsigned lines = 1; lines <= 3; ++lines) {
    const unsigned size = 1u << lines;
    unsigned count = 1;
    for (unsigned a = 0; a < size; ++a) count *= 3;
    // Quick: every third group of eight tables.
    for (unsigned first = 0; first < count; first += sweep::Size(8u, 24u)) {
      Tables tables;
      for (unsigned b = 0; b < 8; ++b) {
        unsigned digits = (first + b) % count;
        for (unsigned a = 0; a < size; ++a, digits /= 3) tables[b] += "10-"[digits % 3];
      }
      ExpectTrueBounds(tables);
    }
  }
}

TEST(ReportBounds, HoldOnDrawnPromsOfFourToSixLines) {
  std::mt19937 random(19);
  for (unsigned lines = 4; lines <= 6; ++lines) {
    for (int n = 0; n < sweep::Size(25, 8); ++n) {
      Tables tables;
      for (unsigned b = 0; b < 8; ++b) {
        const unsigned on = random() % 101;
        const unsigned free = random() % (101 - on);
        for (unsigned a = 0; a < (1u << lines); ++a) {
          const unsigned x = random() % 100;
          tables[b] += x < on ? '1' : x < on + free ? '-' : '0';
        }
      }
      ExpectTrueBounds(tables);
    }
  }
}

}  // namespace
