// The reduction of the whole matrix to its cyclic core, and the core's
// blocks: sets of rows and columns that share no column with the rest.
#ifndef VESKA_COVER_REDUCTION_H
#define VESKA_COVER_REDUCTION_H

#include <cstdint>
#include <vector>

#include "search.h"
#include "shared.h"

namespace cover::search {

// The reduction of the whole matrix, rows and columns marked live or
// gone, with the live counts of both.
class Reduction {
 public:
  explicit Reduction(const Matrix& m);

  // Until nothing changes. Only a column that lost rows can have become
  // dominated, and only a row that lost columns can dominate anew (the
  // tests hold live sets against full ones), so each pass looks at
  // those alone. The dominance tests stop when the budget runs out:
  // what they found holds, they just find no more; essential columns
  // are always taken.
  void Run(Budget& budget);

  const std::vector<Index>& Taken() const { return taken_; }

  // The core's blocks: rows joined through live columns. The live rows
  // of the live columns are gathered once; the blocks are then found
  // on that smaller copy.
  std::vector<Block> Blocks() const;

  // The matrix's symmetries that map the block onto itself, in the
  // block's numbering. `rows` are the block's rows in the matrix's.
  void Symmetries(Block& b, const std::vector<unsigned>& rows) const;

 private:
  // A set hashed into 256 bits: a subset's bits lie inside the set's.
  struct Signature {
    std::uint64_t bits[4] = {};
    void Add(Index x) {
      unsigned h = (x * 2654435761u) >> 24;
      bits[h >> 6] |= std::uint64_t{1} << (h & 63);
    }
    bool Inside(const Signature& o) const {
      return ((bits[0] & ~o.bits[0]) | (bits[1] & ~o.bits[1]) | (bits[2] & ~o.bits[2]) | (bits[3] & ~o.bits[3])) == 0;
    }
  };

  Span<std::uint16_t> Rows(Index c) const { return {m_.row.data() + m_.start[c], m_.row.data() + m_.start[c + 1]}; }
  Span<Index> Cols(unsigned r) const { return {row_col_.data() + row_start_[r], row_col_.data() + row_start_[r + 1]}; }

  void KillRow(unsigned r);
  void KillColumn(Index c);
  void Take(Index c);

  bool TakeEssentials();

  // Whether every live row of c lies in d.
  bool Inside(Index c, Index d) const;

  // A column goes when another of no greater weight holds all its live
  // rows; of two equal ones, the later goes.
  bool DropColumns(Budget& budget);

  // Whether every live column of r2 holds r1.
  bool Within(unsigned r2, unsigned r1) const;

  // A row goes when its live columns include all of another row's; of
  // two equal ones, the later goes.
  bool DropRows(Budget& budget);

  // The live rows and columns as a block renumbered from 0; `live_rows`
  // gets the matrix's row for each of its rows.
  Block Core(std::vector<unsigned>& live_rows) const;

  const Matrix& m_;
  std::vector<Index> row_start_, row_col_;
  std::vector<std::uint8_t> row_live_, col_live_;
  std::vector<std::uint8_t> row_dirty_, col_dirty_;  // to be looked at again
  std::vector<Index> row_deg_, col_deg_;             // live members
  std::vector<Signature> row_sig_, col_sig_;         // of the full sets
  std::vector<Index> taken_;
};

}  // namespace cover::search

#endif
