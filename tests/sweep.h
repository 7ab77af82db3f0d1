// The size of a long randomized or exhaustive sweep. A tree built with
// VESKA_QUICK_SWEEPS, as every test tree is unless told otherwise, runs
// the smaller size, which still reaches every kind of case the sweep
// draws; VESKA_FULL_SWEEPS=1 in the environment gives the full size (the
// tests labelled `full`).
#pragma once

#include <cstdlib>
#include <cstring>

namespace sweep {

inline bool Full() {
#ifdef VESKA_QUICK_SWEEPS
  static const bool full = [] {
    const char* set = std::getenv("VESKA_FULL_SWEEPS");
    return set != nullptr && std::strcmp(set, "") != 0 && std::strcmp(set, "0") != 0;
  }();
  return full;
#else
  return true;
#endif
}

// `full` in a full sweep, else `quick`.
template <typename T>
T Size(T full, T quick) {
  return Full() ? full : quick;
}

}  // namespace sweep
