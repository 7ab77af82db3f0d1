// The minimal-cover mode (-m): for data bit BB, the cover of the 1s or of
// the 0s with the fewest product terms the search finds, in PRODUCT as
// Minimize leaves it, and the console report of all eight.
#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

#include "cover/cover.h"
#include "veska.h"

static_assert(cover::kMaxLines == kMaxLines, "the engine takes every PROM the reader does");

namespace {

unsigned Literals(const std::vector<cover::Cube>& cubes) {
  unsigned n = 0;
  for (const cover::Cube& c : cubes) n += static_cast<unsigned>(std::popcount(static_cast<unsigned>(c.care)));
  return n;
}

// The function that a cover of sense `sense` must give: ON where bit BB
// of a defined address equals the sense, OFF where it differs.
cover::Function SenseFunction(unsigned sense) {
  cover::Function f;
  f.lines = NI;
  const LdxTyp words = (LdxTyp{PROM.LG} + 63) / 64;
  f.on.assign(words, 0);
  f.off.assign(words, 0);
  const unsigned mask = 1u << BB;
  for (LdxTyp a = 0; a < PROM.LG; ++a) {
    if ((PROM.DC[a] & mask) == 0) continue;
    const bool one = (PROM.OZ[a] & mask) != 0;
    auto& set = one == (sense != 0) ? f.on : f.off;
    set[a >> 6] |= std::uint64_t{1} << (a & 63);
  }
  return f;
}

std::vector<cover::Cube> Minterms(const cover::Function& f) {
  std::vector<cover::Cube> cubes;
  const auto all = static_cast<std::uint16_t>((1u << f.lines) - 1);
  for (LdxTyp w = 0; w < f.on.size(); ++w) {
    for (std::uint64_t bits = f.on[w]; bits != 0; bits &= bits - 1) {
      cubes.push_back({static_cast<std::uint16_t>(w * 64 + static_cast<LdxTyp>(std::countr_zero(bits))), all});
    }
  }
  return cubes;
}

}  // namespace

void MinCover() {
  // The greedy cover starts the search in its own sense and bounds it.
  Minimize();
  std::vector<cover::Cube> greedy;
  for (IntTyp t = 0; t < PRODUCT.LG; ++t) greedy.push_back({PRODUCT.OZ[t], PRODUCT.DC[t]});

  cover::Cover found[2];
  for (unsigned sense = 0; sense < 2; ++sense) {
    cover::Function f = SenseFunction(sense);
    found[sense] = cover::Minimize(f, sense == PRODUCT.OS ? greedy : Minterms(f));
  }
  // Fewer terms, then fewer literals, then the true form, as the greedy
  // choice breaks its tie.
  auto rank = [&](unsigned s) { return std::pair(found[s].cubes.size(), Literals(found[s].cubes)); };
  unsigned best = rank(0) < rank(1) ? 0 : 1;
  cover::Cover cover = found[best];
  cover.proven = found[0].proven && found[1].proven;  // neither sense can do with fewer
  if (cover.cubes.size() > greedy.size()) {
    cover = {greedy, false};  // cannot happen with a sound search; never worse than the default
    best = PRODUCT.OS;
  }

  // In the engine's order, by the lowest ON point each term holds: the
  // order of the greedy terms too.
  for (std::size_t t = 0; t < cover.cubes.size(); ++t) {
    PRODUCT.OZ[t] = cover.cubes[t].value;
    PRODUCT.DC[t] = cover.cubes[t].care;
  }
  PRODUCT.LG = static_cast<IntTyp>(cover.cubes.size());
  PRODUCT.OS = static_cast<FlgTyp>(best);

  ChosenTyp& chosen = Chosen[BB];
  chosen.cubes = cover.cubes;
  chosen.OS = PRODUCT.OS;
  chosen.proven = cover.proven;
}

void ReportCovers() {
  ReportLine(" Output  Terms  Minimum     Fits 8 terms\n");
  for (unsigned b = 0; b < 8; ++b) {
    ReportLine(" D%u      %5zu  %-10s  %s\n", b, Chosen[b].cubes.size(), Chosen[b].proven ? "proven" : "not proven",
               FitText(Chosen[b].cubes.size(), 8).c_str());
  }
}
