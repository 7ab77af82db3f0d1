// The covering problem that the minimal-cover engine turns a function
// into, and its solver: choose the fewest columns so that every row lies
// in one of them, ties broken by the smaller total weight. For a
// function, the rows are its ON points, the columns its primes and a
// column's weight its number of literals.
//
// The engine, step by step, and the file of each:
// cover.h, cover.cpp  Minimize: every prime of the function, the matrix
//     of primes over ON points and the function's symmetries, then Solve.
// reduction.*  (1) The whole matrix is reduced: a row that lies in one
//     live column only takes that column; a row whose live columns
//     include all of another row's goes (covering the other covers it); a
//     column whose live rows lie inside another column of no greater
//     weight goes. This repeats until nothing changes; what is left is the
//     cyclic core. (2) The core falls into blocks that share no column.
// solve.cpp  Solve and the driver of each block's solve: steps (3) to (6)
//     in turn, each under its share of the block's budget.
// local.*  (3) A block gets a greedy cover (rows with the fewest columns
//     first, each taking its column that covers the most rows still
//     bare) and a row-weighting local search improves it: it keeps one
//     column fewer than its best cover and swaps columns, raising the
//     weight of rows left bare so that they draw columns to them. (6)
//     Last, a neighbourhood search takes out a few chosen columns that
//     lie close together and covers their rows again exactly, with fewer
//     columns or fewer literals where it can.
// bounds.*  (4) Lower bounds: the Lagrangian bound, which most often
//     meets the cover found, and the subgradient steps that the exact
//     search's nodes take too. The independent-set bound (rows no two of
//     which share a column) is the exact search's own.
// exact.*  (5) Where they do not meet, branch and bound: it branches on
//     the row with the fewest live columns, taking each in turn and
//     excluding the ones already tried, and prunes with the independent
//     set, with the fewest columns whose gains reach the bare rows, and
//     near the cut with Lagrangian steps that also rule columns out by
//     reduced cost; symmetries of the function (line swaps and
//     complements) let it exclude a column's whole orbit once the column
//     is searched.
// shared.h  What the steps share: blocks, tallies, the random source,
//     the scoped share of a budget.
// Every step spends work units from a budget; without one, step (5) runs
// to its end.
//
// Layout. The matrix arrives as columns of ascending rows; the reduction
// keeps the transpose beside it and live counts of both. A block is
// renumbered from 0 and holds both directions; the exact search holds
// each column as a bit set over the block's rows, 64 rows to a word, and
// the bare rows of each depth as one more bit set.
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
  // complete search. A Share (shared.h) spends from this budget what the
  // part spent.
  Budget Part(std::uint64_t num, std::uint64_t den) const {
    return complete_ ? *this : Budget(left_ / den * num);
  }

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
