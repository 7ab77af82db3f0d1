// The local search: a block's cover held as counts per row, made by the
// greedy rule and improved by exact search over neighbourhoods
// (Solution), and the row-weighting search with one column fewer than
// the best cover (Weighting).
#ifndef VESKA_COVER_LOCAL_H
#define VESKA_COVER_LOCAL_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "exact.h"
#include "search.h"
#include "shared.h"

namespace cover::search {

// A cover of one block held as counts per row, improved in place.
class Solution {
 public:
  explicit Solution(const Block& b)
      : b_(b), in_(b.Columns(), 0), at_(b.Columns(), 0), covers_(b.rows, 0), owners_(b.rows, 0),
        mark_col_(b.Columns(), 0), mark_row_(b.rows, 0), local_(b.rows, 0) {}

  // Rows with the fewest columns first; each bare one takes its column
  // that covers the most bare rows, the lighter on a tie. Then columns
  // that turned redundant go, the heaviest first.
  void Greedy(Budget& budget);

  void DropRedundant();

  std::vector<Index> Columns() const;
  Tally Size() const { return tally_; }

  void Replace(const std::vector<Index>& columns);

  // The neighbourhood search, for at most `rounds` rounds and at most
  // `patience` rounds in a row without a gain: take out a few chosen
  // columns close to a random one and cover the rows left bare again
  // exactly, keeping the result when it is better.
  void Improve(Budget& budget, std::uint64_t rounds, std::uint64_t patience, Random& random);

 private:
  static constexpr std::uint64_t kRoundUnits = 20000;

  // Breadth first from `seed` into taken_, up to `take` columns: a chosen
  // column is close when a column of the block meets both a row only it
  // covers and one already taken.
  void Neighbours(Index seed, unsigned take, std::uint64_t& work);

  // The rows no chosen column covers any more, and the sub-block of the
  // columns that meet them.
  void BuildBare(std::uint64_t& work);

  void Add(Index c);
  void Remove(Index c);

  const Block& b_;
  std::vector<std::uint8_t> in_;
  std::vector<Index> at_;              // a chosen column's place in list_
  std::vector<Index> list_;            // the chosen columns
  std::vector<std::uint16_t> covers_;  // chosen columns holding each row
  std::vector<Index> owners_;          // their indices summed: the one where covers_ is 1
  Tally tally_;
  // The neighbourhood search's scratch.
  std::vector<Index> mark_col_, mark_row_;
  Index stamp_ = 0;
  std::vector<std::uint16_t> local_;
  std::vector<Index> taken_, candidates_;
  std::vector<unsigned> bare_;
  Block sub_;
  Exact exact_;
};

// Local search with row weights, one column fewer than the best cover:
// while the chosen columns cover every row, the cover is kept and the
// column whose loss weighs least goes; otherwise one swap: the column
// whose loss weighs least goes (not the one just taken), and a column of
// a random bare row, the one that covers the most weight, comes in.
// Every bare row then weighs one more, so that rows left bare for long
// draw columns to them. A column that left may come back only once a
// column next to it has changed, and ties go to the column that has
// waited longest.
class Weighting {
 public:
  explicit Weighting(const Block& b)
      : b_(b), in_(b.Columns(), 0), at_(b.Columns(), 0), score_(b.Columns(), 0), time_(b.Columns(), 0),
        can_add_(b.Columns(), 1), covers_(b.rows, 0), owner_(b.rows, 0), weight_(b.rows, 1), bare_at_(b.rows, 0) {
    for (unsigned r = 0; r < b.rows; ++r) {
      bare_at_[r] = static_cast<Index>(bare_.size());
      bare_.push_back(r);
    }
    for (Index c = 0; c < b.Columns(); ++c) score_[c] = static_cast<std::int64_t>(b.RowsOf(c).size());
  }

  // From the cover `start`, at most `steps` steps, and none once a cover
  // has `floor` columns, a known lower bound; the best cover found.
  std::vector<Index> Run(const std::vector<Index>& start, Budget& budget, std::uint64_t steps, unsigned floor, Random& random);

 private:
  static std::vector<Index> Sorted(std::vector<Index> v);

  // Of two columns to take in with equal scores: the lighter, then the
  // one that changed longest ago, then the lower.
  bool Before(Index x, Index y) const;

  // Of two chosen columns, the one to let go first: the smaller loss,
  // then the heavier, then the one that changed longest ago, the lower.
  bool Better(Index x, Index y) const;

  // The chosen columns are a binary heap, the one to let go first on top.
  void SiftUp(std::size_t i);
  void SiftDown(std::size_t i);
  void Reposition(Index c);

  // The columns next to c (sharing a row) may come in again.
  void Touch(Index c);

  void Add(Index c, std::uint64_t step);

  void Remove(Index c, std::uint64_t step);

  void DropBare(unsigned r);

  const Block& b_;
  std::vector<std::uint8_t> in_;
  std::vector<Index> at_;             // a chosen column's place in heap_
  std::vector<Index> heap_;           // the chosen columns
  std::vector<std::int64_t> score_;   // chosen: minus the weight only it covers; else the bare weight it covers
  std::vector<std::uint64_t> time_;   // the step of the last change
  std::vector<std::uint8_t> can_add_;
  std::vector<std::uint16_t> covers_;
  std::vector<Index> owner_;          // chosen columns holding the row, summed
  std::vector<std::uint32_t> weight_;
  std::vector<unsigned> bare_;        // the rows no chosen column holds
  std::vector<Index> bare_at_;
  Tally tally_;
  std::uint64_t work_ = 0;
};

}  // namespace cover::search

#endif
