// Minimum two-level covers of one output over at most 12 address lines,
// for the minimal-cover mode. A function is held as bit sets of its ON
// and OFF points, 64 points to a word; a point in neither is a
// don't-care. The result has the fewest cubes the search can find, and
// says whether that number is proven to be the minimum.
#ifndef VESKA_COVER_H
#define VESKA_COVER_H

#include <cstdint>
#include <vector>

namespace cover {

constexpr unsigned kMaxLines = 12;

// A product term: the points a with (a & care) == value. value has no
// bit outside care.
struct Cube {
  std::uint16_t value;
  std::uint16_t care;
  friend bool operator==(const Cube&, const Cube&) = default;
};

struct Function {
  unsigned lines = 0;               // 0 to kMaxLines; 2^lines points
  std::vector<std::uint64_t> on;    // (2^lines + 63) / 64 words
  std::vector<std::uint64_t> off;   // disjoint from on
};

struct Cover {
  std::vector<Cube> cubes;  // covers every ON point, meets no OFF point
  bool proven = false;      // no cover with fewer cubes exists
};

// The fewest cubes that cover f, preferring fewer literals among covers
// of that size; in order of the lowest ON point each holds, then care,
// then value. `start` is a valid cover of f (the greedy one, or one
// minterm per ON point); the result never has more cubes than it.
// Up to 8 lines the search runs to its end and proves the minimum, save
// for rare symmetric functions with free points that would take far too
// long; above, it has a budget and proves it where a lower bound meets
// the cover. Deterministic: the same f and start give the same cubes in
// the same order, on any machine; every budget counts work, never time.
Cover Minimize(const Function& f, const std::vector<Cube>& start);

}  // namespace cover

#endif
