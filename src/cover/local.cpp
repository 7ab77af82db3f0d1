// The greedy cover, the neighbourhood search and the row-weighting
// search of one block (see local.h).
#include "local.h"

#include <algorithm>
#include <cassert>

namespace cover::search {

// gain[c] counts the bare rows that column c would cover. It starts at the column's full row
// count, which is right only while nothing is chosen, so the solution must be empty on entry.
void Solution::Greedy(Budget& budget) {
  std::vector<unsigned> gain(b_.Columns());
  for (Index c = 0; c < b_.Columns(); ++c) gain[c] = static_cast<unsigned>(b_.RowsOf(c).size());
  std::vector<unsigned> order(b_.rows);
  for (unsigned r = 0; r < b_.rows; ++r) order[r] = r;
  // The rows with the fewest choices settle first; the stable sort keeps equal rows in index
  // order, so a run is repeatable.
  std::stable_sort(order.begin(), order.end(),
                   [this](unsigned x, unsigned y) { return b_.ColumnsOf(x).size() < b_.ColumnsOf(y).size(); });
  std::uint64_t work = 4 * b_.col_row.size();
  for (unsigned r : order) {
    if (covers_[r] != 0) continue;
    Index pick = 0;
    bool have = false;
    for (Index c : b_.ColumnsOf(r)) {
      if (!have || gain[c] > gain[pick] || (gain[c] == gain[pick] && b_.weight[c] < b_.weight[pick])) {
        pick = c;
        have = true;
      }
    }
    // This must come before Add, which raises covers_: a zero count here is what tells that a row
    // is newly covered. Such a row no longer counts towards the gain of any column that holds it.
    for (std::uint16_t x : b_.RowsOf(pick)) {
      if (covers_[x] == 0) {
        for (Index c : b_.ColumnsOf(x)) --gain[c];
        work += 2 * b_.ColumnsOf(x).size();
      }
    }
    Add(pick);
  }
  DropRedundant();
  budget.Spend(work);
}

// Walks a sorted copy because Remove reorders list_. The counts are read afresh for each column,
// so of two columns that only back each other up, the first goes and the second is then needed and
// stays.
void Solution::DropRedundant() {
  std::vector<Index> taken = Columns();
  std::stable_sort(taken.begin(), taken.end(), [this](Index x, Index y) { return b_.weight[x] > b_.weight[y]; });
  for (Index c : taken) {
    bool needed = false;
    for (std::uint16_t r : b_.RowsOf(c)) needed = needed || covers_[r] == 1;
    if (!needed) Remove(c);
  }
}

// Sorted, since the order of list_ depends on past removals.
std::vector<Index> Solution::Columns() const {
  std::vector<Index> out = list_;
  std::sort(out.begin(), out.end());
  return out;
}

void Solution::Replace(const std::vector<Index>& columns) {
  while (!list_.empty()) Remove(list_.back());
  for (Index c : columns) Add(c);
}

// Each round borrows the counts: it lowers covers_ for the taken columns, lets BuildBare read
// which rows fall to zero, then restores them. The solution itself changes only when the exact
// search finds something better, so it stays a cover at every return.
void Solution::Improve(Budget& budget, std::uint64_t rounds, std::uint64_t patience, Random& random) {
  std::uint64_t idle = 0;
  for (std::uint64_t round = 0; round < rounds && idle < patience && list_.size() > 1; ++round, ++idle) {
    std::uint64_t work = 0;
    // Neighbourhood sizes cycle through 3 to 8: round 0 takes up to 3 columns, round 5 up to 8,
    // round 6 again 3.
    unsigned take = 3 + static_cast<unsigned>(round % 6);
    Neighbours(list_[random.Below(static_cast<unsigned>(list_.size()))], take, work);
    Tally before{static_cast<unsigned>(taken_.size()), 0};
    for (Index c : taken_) {
      before.weight += b_.weight[c];
      // Only covers_ is lowered; owners_, list_ and tally_ still describe the whole cover, so the
      // loop after BuildBare must undo exactly this.
      for (std::uint16_t r : b_.RowsOf(c)) --covers_[r];
      work += 2 * b_.RowsOf(c).size();
    }
    BuildBare(work);
    for (Index c : taken_) {
      for (std::uint16_t r : b_.RowsOf(c)) ++covers_[r];
    }
    work += exact_.Load(sub_);
    if (!budget.Spend(work)) return;
    {
      // One round may use at most kRoundUnits, or what is left if that is less, so a hard
      // neighbourhood cannot eat the whole budget.
      Share local(budget, Budget(std::min<std::uint64_t>(budget.Left(), kRoundUnits)));
      exact_.Run(*local, before, true);
    }
    if (exact_.Found()) {
      // All taken columns leave before any come in, because the new cover may reuse some of them
      // and Add requires a column not yet chosen. The other candidates are not chosen either: a
      // chosen column left in place would have kept its rows from being bare.
      for (Index c : taken_) Remove(c);
      for (Index c : exact_.Best()) Add(sub_.global[c]);
      // A gain in weight alone does not reset the patience; only a lower column count does.
      if (exact_.BestTally().count < before.count) idle = 0;
    }
  }
}

// taken_ is both the queue and the result. Raising stamp_ voids all earlier marks without clearing
// the arrays. The search may end with fewer than `take` columns when no more are close.
void Solution::Neighbours(Index seed, unsigned take, std::uint64_t& work) {
  ++stamp_;
  taken_.assign(1, seed);
  mark_col_[seed] = stamp_;
  // Indexing is needed here, as push_back may move the array while it is being walked.
  for (std::size_t i = 0; i < taken_.size(); ++i) {
    for (std::uint16_t r : b_.RowsOf(taken_[i])) {
      for (Index p : b_.ColumnsOf(r)) {
        for (std::uint16_t r2 : b_.RowsOf(p)) {
          work += 2;
          if (mark_row_[r2] == stamp_) continue;
          mark_row_[r2] = stamp_;
          if (covers_[r2] != 1) continue;
          // With one covering column the sum is that column's index: columns 4 and 9 on a row give
          // 13, and once 9 leaves, 4 remains.
          Index q = owners_[r2];
          if (mark_col_[q] == stamp_) continue;
          mark_col_[q] = stamp_;
          taken_.push_back(q);
          if (taken_.size() >= take) return;
        }
      }
    }
  }
}

// Expects covers_ already lowered for the columns in taken_. A new stamp is needed, since the
// marks of Neighbours would otherwise hide rows and columns. Each bare row was held by a taken
// column, which thus becomes a candidate, so the sub-block can always be covered.
void Solution::BuildBare(std::uint64_t& work) {
  ++stamp_;
  bare_.clear();
  for (Index c : taken_) {
    for (std::uint16_t r : b_.RowsOf(c)) {
      if (covers_[r] == 0 && mark_row_[r] != stamp_) {
        mark_row_[r] = stamp_;
        bare_.push_back(r);
      }
    }
  }
  std::sort(bare_.begin(), bare_.end());
  candidates_.clear();
  for (unsigned i = 0; i < bare_.size(); ++i) {
    // Bare rows are renumbered from 0: rows 2, 5 and 9 become 0, 1 and 2. Entries of local_ for
    // rows without the current stamp are stale and must not be read.
    local_[bare_[i]] = static_cast<std::uint16_t>(i);
    work += 2 * b_.ColumnsOf(bare_[i]).size() + 4;
    for (Index p : b_.ColumnsOf(bare_[i])) {
      if (mark_col_[p] != stamp_) {
        mark_col_[p] = stamp_;
        candidates_.push_back(p);
      }
    }
  }
  std::sort(candidates_.begin(), candidates_.end());
  sub_.rows = static_cast<unsigned>(bare_.size());
  sub_.col_start.assign(1, 0);
  sub_.col_row.clear();
  sub_.weight.clear();
  sub_.global.clear();
  for (Index p : candidates_) {
    for (std::uint16_t r : b_.RowsOf(p)) {
      if (mark_row_[r] == stamp_) sub_.col_row.push_back(local_[r]);
    }
    work += 2 * b_.RowsOf(p).size() + 8;
    // Column i of the sub-block has its rows from col_start[i] up to col_start[i + 1], hence the
    // leading 0 set above. global leads back to the block's own column index.
    sub_.col_start.push_back(static_cast<Index>(sub_.col_row.size()));
    sub_.weight.push_back(b_.weight[p]);
    sub_.global.push_back(p);
  }
  sub_.Transpose();
  work += 4 * sub_.col_row.size() + 2 * sub_.rows;
}

void Solution::Add(Index c) {
  assert(in_[c] == 0);
  in_[c] = 1;
  at_[c] = static_cast<Index>(list_.size());
  list_.push_back(c);
  for (std::uint16_t r : b_.RowsOf(c)) {
    ++covers_[r];
    owners_[r] += c;
  }
  tally_.count++;
  tally_.weight += b_.weight[c];
}

void Solution::Remove(Index c) {
  assert(in_[c] != 0);
  in_[c] = 0;
  // The last column fills the gap, so removal takes constant time but does not keep the order.
  // When c is itself last, the moves change nothing.
  Index moved = list_.back();
  list_[at_[c]] = moved;
  at_[moved] = at_[c];
  list_.pop_back();
  for (std::uint16_t r : b_.RowsOf(c)) {
    --covers_[r];
    owners_[r] -= c;
  }
  tally_.count--;
  tally_.weight -= b_.weight[c];
}

// Add and Remove keep score_, heap_ and bare_ in step with the chosen set. The inner loop strips
// columns while every row is covered; after that each step swaps one column for another, so the
// count holds until a full cover turns up again.
std::vector<Index> Weighting::Run(const std::vector<Index>& start, Budget& budget, std::uint64_t steps, unsigned floor, Random& random) {
  for (Index c : start) Add(c, 0);
  std::vector<Index> best = start;
  Tally best_tally = tally_;
  Index tabu = ~Index{0};
  for (std::uint64_t step = 1; step <= steps && best_tally.count > floor; ++step) {
    while (bare_.empty()) {
      if (tally_ < best_tally) {
        best = heap_;
        best_tally = tally_;
      }
      // Stopping at one column keeps the heap from running empty, as its top is read below.
      if (heap_.size() <= 1 || best_tally.count <= floor) return Sorted(best);
      Remove(heap_[0], step);
    }
    // The chosen column whose loss weighs least, other than the one
    // just taken: the top of the heap or one of its two children.
    Index out = heap_[0];
    if (out == tabu) {
      out = ~Index{0};
      // In a binary heap the runner-up is a child of the top, so looking at places 1 and 2 is
      // enough.
      for (std::size_t i = 1; i <= 2 && i < heap_.size(); ++i) {
        if (out == ~Index{0} || Better(heap_[i], out)) out = heap_[i];
      }
      if (out == ~Index{0}) break;
    }
    Remove(out, step);
    can_add_[out] = 0;
    Touch(out);
    unsigned r = bare_[random.Below(static_cast<unsigned>(bare_.size()))];
    Index in = ~Index{0};
    for (Index c : b_.ColumnsOf(r)) {
      if (can_add_[c] == 0) continue;
      if (in == ~Index{0} || score_[c] > score_[in] || (score_[c] == score_[in] && Before(c, in))) in = c;
    }
    if (in == ~Index{0}) in = out;  // every column of the row waits: take back the one that left
    Add(in, step);
    tabu = in;
    Touch(in);
    // The scores of columns holding a bare row rise with its weight. None of these columns is
    // chosen, so the heap order is not disturbed.
    for (unsigned x : bare_) {
      ++weight_[x];
      for (Index c : b_.ColumnsOf(x)) ++score_[c];
      work_ += b_.ColumnsOf(x).size() + 2;
    }
    if (!budget.Spend(work_ + 32)) break;
    work_ = 0;
  }
  // The cover in hand may be the best too.
  if (bare_.empty() && tally_ < best_tally) best = heap_;
  return Sorted(best);
}

std::vector<Index> Weighting::Sorted(std::vector<Index> v) {
  std::sort(v.begin(), v.end());
  return v;
}

bool Weighting::Before(Index x, Index y) const {
  if (b_.weight[x] != b_.weight[y]) return b_.weight[x] < b_.weight[y];
  if (time_[x] != time_[y]) return time_[x] < time_[y];
  return x < y;
}

// Scores of chosen columns are zero or negative, so the higher one is the smaller loss: -1 goes
// before -5. The final comparison by index makes the order strict.
bool Weighting::Better(Index x, Index y) const {
  if (score_[x] != score_[y]) return score_[x] > score_[y];
  if (b_.weight[x] != b_.weight[y]) return b_.weight[x] > b_.weight[y];
  if (time_[x] != time_[y]) return time_[x] < time_[y];
  return x < y;
}

// c is held aside while worse parents move down into the gap, and at_ follows each move.
void Weighting::SiftUp(std::size_t i) {
  Index c = heap_[i];
  while (i > 0) {
    std::size_t parent = (i - 1) / 2;
    if (!Better(c, heap_[parent])) break;
    heap_[i] = heap_[parent];
    at_[heap_[i]] = static_cast<Index>(i);
    i = parent;
    ++work_;
  }
  heap_[i] = c;
  at_[c] = static_cast<Index>(i);
}

void Weighting::SiftDown(std::size_t i) {
  Index c = heap_[i];
  for (;;) {
    std::size_t child = 2 * i + 1;
    if (child >= heap_.size()) break;
    if (child + 1 < heap_.size() && Better(heap_[child + 1], heap_[child])) ++child;
    if (!Better(heap_[child], c)) break;
    heap_[i] = heap_[child];
    at_[heap_[i]] = static_cast<Index>(i);
    i = child;
    ++work_;
  }
  heap_[i] = c;
  at_[c] = static_cast<Index>(i);
}

// At most one of the two moves c; the second call reads at_[c] again because the first may have
// changed it.
void Weighting::Reposition(Index c) {
  SiftUp(at_[c]);
  SiftDown(at_[c]);
}

void Weighting::Touch(Index c) {
  for (std::uint16_t r : b_.RowsOf(c)) {
    for (Index d : b_.ColumnsOf(r)) can_add_[d] = 1;
    work_ += b_.ColumnsOf(r).size() + 1;
  }
}

// A row covered for the first time loses its weight from the other columns' scores. At the second
// cover, its former sole owner stops being needed there: with weight 3 and a score of -3, that
// owner rises to 0.
void Weighting::Add(Index c, std::uint64_t step) {
  in_[c] = 1;
  time_[c] = step;
  tally_.count++;
  tally_.weight += b_.weight[c];
  for (std::uint16_t r : b_.RowsOf(c)) {
    if (covers_[r] == 0) {
      for (Index d : b_.ColumnsOf(r)) {
        if (d != c) score_[d] -= weight_[r];
      }
      work_ += b_.ColumnsOf(r).size();
      DropBare(r);
    } else if (covers_[r] == 1) {
      score_[owner_[r]] += weight_[r];
      Reposition(owner_[r]);
    }
    ++covers_[r];
    owner_[r] += c;
    work_ += 2;
  }
  // c's score was left alone in the loop, so it still holds the weight of the rows that were bare,
  // which c alone now covers. Its sign must flip before c enters the heap.
  score_[c] = -score_[c];
  heap_.push_back(c);
  SiftUp(heap_.size() - 1);
}

// Mirrors Add: a row left bare gives its weight to the other columns' scores, and a row left with
// one column charges it to that owner.
void Weighting::Remove(Index c, std::uint64_t step) {
  in_[c] = 0;
  time_[c] = step;
  tally_.count--;
  tally_.weight -= b_.weight[c];
  // Out of the heap first: the scores of the others change below.
  std::size_t i = at_[c];
  Index last = heap_.back();
  heap_.pop_back();
  if (last != c) {
    heap_[i] = last;
    at_[last] = static_cast<Index>(i);
    Reposition(last);
  }
  for (std::uint16_t r : b_.RowsOf(c)) {
    --covers_[r];
    owner_[r] -= c;
    if (covers_[r] == 0) {
      for (Index d : b_.ColumnsOf(r)) {
        if (d != c) score_[d] += weight_[r];
      }
      work_ += b_.ColumnsOf(r).size();
      bare_at_[r] = static_cast<Index>(bare_.size());
      bare_.push_back(r);
    } else if (covers_[r] == 1) {
      score_[owner_[r]] -= weight_[r];
      Reposition(owner_[r]);
    }
    work_ += 2;
  }
  score_[c] = -score_[c];
}

// Swaps the last bare row into r's place, so bare_at_[r] must be valid, that is, r must be in
// bare_.
void Weighting::DropBare(unsigned r) {
  unsigned moved = bare_.back();
  bare_[bare_at_[r]] = moved;
  bare_at_[moved] = bare_at_[r];
  bare_.pop_back();
}

}  // namespace cover::search
