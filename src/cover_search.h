// The covering problem that the minimal-cover engine turns a function
// into, and its solver: choose the fewest columns so that every row lies
// in one of them, ties broken by the smaller total weight. For a
// function, the rows are its ON points, the columns its primes and a
// column's weight its number of literals.
#ifndef VESKA_COVER_SEARCH_H
#define VESKA_COVER_SEARCH_H

#include <cstdint>
#include <limits>
#include <vector>

namespace cover::search {

// A map of the rows and one of the columns that carries every cover to a
// cover of the same size and weight: row r goes to row[r], column c to
// column[c].
struct Symmetry {
  std::vector<std::uint16_t> row;
  std::vector<std::uint32_t> column;
};

// Column c holds the rows row[start[c]] to row[start[c + 1] - 1], in
// ascending order; every row lies in at least one column. Columns come
// in order of weight, the lightest first. The symmetries, where given,
// spare the exact search the covers that are images of covers searched.
struct Matrix {
  unsigned rows = 0;
  std::vector<std::uint32_t> start{0};
  std::vector<std::uint16_t> row;
  std::vector<std::uint8_t> weight;
  std::vector<Symmetry> symmetries;
  unsigned Columns() const { return static_cast<unsigned>(weight.size()); }
};

// Work still allowed. The steps of the search spend units in proportion
// to the word operations they make, so that where a search stops depends
// on the problem alone, never on the machine.
class Budget {
 public:
  static Budget Unlimited() { return Budget(std::numeric_limits<std::uint64_t>::max()); }
  explicit Budget(std::uint64_t units) : left_(units) {}
  // False, and nothing spent, once the units run out.
  bool Spend(std::uint64_t units) {
    if (units > left_) {
      left_ = 0;
      return false;
    }
    left_ -= units;
    return true;
  }
  bool Exhausted() const { return left_ == 0; }
  bool IsUnlimited() const { return left_ > std::numeric_limits<std::uint64_t>::max() / 2; }
  std::uint64_t Left() const { return left_; }

 private:
  std::uint64_t left_;
};

struct Choice {
  std::vector<std::uint32_t> columns;  // ascending
  bool proven = false;                 // no choice with fewer columns exists
};

// The columns chosen. With an unlimited budget the search runs to its
// end and the choice is proven; otherwise it is the best found when the
// budget ran out, proven only where a lower bound meets it.
Choice Solve(const Matrix& m, Budget& budget);

}  // namespace cover::search

#endif
