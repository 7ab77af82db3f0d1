// The exact search: branch and bound over one block held as bit sets,
// with its own bounds at each node (independent rows, capacity, a few
// Lagrangian steps) and the function's symmetries to prune by.
#ifndef VESKA_COVER_EXACT_H
#define VESKA_COVER_EXACT_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "search.h"
#include "shared.h"

namespace cover::search {

class Exact {
 public:
  // Holds the block as bit sets, reusing the arrays of an earlier one.
  // Returns the work it took.
  std::uint64_t Load(const Block& b);

  // Words the bit sets take, to decide whether a block may be held so.
  static std::size_t Footprint(const Block& b) { return std::size_t{b.Columns()} * ((b.rows + 63) / 64); }

  // Searches for a cover better than `limit`: with fewer columns, or
  // with as many and less weight when by_weight. True when the search
  // ran to its end, so that Found() says whether one exists.
  // A cover of `floor` columns, a known lower bound, ends the search
  // there (when not by_weight): none can be better.
  bool Run(Budget& budget, Tally limit, bool by_weight, unsigned floor = 0);

  bool Found() const { return found_; }
  const std::vector<Index>& Best() const { return best_; }
  Tally BestTally() const { return limit_; }

  // The independent-set bound of the whole block, and the cost of one.
  unsigned RootBound(Budget& budget);

 private:
  static constexpr unsigned kNone = ~0u;
  // The node's Lagrangian bound runs where the cheap bounds come this
  // close to pruning, for this many steps.
  static constexpr unsigned kLagrangianGap = 3;
  static constexpr unsigned kNodeRounds = 24;

  const std::uint64_t* Bits(Index c) const { return &bits_[std::size_t{c} * words_]; }

  // Rows of `bare` taken in order of fewest live columns, each kept when
  // no column joins it to a row kept before: no column covers two kept
  // rows, so a cover needs a column apiece. Also gives the row with the
  // fewest live columns to branch on; kNone when a bare row has none.
  unsigned Bound(const std::uint64_t* bare, unsigned& branch_row, bool by_clashes = false);

  // The steps of Bound. Each sums its work in a local and hands it on
  // once: a store to the bit sets may alias a counter kept in memory,
  // which would then stay there through the loops. Rows of more live
  // columns than kBuckets share the last bucket of the counting sort.
  static constexpr unsigned kBuckets = 16;
  // Gathers the bare rows, ascending, into order_ and their number by
  // live columns into `counts`; `branch_row` is the first with the
  // fewest. False, at once, when a bare row has none.
  bool BareRows(const std::uint64_t* bare, unsigned& branch_row, unsigned (&counts)[kBuckets + 1]);
  // order_ into sorted_ by live columns: a counting sort, stable, the
  // many wide rows in one bucket.
  void SortByLive(const unsigned (&counts)[kBuckets + 1]);
  // order_ into sorted_, the rows that clash with the fewest other bare
  // rows first: each row kept then rules out few others. Dearer, and
  // often larger. Returns its work.
  std::uint64_t SortByClashes(const std::uint64_t* bare);
  // Keeps each row of sorted_ that no column joins to a row kept before,
  // into independent_, and returns their count; adds its work to `work`.
  unsigned KeepIndependent(std::uint64_t& work);

  // The Lagrangian bound of the node (see class Lagrangian): over the
  // bare rows and live columns, its multipliers carried from node to
  // node, a few subgradient steps aimed at the best so far. False when it
  // prunes the node. Otherwise it rules out each live column whose
  // reduced cost alone would lift the bound to the best: with that
  // column in, L grows by its reduced cost.
  bool NodeLagrangian(const std::uint64_t* bare, unsigned depth);

  // The fewest live columns whose gains on the bare rows, the largest
  // first, add up to the bare rows' count.
  unsigned Capacity(const std::uint64_t* bare);

  void Exclude(Index c);
  void Include(Index c);

  // Spends the work done since the last charge.
  void Charge();

  // Better than the best so far: the limit is that best.
  bool Beats(Tally t) const { return t.count < limit_.count || (by_weight_ && t.count == limit_.count && t.weight < limit_.weight); }

  void Node(unsigned depth, unsigned weight);

  // A node with bare rows left: its bounds, then a branch for each of
  // the chosen row's candidates.
  void Explore(const std::uint64_t* bare, unsigned depth, unsigned weight);

  // The node's bounds, the cheap ones first, each dearer one only where
  // those before come close to pruning; true when one prunes the node
  // (or the budget runs out). Otherwise `row` is the one with the fewest
  // live columns, to branch on. The bounds may rule columns out, onto
  // the trail.
  bool Prunes(const std::uint64_t* bare, unsigned depth, unsigned weight, unsigned& row);

  // The larger of `bound` and the bound by clashes, with the rows of the
  // larger kept in independent_ for the limit rule; kNone where a bare
  // row has no live column or the budget runs out.
  unsigned ClashBound(const std::uint64_t* bare, unsigned& row, unsigned bound);

  // The limit rule: where a better cover has one column for each row the
  // bound kept and no other, the columns that meet no kept row are out.
  void ExcludeMeetingNoKeptRow();

  // Pushes the row's live columns onto candidates_, those covering the
  // most bare rows first, and returns where they start.
  std::size_t Candidates(const std::uint64_t* bare, unsigned row);

  // Leaves out each candidate from `first` whose bare rows an earlier
  // one holds too, at no more weight: a cover with it stays as good
  // with the other.
  void DropDominated(const std::uint64_t* bare, std::size_t first);

  // Takes each candidate first..last in turn below this node, and leaves
  // it, and its orbit, out of the branches after it.
  void Branch(const std::uint64_t* bare, unsigned depth, unsigned weight, std::size_t first, std::size_t last);

  // The orbits of the candidates first..last of `row` under the
  // symmetries that fix the row and map the chosen columns and those
  // excluded by branching on the path onto themselves: such a symmetry
  // maps the covers searched below this node onto each other. An orbit is
  // named by its first candidate.
  void Orbits(unsigned row, std::size_t first, std::size_t last);

  unsigned SymmetricRow(const std::uint64_t* bare, unsigned fewest);

  // Column c joins (in) or leaves the set `member` marks, the chosen
  // columns or those excluded by branching. A symmetry fixes the path
  // while it maps both sets onto themselves; `off` counts, per symmetry,
  // the members it maps out of their set. The symmetries here swap two
  // lines or complement one, so each is its own inverse: the member that
  // c's image points back to is c.
  void Move(Index c, bool in, std::vector<std::uint8_t>& member, std::vector<unsigned>& off);

  void Choose(Index c, bool in) { Move(c, in, chosen_mark_, chosen_off_); }

  void BranchExclude(Index c);

  struct Candidate {
    Index column;
    unsigned gain;
    Index orbit = 0;
  };

  // Marks a trail entry excluded by branching, not by a bound.
  static constexpr Index kBranched = Index{1} << 31;

  const Block* b_ = nullptr;
  unsigned words_ = 0;
  std::vector<std::uint64_t> bits_;
  std::vector<Index> live_;           // a row's columns not excluded
  std::vector<std::uint8_t> excluded_;
  std::vector<std::uint64_t> blocked_;
  std::vector<std::uint64_t> independent_;  // the rows the last bound kept
  std::vector<std::uint64_t> kept_;
  std::vector<Index> trail_;                // columns excluded by the nodes on the path
  // Per column, whether chosen or excluded by branching on the path; per
  // symmetry, how many of each it maps out of their set.
  std::vector<std::uint8_t> chosen_mark_, branched_;
  std::vector<unsigned> chosen_off_, branched_off_;
  std::vector<unsigned> slot_;              // a candidate column's place, while orbits are found
  std::vector<Index> active_;               // the symmetries at work at a node
  std::vector<std::uint64_t> stack_;  // the bare rows at each depth
  std::vector<unsigned> order_, sorted_;
  std::vector<std::uint64_t> keyed_;
  std::vector<unsigned> gains_;
  // The node's Lagrangian bound: multipliers, subgradient, reduced costs.
  std::vector<std::int64_t> u_;
  std::vector<std::int32_t> step_;
  std::vector<std::int64_t> reduced_;
  std::vector<unsigned> rows_;
  std::vector<Index> live_columns_;
  std::vector<Candidate> candidates_;
  std::vector<Index> chosen_, best_;
  Budget* budget_ = nullptr;
  std::uint64_t work_ = 0;  // not yet charged
  Tally limit_;
  bool by_weight_ = false;
  unsigned floor_ = 0;
  bool found_ = false;
  bool aborted_ = false;  // unwinding: out of budget, or the floor reached
  bool reached_ = false;
};

}  // namespace cover::search

#endif
