// The widening and collection as plainly as they can be written, kept
// apart from the program so that its faster form can be held against it.
// src/minimize_plain.cpp is the program's own plain form, on the program's
// tables; this one works on the tests' images and shares no code with the
// program, so that a fault common to both of the program's forms still
// shows.
#ifndef VESKA_TESTS_REFERENCE_MINIMIZE_H
#define VESKA_TESTS_REFERENCE_MINIMIZE_H

#include <cstdint>
#include <utility>
#include <vector>

#include "evaluator.h"

namespace reference {

struct Cover {
  int sense = -1;
  std::vector<std::pair<unsigned, unsigned>> terms;  // (value, care mask), in order
  bool operator==(const Cover&) const = default;
};

// The cover of data bit `bit` of an image of 2^n entries.
Cover Minimize(const evaluator::Image& image, unsigned bit);

}  // namespace reference

#endif
