// The calls of the minimal-cover engine that the program makes for a
// PROM image: per data bit, the 1s and the 0s as functions, each with the
// start cover the program passes: the greedy cover where the greedy
// minimizer chose that polarity, one minterm per ON point elsewhere.
#ifndef VESKA_TESTS_COVER_CALLS_H
#define VESKA_TESTS_COVER_CALLS_H

#include <array>
#include <cstdint>
#include <vector>

#include "cover/cover.h"
#include "support.h"
#include "veska.h"

namespace cover_calls {

struct Call {
  cover::Function f;
  std::vector<cover::Cube> start;
  bool greedy = false;  // start is the greedy cover, of the polarity the greedy minimizer chose
};

// Data bit `bit` of an image of 2^lines entries: ON where it equals
// `ones`, OFF where it differs, undefined addresses in neither.
inline cover::Function BitFunction(const support::Image& image, unsigned lines, unsigned bit, bool ones) {
  cover::Function f;
  f.lines = lines;
  std::size_t words = ((std::size_t{1} << lines) + 63) / 64;
  f.on.assign(words, 0);
  f.off.assign(words, 0);
  for (std::size_t a = 0; a < (std::size_t{1} << lines); ++a) {
    if (!image[a]) continue;
    bool set = (*image[a] >> bit & 1u) != 0;
    (set == ones ? f.on : f.off)[a / 64] |= std::uint64_t{1} << (a % 64);
  }
  return f;
}

inline std::vector<cover::Cube> Minterms(const cover::Function& f) {
  std::vector<cover::Cube> cubes;
  for (unsigned a = 0; a < (1u << f.lines); ++a) {
    if ((f.on[a / 64] >> (a % 64) & 1u) != 0) {
      cubes.push_back({static_cast<std::uint16_t>(a), static_cast<std::uint16_t>((1u << f.lines) - 1)});
    }
  }
  return cubes;
}

// For each data bit, the call for its 1s ([1]) and for its 0s ([0]).
// The image's size is a power of two; the greedy minimizer runs on it
// through the program's globals, which are reset afterwards.
inline std::vector<std::array<Call, 2>> CallsFor(const support::Image& image) {
  support::LoadProm(image);
  unsigned lines = NI;
  std::vector<std::array<Call, 2>> calls(8);
  for (BB = 0; BB < 8; ++BB) {
    ::Minimize();
    std::vector<cover::Cube> greedy;
    for (IntTyp t = 0; t < PRODUCT.LG; ++t) greedy.push_back({PRODUCT.OZ[t], PRODUCT.DC[t]});
    unsigned chosen = PRODUCT.OS;
    support::Release(PRODUCT);
    for (unsigned ones = 0; ones < 2; ++ones) {
      Call& call = calls[BB][ones];
      call.f = BitFunction(image, lines, BB, ones != 0);
      call.greedy = ones == chosen;
      call.start = call.greedy ? greedy : Minterms(call.f);
    }
  }
  support::ResetState();
  return calls;
}

}  // namespace cover_calls

#endif
