// Branch and bound over one block held as bit sets (see exact.h).
#include "exact.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <functional>
#include <span>

#include "bounds.h"

namespace cover::search {

// Sets every column out as words_ consecutive words, so 70 rows take (70 + 63) / 64 = 2 words a
// column. Only a pointer to the block is kept, so it must outlive the searches. Run leaves the
// exclusions as it found them, and can be called again after one Load.
std::uint64_t Exact::Load(const Block& b) {
  b_ = &b;
  words_ = (b.rows + 63) / 64;
  bits_.assign(std::size_t{b.Columns()} * words_, 0);
  for (Index c = 0; c < b.Columns(); ++c) {
    for (std::uint16_t r : b.RowsOf(c)) bits_[c * words_ + r / 64] |= std::uint64_t{1} << (r % 64);
  }
  live_.resize(b.rows);
  for (unsigned r = 0; r < b.rows; ++r) live_[r] = static_cast<Index>(b.ColumnsOf(r).size());
  excluded_.assign(b.Columns(), 0);
  reduced_.assign(b.Columns(), 0);
  u_.resize(b.rows);
  step_.resize(b.rows);
  // Each row starts with an equal share of 1 << 16 for each of its columns, 21845 with three of
  // them. The max keeps a row without columns from dividing by zero; BareRows turns such a row
  // into kNone later.
  for (unsigned r = 0; r < b.rows; ++r) u_[r] = (std::int64_t{1} << 16) / std::max<std::int64_t>(1, live_[r]);
  blocked_.assign(words_, 0);
  independent_.assign(words_, 0);
  trail_.clear();
  candidates_.clear();
  chosen_off_.assign(b.symmetries.size(), 0);
  branched_off_.assign(b.symmetries.size(), 0);
  chosen_mark_.assign(b.Columns(), 0);
  branched_.assign(b.Columns(), 0);
  slot_.assign(b.Columns(), kNone);
  work_ = 0;
  return bits_.size() + 2 * b.col_row.size() + 4 * b.rows + 64;
}

// The search may find a cover and still run out of budget: then Found() is true while the result
// is false, and the cover is better than `limit` but not proved best.
bool Exact::Run(Budget& budget, Tally limit, bool by_weight, unsigned floor) {
  budget_ = &budget;
  limit_ = limit;
  by_weight_ = by_weight;
  floor_ = floor;
  found_ = false;
  aborted_ = false;
  reached_ = false;
  if (limit.count == 0) return true;
  // One bit set for each depth from 0 to limit.count. Prunes lets a node branch only when at least
  // one more column can still beat the limit, so no child lies deeper. The size must stay fixed
  // during the search, as the nodes on the path hold pointers into the array.
  stack_.assign(std::size_t{limit.count + 1} * words_, 0);
  if (!budget.Spend(stack_.size())) return false;
  for (unsigned r = 0; r < b_->rows; ++r) stack_[r / 64] |= std::uint64_t{1} << (r % 64);
  chosen_.clear();
  Node(0, 0);
  // Reaching the floor sets both flags, so reached_ has to override aborted_ here.
  return reached_ || !aborted_;
}

// Works on the columns Load left in, with a stack of a single level, which Run replaces. The
// branch row is thrown away.
unsigned Exact::RootBound(Budget& budget) {
  budget_ = &budget;
  stack_.assign(words_, 0);
  for (unsigned r = 0; r < b_->rows; ++r) stack_[r / 64] |= std::uint64_t{1} << (r % 64);
  unsigned row = 0;
  return Bound(&stack_[0], row);
}

// The count is a valid lower bound whatever the order of the rows; the order only decides how
// large it gets. Running out of budget shows in aborted_ and not in the result, so callers in the
// search test both.
unsigned Exact::Bound(const std::uint64_t* bare, unsigned& branch_row, bool by_clashes) {
  unsigned counts[kBuckets + 1] = {};
  if (!BareRows(bare, branch_row, counts)) return kNone;
  std::uint64_t work = 4 * order_.size() + 16;
  sorted_.resize(order_.size());
  if (by_clashes) {
    work += SortByClashes(bare);
  } else {
    SortByLive(counts);
  }
  const unsigned bound = KeepIndependent(work);
  work_ += work;
  Charge();
  return bound;
}

bool Exact::BareRows(const std::uint64_t* bare, unsigned& branch_row, unsigned (&counts)[kBuckets + 1]) {
  order_.clear();
  unsigned fewest = kNone;
  branch_row = 0;
  for (unsigned w = 0; w < words_; ++w) {
    // m & (m - 1) clears the lowest set bit, so the rows come out in ascending order: 0b1100 gives
    // row 2, then row 3.
    for (std::uint64_t m = bare[w]; m != 0; m &= m - 1) {
      unsigned r = w * 64 + static_cast<unsigned>(std::countr_zero(m));
      unsigned d = live_[r];
      if (d == 0) return false;
      if (d < fewest) {
        fewest = d;
        branch_row = r;
      }
      ++counts[std::min(d, kBuckets)];
      order_.push_back(r);
    }
  }
  return true;
}

// Turns the counts into the first place of each bucket: with three rows of 2 live columns and one
// of 3, the buckets start at 0 and 3. Needs sorted_ already at the size of order_.
void Exact::SortByLive(const unsigned (&counts)[kBuckets + 1]) {
  unsigned at[kBuckets + 1];
  unsigned sum = 0;
  for (unsigned d = 0; d <= kBuckets; ++d) {
    at[d] = sum;
    sum += counts[d];
  }
  for (unsigned r : order_) sorted_[at[std::min(live_[r], kBuckets)]++] = r;
}

std::uint64_t Exact::SortByClashes(const std::uint64_t* bare) {
  std::uint64_t work = 0;
  keyed_.clear();
  for (unsigned r : order_) {
    std::fill(blocked_.begin(), blocked_.end(), 0);
    for (Index c : b_->ColumnsOf(r)) {
      if (excluded_[c] != 0) continue;
      const std::uint64_t* bits = Bits(c);
      for (unsigned w = 0; w < words_; ++w) blocked_[w] |= bits[w];
    }
    unsigned clashes = 0;
    for (unsigned w = 0; w < words_; ++w) clashes += Ones(blocked_[w] & bare[w]);
    work += (words_ + 4) * (b_->ColumnsOf(r).size() + 2);
    // Packs the sort key into one integer: clashes first, then live columns, then the row, which
    // also settles ties. A row counts itself among its clashes, which adds one to each and leaves
    // the order alone.
    keyed_.push_back(std::uint64_t{clashes} << 32 | std::uint64_t{live_[r]} << 16 | r);
  }
  std::sort(keyed_.begin(), keyed_.end());
  for (std::size_t i = 0; i < keyed_.size(); ++i) sorted_[i] = static_cast<unsigned>(keyed_[i] & 0xFFFF);
  return work;
}

// blocked_ is the union of the live columns of the rows kept so far, so one bit test tells whether
// a row shares a column with any of them. With columns {0,1} and {1,2}, taking rows 0, 2, 1 keeps
// 0 and 2 for a bound of 2, while starting from row 1 blocks the others and gives 1.
unsigned Exact::KeepIndependent(std::uint64_t& work) {
  std::uint64_t spent = 0;
  std::fill(blocked_.begin(), blocked_.end(), 0);
  std::fill(independent_.begin(), independent_.end(), 0);
  unsigned bound = 0;
  for (unsigned r : sorted_) {
    if ((blocked_[r / 64] >> (r % 64) & 1u) != 0) continue;
    ++bound;
    independent_[r / 64] |= std::uint64_t{1} << (r % 64);
    for (Index c : b_->ColumnsOf(r)) {
      if (excluded_[c] != 0) continue;
      const std::uint64_t* bits = Bits(c);
      for (unsigned w = 0; w < words_; ++w) blocked_[w] |= bits[w];
      spent += words_ + 3;
    }
    spent += b_->ColumnsOf(r).size();
  }
  work += spent;
  return bound;
}

// Only for searches by column count, since weights play no part in it. Prunes has already checked
// that a better cover is possible here, so limit_.count exceeds depth and the subtraction cannot
// wrap.
bool Exact::NodeLagrangian(const std::uint64_t* bare, unsigned depth) {
  const unsigned target = limit_.count - depth;  // columns a better cover would add here
  rows_.clear();
  for (unsigned w = 0; w < words_; ++w) {
    for (std::uint64_t m = bare[w]; m != 0; m &= m - 1) rows_.push_back(w * 64 + static_cast<unsigned>(std::countr_zero(m)));
  }
  live_columns_.clear();
  for (Index c = 0; c < b_->Columns(); ++c) {
    if (excluded_[c] != 0) continue;
    const std::uint64_t* bits = Bits(c);
    bool meets = false;
    for (unsigned w = 0; w < words_ && !meets; ++w) meets = (bits[w] & bare[w]) != 0;
    if (meets) live_columns_.push_back(c);
  }
  std::uint64_t per_round = 2 * rows_.size() + 8;
  for (Index c : live_columns_) per_round += 2 * b_->RowsOf(c).size() + 4;
  // The step's factor halves every four rounds; the last round only
  // takes the value.
  bool pruned = false;
  const std::int64_t value = Ascend(*b_, rows_, live_columns_, bare, target, kNodeRounds, {u_, step_, &reduced_},
                                    [&](unsigned round, std::int64_t value) -> std::int64_t {
                                      work_ += per_round;
                                      // A better cover adds at most target - 1 columns. With a
                                      // limit of 10 at depth 4 the target is 6, so a value above 5
                                      // * kScale rules one out.
                                      pruned = value > (std::int64_t{target} - 1) * kScale;
                                      if (pruned || round + 1 == kNodeRounds) return 0;
                                      return std::int64_t{64} >> (round / 4);
                                    });
  if (pruned) {
    Charge();
    return false;
  }
  // The reduced costs are those of the multipliers that gave `value`.
  for (Index c : live_columns_) {
    // With target 6 and a value of 4.7 * kScale, a reduced cost of 0.4 * kScale gives 5.1 and the
    // column goes; one of 0.2 gives 4.9 and it stays. The trail entry lets Node put the column
    // back.
    if (reduced_[c] > 0 && value + reduced_[c] > (std::int64_t{target} - 1) * kScale) {
      Exclude(c);
      trail_.push_back(c);
    }
  }
  Charge();
  return true;
}

// Overlaps between columns are ignored, so a real cover needs at least this many. For 10 bare rows
// and gains 6, 3, 3, 1 the first three are needed, as 6 + 3 is only 9. Gives kNone when all the
// gains together fall short.
unsigned Exact::Capacity(const std::uint64_t* bare) {
  unsigned need = 0;
  for (unsigned w = 0; w < words_; ++w) need += Ones(bare[w]);
  gains_.clear();
  for (Index c = 0; c < b_->Columns(); ++c) {
    if (excluded_[c] != 0) continue;
    const std::uint64_t* bits = Bits(c);
    unsigned gain = 0;
    for (unsigned w = 0; w < words_; ++w) gain += Ones(bits[w] & bare[w]);
    if (gain != 0) gains_.push_back(gain);
  }
  work_ += std::uint64_t{b_->Columns()} * (words_ + 3) + 4 * gains_.size();
  std::sort(gains_.begin(), gains_.end(), std::greater<>());
  unsigned count = 0;
  for (unsigned g : gains_) {
    if (need == 0) break;
    need -= std::min(need, g);
    ++count;
  }
  Charge();
  return need == 0 ? count : kNone;
}

// Lowers live_ for all the column's rows, bare or not, so that Include can reverse it exactly. The
// column must not be excluded already, or its rows would be counted down twice; callers test
// excluded_ first.
void Exact::Exclude(Index c) {
  excluded_[c] = 1;
  for (std::uint16_t r : b_->RowsOf(c)) --live_[r];
  work_ += b_->RowsOf(c).size() + 2;
}

void Exact::Include(Index c) {
  excluded_[c] = 0;
  for (std::uint16_t r : b_->RowsOf(c)) ++live_[r];
  work_ += b_->RowsOf(c).size() + 2;
}

// A failed charge only raises aborted_, which the search tests to unwind in order. Resetting work_
// keeps the same work from being spent twice.
void Exact::Charge() {
  if (!budget_->Spend(work_)) aborted_ = true;
  work_ = 0;
}

void Exact::Node(unsigned depth, unsigned weight) {
  const std::uint64_t* bare = &stack_[std::size_t{depth} * words_];
  bool any = false;
  for (unsigned w = 0; w < words_ && !any; ++w) any = bare[w] != 0;
  if (!any) {
    // Tested again because the last column's weight was not known when the parent was bounded: at
    // equal count, a weight no lower than the limit's is no gain. Storing the new tally as the
    // limit tightens all pruning that follows.
    if (Beats({depth, weight})) {
      best_ = chosen_;
      limit_ = {depth, weight};
      found_ = true;
      // Stopping counts as an end, not as running out.
      if (!by_weight_ && depth <= floor_) reached_ = aborted_ = true;
    }
    return;
  }
  // Whatever lies above this mark was excluded by this node, by its bounds or its branches. It is
  // undone here even when the search is aborting, so the parent sees live_ and excluded_ as they
  // were.
  std::size_t trail = trail_.size();
  Explore(bare, depth, weight);
  while (trail_.size() > trail) {
    Index entry = trail_.back();
    trail_.pop_back();
    Include(entry & ~kBranched);
    // Only entries flagged kBranched were entered in the branching set, so only those leave it;
    // columns ruled out by a bound need just the Include.
    if ((entry & kBranched) != 0) Move(entry & ~kBranched, false, branched_, branched_off_);
  }
  Charge();
}

// candidates_ serves as a stack shared by the nodes on the path: a child pushes above this node's
// range and cuts back to its own start. The vector may move as it grows, so the code below keeps
// indices and not references.
void Exact::Explore(const std::uint64_t* bare, unsigned depth, unsigned weight) {
  unsigned row = 0;
  if (Prunes(bare, depth, weight, row)) return;
  // With symmetries, of the rows with the fewest live columns the one
  // that most of those still at work keep in place: its candidates
  // then fall into fewer orbits.
  const bool symmetric = !b_->symmetries.empty();
  if (symmetric) row = SymmetricRow(bare, row);
  const std::size_t first = Candidates(bare, row);
  // Not where symmetries are at work: their orbits rest on every cover
  // of the live columns being searched.
  if (!symmetric) DropDominated(bare, first);
  // Read after DropDominated, which may have shortened the range.
  const std::size_t last = candidates_.size();
  if (symmetric) Orbits(row, first, last);
  Branch(bare, depth, weight, first, last);
  candidates_.resize(first);
}

bool Exact::Prunes(const std::uint64_t* bare, unsigned depth, unsigned weight, unsigned& row) {
  unsigned bound = Bound(bare, row);
  if (aborted_ || bound == kNone) return true;
  // Even the bound's columns, all of weight 0, would not beat the best.
  if (!Beats({depth + bound, weight})) return true;
  // Wide columns clash with each other everywhere, and few rows are
  // independent: then no fewer columns than those with the largest
  // gains that together reach the bare rows.
  unsigned wide = Capacity(bare);
  if (aborted_ || wide == kNone || !Beats({depth + wide, weight})) return true;
  // Close to pruning: the Lagrangian bound, which may prune or rule
  // columns out.
  if (!by_weight_ && depth + std::max(bound, wide) + kLagrangianGap >= limit_.count) {
    if (!NodeLagrangian(bare, depth) || aborted_) return true;
    // The columns just ruled out changed live_, so the branch row and the kept rows have to be
    // found afresh. The bound may also have grown.
    bound = Bound(bare, row);
    if (aborted_ || bound == kNone || !Beats({depth + bound, weight})) return true;
  }
  // One row more would prune: worth the dearer bound.
  if (!Beats({depth + bound + 1, weight})) {
    bound = ClashBound(bare, row, bound);
    if (bound == kNone || !Beats({depth + bound, weight})) return true;
  }
  // When one column more than the bound would not beat the best either,
  // a better cover has exactly one column for each kept row and no
  // other.
  if (!Beats({depth + bound + 1, weight})) {
    // With a limit of 10, depth 4 and bound 5, a better cover adds exactly five columns, one for
    // each kept row; a column meeting none would be a sixth. This relies on independent_ holding
    // the rows behind `bound`, which ClashBound sees to.
    ExcludeMeetingNoKeptRow();
    bound = Bound(bare, row);
    if (aborted_ || bound == kNone || !Beats({depth + bound, weight})) return true;
  }
  return false;
}

unsigned Exact::ClashBound(const std::uint64_t* bare, unsigned& row, unsigned bound) {
  // Bound overwrites independent_, so the earlier set is saved first and swapped back unless the
  // new one is strictly larger.
  kept_ = independent_;
  unsigned other = Bound(bare, row, true);
  if (aborted_ || other == kNone) return kNone;
  if (other <= bound) independent_.swap(kept_);
  return std::max(bound, other);
}

// Exclude only changes live_ and excluded_, never independent_, so the test stays the same for
// every column in the loop. The caller must run Bound again afterwards, as a bare row may have
// lost its last column.
void Exact::ExcludeMeetingNoKeptRow() {
  std::uint64_t work = 0;
  for (Index c = 0; c < b_->Columns(); ++c) {
    if (excluded_[c] != 0) continue;
    const std::uint64_t* bits = Bits(c);
    bool meets = false;
    for (unsigned w = 0; w < words_ && !meets; ++w) meets = (bits[w] & independent_[w]) != 0;
    work += words_ + 2;
    if (!meets) {
      Exclude(c);
      trail_.push_back(c);
    }
  }
  work_ += work;
}

std::size_t Exact::Candidates(const std::uint64_t* bare, unsigned row) {
  const std::size_t first = candidates_.size();
  for (Index c : b_->ColumnsOf(row)) {
    if (excluded_[c] != 0) continue;
    const std::uint64_t* bits = Bits(c);
    unsigned gain = 0;
    for (unsigned w = 0; w < words_; ++w) gain += Ones(bits[w] & bare[w]);
    candidates_.push_back({c, gain, 0});
    work_ += 2 * words_ + 12;
  }
  // Only the part from `first` is sorted, as the entries before it belong to nodes higher up. The
  // column index as last key makes the order fully determined.
  std::sort(candidates_.begin() + static_cast<std::ptrdiff_t>(first), candidates_.end(),
            [this](const Candidate& x, const Candidate& y) {
              if (x.gain != y.gain) return x.gain > y.gain;
              if (b_->weight[x.column] != b_->weight[y.column]) return b_->weight[x.column] < b_->weight[y.column];
              return x.column < y.column;
            });
  return first;
}

// Comparing with earlier candidates is enough: one that holds all the bare rows of another has at
// least its gain, and on equal gain the lighter comes first. The survivors are packed to the front
// in place, and `kept` never passes `i`.
void Exact::DropDominated(const std::uint64_t* bare, std::size_t first) {
  std::size_t kept = first;
  for (std::size_t i = first; i < candidates_.size(); ++i) {
    Index c = candidates_[i].column;
    const std::uint64_t* bits = Bits(c);
    bool dominated = false;
    for (std::size_t j = first; j < kept && !dominated; ++j) {
      Index d = candidates_[j].column;
      if (by_weight_ && b_->weight[d] > b_->weight[c]) continue;
      const std::uint64_t* other = Bits(d);
      work_ += words_ + 3;
      dominated = true;
      // Only bare rows count: with rows 1, 2 and 3 bare, a column {2, 5} is dominated by {1, 2},
      // since row 5 is covered already.
      for (unsigned w = 0; w < words_ && dominated; ++w) dominated = (bits[w] & bare[w] & ~other[w]) == 0;
    }
    if (dominated) {
      Exclude(c);
      trail_.push_back(c);
    } else {
      candidates_[kept++] = candidates_[i];
    }
  }
  candidates_.resize(kept);
}

// All siblings write their bare rows to the same slot, one level down, which is free again when
// Node returns. `bare` itself is not changed by the recursion.
void Exact::Branch(const std::uint64_t* bare, unsigned depth, unsigned weight, std::size_t first, std::size_t last) {
  const bool symmetric = !b_->symmetries.empty();
  for (std::size_t i = first; i < last && !aborted_; ++i) {
    Index c = candidates_[i].column;
    if (excluded_[c] != 0) continue;  // in the orbit of one searched
    const std::uint64_t* bits = Bits(c);
    std::uint64_t* next = &stack_[std::size_t{depth + 1} * words_];
    for (unsigned w = 0; w < words_; ++w) next[w] = bare[w] & ~bits[w];
    work_ += words_ + 16;
    chosen_.push_back(c);
    // Must come before Node, because the symmetries usable below depend on the chosen set, and be
    // taken back before the column joins the excluded ones.
    Choose(c, true);
    Node(depth + 1, weight + b_->weight[c]);
    Choose(c, false);
    chosen_.pop_back();
    // Later branches leave c out: covers with it are searched already,
    // and so are those with a column of its orbit, their images.
    BranchExclude(c);
    for (std::size_t j = i + 1; j < last && symmetric; ++j) {
      Index d = candidates_[j].column;
      if (candidates_[j].orbit == candidates_[i].orbit && excluded_[d] == 0) BranchExclude(d);
    }
    // The limit may have dropped during the branch just searched: at depth 4 with a new limit of 5
    // columns, a further column can no longer give fewer.
    if (!Beats({depth + 1, weight})) break;
  }
}

// A union-find kept in the candidates' own orbit fields, as indices into candidates_. Joining
// pairs under one symmetry after another also covers their compositions. If a symmetry swaps the
// columns at places 5 and 7, place 7 gets orbit 5, the smaller index.
void Exact::Orbits(unsigned row, std::size_t first, std::size_t last) {
  for (std::size_t i = first; i < last; ++i) {
    candidates_[i].orbit = static_cast<Index>(i);
    slot_[candidates_[i].column] = static_cast<unsigned>(i);
  }
  auto root = [this](Index i) {
    while (candidates_[i].orbit != i) i = candidates_[i].orbit = candidates_[candidates_[i].orbit].orbit;
    return i;
  };
  for (std::size_t g = 0; g < b_->symmetries.size(); ++g) {
    const Symmetry& s = b_->symmetries[g];
    if (chosen_off_[g] != 0 || branched_off_[g] != 0 || s.row[row] != row) continue;
    for (std::size_t i = first; i < last; ++i) {
      unsigned j = slot_[s.column[candidates_[i].column]];
      // The image may have been ruled out by a bound and so be no candidate; there is nothing to
      // join then.
      if (j == kNone) continue;
      Index a = root(static_cast<Index>(i)), z = root(j);
      if (a != z) candidates_[std::max(a, z)].orbit = std::min(a, z);
    }
    work_ += 2 * (last - first);
  }
  for (std::size_t i = first; i < last; ++i) {
    // Points each entry straight at its root, so that Branch can compare orbits directly. Clearing
    // slot_ leaves it all kNone for the next node.
    candidates_[i].orbit = root(static_cast<Index>(i));
    slot_[candidates_[i].column] = kNone;
  }
}

// Looks only at rows that tie with `fewest` on live columns, so the number of branches does not
// grow. Without an active symmetry, or when none keeps a tied row in place, the answer is `fewest`
// itself.
unsigned Exact::SymmetricRow(const std::uint64_t* bare, unsigned fewest) {
  active_.clear();
  for (std::size_t g = 0; g < b_->symmetries.size(); ++g) {
    if (chosen_off_[g] == 0 && branched_off_[g] == 0) active_.push_back(static_cast<Index>(g));
  }
  if (active_.empty()) return fewest;
  unsigned best = fewest, most = 0;
  for (unsigned w = 0; w < words_; ++w) {
    for (std::uint64_t m = bare[w]; m != 0; m &= m - 1) {
      unsigned r = w * 64 + static_cast<unsigned>(std::countr_zero(m));
      if (live_[r] != live_[fewest]) continue;
      unsigned kept = 0;
      for (Index g : active_) kept += b_->symmetries[g].row[r] == r ? 1 : 0;
      if (kept > most) {
        most = kept;
        best = r;
      }
      work_ += active_.size() + 2;
    }
  }
  return best;
}

// For a symmetry swapping columns 2 and 5, `off` goes to 1 when 2 joins and back to 0 when 5 does;
// if 2 then leaves it is 1 again. The count depends only on the set, so members may leave in any
// order.
void Exact::Move(Index c, bool in, std::vector<std::uint8_t>& member, std::vector<unsigned>& off) {
  member[c] = in ? 1 : 0;
  for (std::size_t g = 0; g < b_->symmetries.size(); ++g) {
    Index d = b_->symmetries[g].column[c];
    if (d == c) continue;
    // With d a member, joining mends d's image, else c is one more out.
    bool mends = member[d] != 0;
    if (in == mends) {
      --off[g];
    } else {
      ++off[g];
    }
  }
  work_ += 2 * b_->symmetries.size();
}

// The flag uses the top bit of the index, so column numbers must stay below 1 << 31. It tells Node
// to reverse the Move as well as the Exclude.
void Exact::BranchExclude(Index c) {
  Exclude(c);
  Move(c, true, branched_, branched_off_);
  trail_.push_back(c | kBranched);
}

}  // namespace cover::search
