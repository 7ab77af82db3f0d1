// An evaluator of the program's output, written apart from the program:
// it reads the equations and vectors back from the text and checks them
// against the PROM image they came from.
#ifndef VESKA_TESTS_EVALUATOR_H
#define VESKA_TESTS_EVALUATOR_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace evaluator {

// Entry a is the byte at address a, or std::nullopt where the PROM File
// leaves the address out.
using Image = std::vector<std::optional<std::uint8_t>>;

struct Literal {
  unsigned line;
  bool positive;
};

struct Equation {
  unsigned output = 0;
  bool complemented = false;
  std::vector<std::vector<Literal>> terms;  // empty: the constant 0
};

// The equations of a PLD Design File; throws std::runtime_error when the
// text does not parse.
std::vector<Equation> ParsePld(const std::string& text);

bool Evaluate(const Equation& equation, unsigned address);

// Checks the two output files against an image of 2^n entries: CR LF line
// ends, eight equations D0..D7 that agree with every defined address, and
// vectors that cover every defined address exactly once with its byte and
// never an undefined one. Returns "" or the first fault found.
std::string Check(const Image& image, const std::string& pld, const std::string& si);

}  // namespace evaluator

#endif
