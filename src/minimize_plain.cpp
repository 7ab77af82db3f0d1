// MinimizePlain: the greedy widening as plainly as it can be written, the
// definition that the fast Minimize is held to by the tests and timed
// against in the benchmark. Same inputs, same PRODUCT, far more work.
#include "minimize_plain.h"

#include <vector>

#include "veska.h"

namespace {

struct PlainPass {
  IntTyp Match;  // the bit value this pass covers
  unsigned Mask;  // 1 << BB
  std::vector<IntTyp> care;  // the care mask held for each address

  bool Bit(LdxTyp a) const { return (PROM.OZ[a] & Mask) != 0; }
  bool Defined(LdxTyp a) const { return (PROM.DC[a] & Mask) != 0; }
  // Stage 2 widens among the addresses of the pass's value; stage 1 lets
  // the undefined ones join as don't-cares.
  bool Member(LdxTyp a, int stage) const { return Bit(a) == (Match != 0) || (stage == 1 && !Defined(a)); }

  // Adopt: J's term lacks line K and lies inside I's; then it holds I and
  // all of I's term, and I takes it over.
  static bool Adopt(unsigned XI, unsigned XJ, unsigned K) {
    return (XJ & (1u << K)) == 0 && (XJ & ~XI) == 0 && XJ != XI;
  }
  // Drop: line K is in I's term and J's term lies inside I's; the mirror
  // of I's term across K then lies in J's, and I may drop line K.
  static bool Drop(unsigned XI, unsigned XJ, unsigned K) { return (XI & (1u << K)) != 0 && (XJ & ~XI) == 0; }

  // One address: the first rule that acts, at the lowest line.
  bool Visit(LdxTyp I, int stage) {
    for (unsigned K = 0; K < NI; ++K) {
      LdxTyp J = I ^ (1u << K);
      if (!Member(J, stage)) continue;
      unsigned XI = care[I];
      unsigned XJ = care[J];
      if (Adopt(XI, XJ, K)) {
        care[I] = static_cast<IntTyp>(XJ);
        return true;
      }
      if (Drop(XI, XJ, K)) {
        care[I] = static_cast<IntTyp>(XI & ~(1u << K));
        return true;
      }
    }
    return false;
  }

  // Sweeps in ascending order until one changes nothing, in stage 2 and
  // then in stage 1; then the distinct terms of the defined addresses of
  // the pass's value, in order of the lowest address holding each.
  std::vector<std::pair<IntTyp, IntTyp>> Run() {
    care.assign(PROM.LG, static_cast<IntTyp>(PROM.LG - 1));
    for (int stage = 2; stage > 0;) {
      bool changed = false;
      for (LdxTyp I = 0; I < PROM.LG; ++I) {
        if (Member(I, stage)) changed = Visit(I, stage) || changed;
      }
      if (!changed) --stage;
    }
    std::vector<std::pair<IntTyp, IntTyp>> terms;
    for (LdxTyp I = 0; I < PROM.LG; ++I) {
      if (Bit(I) != (Match != 0) || !Defined(I)) continue;
      std::pair<IntTyp, IntTyp> term{static_cast<IntTyp>(I & care[I]), care[I]};
      bool known = false;
      for (const auto& t : terms) known = known || t == term;
      if (!known) terms.push_back(term);
    }
    return terms;
  }
};

}  // namespace

void MinimizePlain() {
  PRODUCT.LG = static_cast<IntTyp>(PROM.LG >> 1);
  PRODUCT.OZ = AllocateOrFail(PRODUCT.LG);
  PRODUCT.DC = AllocateOrFail(PRODUCT.LG);
  // The pass for 0 first; the pass for 1 wins a tie.
  for (IntTyp Match = 0; Match <= 1; ++Match) {
    auto terms = PlainPass{Match, 1u << BB, {}}.Run();
    if (terms.size() > PRODUCT.LG) continue;
    for (std::size_t t = 0; t < terms.size(); ++t) {
      PRODUCT.OZ[t] = terms[t].first;
      PRODUCT.DC[t] = terms[t].second;
    }
    PRODUCT.LG = static_cast<IntTyp>(terms.size());
    PRODUCT.OS = static_cast<FlgTyp>(Match);
  }
}
