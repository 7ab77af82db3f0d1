// What the steps of the covering search share: a block of the matrix in
// both directions, the tally that orders covers, the random source and
// the scoped share of a budget.
#ifndef VESKA_COVER_SHARED_H
#define VESKA_COVER_SHARED_H

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "search.h"

namespace cover::search {

using Index = std::uint32_t;

// The rows or columns that a CSR array holds for entry i.
template <typename T>
struct Span {
  const T* first;
  const T* last;
  const T* begin() const { return first; }
  const T* end() const { return last; }
  std::size_t size() const { return static_cast<std::size_t>(last - first); }
};

// The rows' side of a CSR matrix from its columns' side: row r's columns,
// ascending, are row_col[row_start[r]] to row_col[row_start[r + 1] - 1].
inline void Transpose(unsigned rows, const std::vector<Index>& col_start, const std::vector<std::uint16_t>& col_row,
                      std::vector<Index>& row_start, std::vector<Index>& row_col) {
  row_start.assign(rows + 1, 0);
  for (std::uint16_t r : col_row) ++row_start[r + 1];
  for (unsigned r = 0; r < rows; ++r) row_start[r + 1] += row_start[r];
  row_col.assign(col_row.size(), 0);
  std::vector<Index> fill(row_start.begin(), row_start.end() - 1);
  for (Index c = 0; c + 1 < col_start.size(); ++c) {
    for (Index i = col_start[c]; i < col_start[c + 1]; ++i) row_col[fill[col_row[i]]++] = c;
  }
}

// Columns and rows in both directions, renumbered from 0.
struct Block {
  unsigned rows = 0;
  std::vector<Index> col_start{0};
  std::vector<std::uint16_t> col_row;  // ascending within a column
  std::vector<Index> row_start;
  std::vector<Index> row_col;          // ascending within a row
  std::vector<std::uint8_t> weight;
  std::vector<Index> global;           // the column's index in the matrix
  std::vector<Symmetry> symmetries;    // in the block's own numbering

  unsigned Columns() const { return static_cast<unsigned>(weight.size()); }
  Span<std::uint16_t> RowsOf(Index c) const { return {col_row.data() + col_start[c], col_row.data() + col_start[c + 1]}; }
  Span<Index> ColumnsOf(unsigned r) const { return {row_col.data() + row_start[r], row_col.data() + row_start[r + 1]}; }

  // Fills the rows' side from the columns' side.
  void Transpose() { search::Transpose(rows, col_start, col_row, row_start, row_col); }
};

inline unsigned Ones(std::uint64_t x) { return static_cast<unsigned>(std::popcount(x)); }

// splitmix64: the searches' random choices, the same on any machine.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  unsigned Below(unsigned n) { return static_cast<unsigned>(Next() % n); }

 private:
  std::uint64_t state_;
};

// A set of columns with its size and weight; (count, weight) orders
// covers, fewer columns first.
struct Tally {
  unsigned count = 0;
  unsigned weight = 0;
  friend bool operator<(const Tally& a, const Tally& b) {
    return a.count != b.count ? a.count < b.count : a.weight < b.weight;
  }
};

// A share of a budget for one step: the step spends from the share, and
// what it spent leaves the parent too when the share goes out of scope.
class Share {
 public:
  Share(Budget& parent, Budget share) : parent_(parent), share_(share), had_(share.Left()) {}
  ~Share() { parent_.Spend(had_ - share_.Left()); }
  Share(const Share&) = delete;
  Share& operator=(const Share&) = delete;
  Budget& operator*() { return share_; }

 private:
  Budget& parent_;
  Budget share_;
  std::uint64_t had_;
};

}  // namespace cover::search

#endif
