// The plain widening and collection, for the tests to hold the fast one to.
#include "reference_minimize.h"

namespace reference {

namespace {

struct Pass {
  const evaluator::Image& image;
  unsigned bit;
  unsigned match;
  unsigned lines;

  bool Value(unsigned a) const { return image[a] && ((*image[a] >> bit) & 1u) != 0; }
  bool Defined(unsigned a) const { return image[a].has_value(); }
  // Stage 1 admits undefined entries so that terms can widen over them. Value is false for an
  // undefined entry, so with match 0 they already count in stage 2.
  bool Member(unsigned a, int stage) const {
    return static_cast<unsigned>(Value(a)) == match || (stage == 1 && !Defined(a));
  }

  std::vector<std::pair<unsigned, unsigned>> Run() const {
    const unsigned size = static_cast<unsigned>(image.size());
    std::vector<std::uint16_t> care(size, static_cast<std::uint16_t>(size - 1));
    // Each stage repeats until a sweep changes nothing. Every change clears bits of a care mask
    // and none sets any, so this ends.
    for (int stage = 2; stage > 0;) {
      bool changed = false;
      for (unsigned i = 0; i < size; ++i) {
        if (!Member(i, stage)) continue;
        for (unsigned k = 0; k < lines; ++k) {
          unsigned amask = 1u << k;
          unsigned j = i ^ amask;
          if (!Member(j, stage)) continue;
          std::uint16_t xi = care[i];
          std::uint16_t xj = care[j];
          auto eq = static_cast<std::uint16_t>(~(i ^ j));
          auto ss = static_cast<std::uint16_t>((xi & eq) | static_cast<std::uint16_t>(~xj));
          // ss is full when j's term covers i's, so i takes the wider mask.
          if (ss == 0xFFFF && xj != xi) {
            care[i] = xj;
            changed = true;
            break;
          }
          // Here only line k stands in the way. With i = 0, j = 1 and both masks 3, ss is 0xFFFE,
          // and i's mask becomes 2.
          if ((xi & amask) != 0 && static_cast<std::uint16_t>(ss | amask) == 0xFFFF) {
            care[i] = static_cast<std::uint16_t>(xi & ~amask);
            changed = true;
            break;
          }
        }
      }
      if (!changed) --stage;
    }
    std::vector<std::pair<unsigned, unsigned>> terms;
    for (unsigned i = 0; i < size; ++i) {
      // Undefined entries may widen a term but never ask for one.
      if (static_cast<unsigned>(Value(i)) != match || !Defined(i)) continue;
      std::pair<unsigned, unsigned> term{i & care[i], care[i]};
      bool known = false;
      for (const auto& t : terms) known = known || t == term;
      if (!known) terms.push_back(term);
    }
    return terms;
  }
};

}  // namespace

Cover Minimize(const evaluator::Image& image, unsigned bit) {
  unsigned lines = 0;
  while ((std::size_t{1} << lines) < image.size()) ++lines;
  Cover cover;
  // A cover may have at most half as many terms as entries; if neither sense manages that, sense
  // stays -1. On a tie, match 1 wins.
  std::size_t best = image.size() / 2;
  for (unsigned match = 0; match <= 1; ++match) {
    auto terms = Pass{image, bit, match, lines}.Run();
    if (terms.size() <= best) {
      best = terms.size();
      cover.terms = terms;
      cover.sense = static_cast<int>(match);
    }
  }
  return cover;
}

}  // namespace reference
