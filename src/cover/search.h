// The covering problem that the minimal-cover engine turns a function
// into, and its solver: choose the fewest columns so that every row lies
// in one of them, ties broken by the smaller total weight. For a
// function, the rows are its ON points, the columns its primes and a
// column's weight its number of literals.
#ifndef VESKA_COVER_SEARCH_H
#define VESKA_COVER_SEARCH_H

#include <cstdint>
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
// on the problem alone, never on the machine. A budget for a complete
// search has the exact steps run to their end, unless its units, a
// bound for the rare functions that would take far too long, run out.
class Budget {
 public:
  static Budget Complete(std::uint64_t units) { return Budget(units, true); }
  explicit Budget(std::uint64_t units) : Budget(units, false) {}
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
  bool IsComplete() const { return complete_; }
  std::uint64_t Left() const { return left_; }
  // A part for one step: num/den of what is left, or all of it for a
  // complete search. What the part spends is spent from this budget by
  // Settle.
  Budget Part(std::uint64_t num, std::uint64_t den) const {
    return complete_ ? *this : Budget(left_ / den * num);
  }
  void Settle(const Budget& part, std::uint64_t had) { Spend(had - part.Left()); }

 private:
  Budget(std::uint64_t units, bool complete) : left_(units), complete_(complete) {}
  std::uint64_t left_;
  bool complete_;
};

struct Choice {
  std::vector<std::uint32_t> columns;  // ascending
  bool proven = false;                 // no choice with fewer columns exists
};

// The columns chosen. With a complete budget the search runs to its end
// and the choice is proven (unless the units ran out); otherwise it is
// the best found when the budget ran out, proven only where a lower
// bound meets it.
Choice Solve(const Matrix& m, Budget& budget);

}  // namespace cover::search

#endif
