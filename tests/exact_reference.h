// The fewest product terms for one output of a few lines, found the slow
// and obvious way (every cube, then the primes, then covers of growing
// size), kept apart from the program so that its minimal-cover search
// can be held against it.
#ifndef VESKA_TESTS_EXACT_REFERENCE_H
#define VESKA_TESTS_EXACT_REFERENCE_H

#include <string>
#include <vector>

namespace exact {

constexpr unsigned kMaxLines = 6;

// A function of n lines is a table of 2^n characters, entry a for the
// point a (line i is bit i of a): '1' ON, '0' OFF, '-' don't care.
//
// A cube over n lines is a string of n characters, character i for line
// i: '0' or '1' where the cube needs that value on the line, '-' where it
// takes either.

// The number of lines of a table; throws std::invalid_argument unless the
// table has 2^n entries for some n up to kMaxLines, each '1', '0' or '-'.
unsigned Lines(const std::string& table);

bool Contains(const std::string& cube, unsigned point);

// Every cube that meets no OFF point, in the order of their base-3 codes.
std::vector<std::string> Implicants(const std::string& table);

// The implicants that no other implicant strictly contains.
std::vector<std::string> Primes(const std::string& table);

struct Minimum {
  unsigned size = 0;               // no cover has fewer cubes
  std::vector<std::string> cover;  // one cover of that size, of primes
};

Minimum MinimumCover(const std::string& table);

}  // namespace exact

#endif
