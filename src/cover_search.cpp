// Unate covering: reduction to a cyclic core, then per block of the core
// a greedy cover, a large-neighbourhood search and branch and bound.
//
// Method. (1) The whole matrix is reduced: a row that lies in one live
// column only takes that column; a row whose live columns include all of
// another row's goes (covering the other covers it); a column whose live
// rows lie inside another column of no greater weight goes. This repeats
// until nothing changes; what is left is the cyclic core. (2) The core
// falls into blocks that share no column, each solved alone. (3) A block
// gets a greedy cover (rows with the fewest columns first, each taking
// its column that covers the most rows still bare), which the
// neighbourhood search improves: it takes out a few chosen columns that
// lie close together and covers the rows left bare again, exactly, with
// fewer columns or less weight if it can. A lower bound comes from rows
// no two of which share a column (an independent set). Where the bound
// falls short, branch and bound searches the block: it branches on the
// row with the fewest live columns, taking each of them in turn and
// excluding the ones already tried, and prunes with the same bound.
//
// Layout. The matrix arrives as columns of ascending rows; the reduction
// keeps the transpose beside it and live counts of both. A block is
// renumbered from 0 and holds both directions; the exact search holds
// each column as a bit set over the block's rows, 64 rows to a word, and
// the bare rows of each depth as one more bit set.
#include "cover_search.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstddef>
#include <utility>

namespace cover::search {
namespace {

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

// Columns and rows in both directions, renumbered from 0.
struct Block {
  unsigned rows = 0;
  std::vector<Index> col_start{0};
  std::vector<std::uint16_t> col_row;  // ascending within a column
  std::vector<Index> row_start;
  std::vector<Index> row_col;          // ascending within a row
  std::vector<std::uint8_t> weight;
  std::vector<Index> global;           // the column's index in the matrix

  unsigned Columns() const { return static_cast<unsigned>(weight.size()); }
  Span<std::uint16_t> RowsOf(Index c) const { return {col_row.data() + col_start[c], col_row.data() + col_start[c + 1]}; }
  Span<Index> ColumnsOf(unsigned r) const { return {row_col.data() + row_start[r], row_col.data() + row_start[r + 1]}; }

  // Fills the rows' side from the columns' side.
  void Transpose() {
    row_start.assign(rows + 1, 0);
    for (std::uint16_t r : col_row) ++row_start[r + 1];
    for (unsigned r = 0; r < rows; ++r) row_start[r + 1] += row_start[r];
    row_col.assign(col_row.size(), 0);
    std::vector<Index> fill(row_start.begin(), row_start.end() - 1);
    for (Index c = 0; c < Columns(); ++c) {
      for (std::uint16_t r : RowsOf(c)) row_col[fill[r]++] = c;
    }
  }
};

// splitmix64: the neighbourhood search's choices, the same on any machine.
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

// ---------------------------------------------------------------------
// Branch and bound over one block held as bit sets.

class Exact {
 public:
  explicit Exact(const Block& b)
      : b_(b), words_((b.rows + 63) / 64), bits_(std::size_t{b.Columns()} * words_, 0), live_(b.rows, 0),
        excluded_(b.Columns(), 0), blocked_(words_, 0), independent_(words_, 0) {
    for (Index c = 0; c < b.Columns(); ++c) {
      for (std::uint16_t r : b.RowsOf(c)) bits_[c * words_ + r / 64] |= std::uint64_t{1} << (r % 64);
    }
    for (unsigned r = 0; r < b.rows; ++r) live_[r] = static_cast<Index>(b.ColumnsOf(r).size());
  }

  // Words the bit sets take, to decide whether a block may be held so.
  static std::size_t Footprint(const Block& b) { return std::size_t{b.Columns()} * ((b.rows + 63) / 64); }

  // Searches for a cover better than `limit`: with fewer columns, or
  // with as many and less weight when by_weight. True when the search
  // ran to its end, so that Found() says whether one exists.
  bool Run(Budget& budget, Tally limit, bool by_weight) {
    budget_ = &budget;
    limit_ = limit;
    by_weight_ = by_weight;
    found_ = false;
    aborted_ = false;
    if (limit.count == 0) return true;
    stack_.assign(std::size_t{limit.count + 1} * words_, 0);
    for (unsigned r = 0; r < b_.rows; ++r) stack_[r / 64] |= std::uint64_t{1} << (r % 64);
    chosen_.clear();
    Node(0, 0);
    return !aborted_;
  }

  bool Found() const { return found_; }
  const std::vector<Index>& Best() const { return best_; }
  Tally BestTally() const { return limit_; }

  // The independent-set bound of the whole block, and the cost of one.
  unsigned RootBound(Budget& budget) {
    budget_ = &budget;
    stack_.assign(words_, 0);
    for (unsigned r = 0; r < b_.rows; ++r) stack_[r / 64] |= std::uint64_t{1} << (r % 64);
    unsigned row = 0;
    return Bound(&stack_[0], row);
  }

 private:
  static constexpr unsigned kNone = ~0u;

  const std::uint64_t* Bits(Index c) const { return &bits_[std::size_t{c} * words_]; }

  // Rows of `bare` taken in order of fewest live columns, each kept when
  // no column joins it to a row kept before: no column covers two kept
  // rows, so a cover needs a column apiece. Also gives the row with the
  // fewest live columns to branch on; kNone when a bare row has none.
  unsigned Bound(const std::uint64_t* bare, unsigned& branch_row) {
    constexpr unsigned kBuckets = 16;
    order_.clear();
    unsigned counts[kBuckets + 1] = {};
    unsigned fewest = kNone;
    branch_row = 0;
    for (unsigned w = 0; w < words_; ++w) {
      for (std::uint64_t m = bare[w]; m != 0; m &= m - 1) {
        unsigned r = w * 64 + static_cast<unsigned>(std::countr_zero(m));
        unsigned d = live_[r];
        if (d == 0) return kNone;
        if (d < fewest) {
          fewest = d;
          branch_row = r;
        }
        ++counts[std::min(d, kBuckets)];
        order_.push_back(r);
      }
    }
    // Counting sort by live columns, the many wide rows in one bucket.
    unsigned at[kBuckets + 1];
    unsigned sum = 0;
    for (unsigned d = 0; d <= kBuckets; ++d) {
      at[d] = sum;
      sum += counts[d];
    }
    sorted_.resize(order_.size());
    for (unsigned r : order_) sorted_[at[std::min(live_[r], kBuckets)]++] = r;
    std::fill(blocked_.begin(), blocked_.end(), 0);
    std::fill(independent_.begin(), independent_.end(), 0);
    unsigned bound = 0;
    std::uint64_t work = order_.size();
    for (unsigned r : sorted_) {
      if ((blocked_[r / 64] >> (r % 64) & 1u) != 0) continue;
      ++bound;
      independent_[r / 64] |= std::uint64_t{1} << (r % 64);
      for (Index c : b_.ColumnsOf(r)) {
        if (excluded_[c] != 0) continue;
        const std::uint64_t* bits = Bits(c);
        for (unsigned w = 0; w < words_; ++w) blocked_[w] |= bits[w];
        work += words_;
      }
    }
    if (!budget_->Spend(work)) aborted_ = true;
    return bound;
  }

  void Exclude(Index c) {
    excluded_[c] = 1;
    for (std::uint16_t r : b_.RowsOf(c)) --live_[r];
  }
  void Include(Index c) {
    excluded_[c] = 0;
    for (std::uint16_t r : b_.RowsOf(c)) ++live_[r];
  }

  // Better than the best so far: the limit is that best.
  bool Beats(Tally t) const { return t.count < limit_.count || (by_weight_ && t.count == limit_.count && t.weight < limit_.weight); }

  void Node(unsigned depth, unsigned weight) {
    const std::uint64_t* bare = &stack_[std::size_t{depth} * words_];
    bool any = false;
    for (unsigned w = 0; w < words_ && !any; ++w) any = bare[w] != 0;
    if (!any) {
      if (Beats({depth, weight})) {
        best_ = chosen_;
        limit_ = {depth, weight};
        found_ = true;
      }
      return;
    }
    std::size_t trail = trail_.size();
    Explore(bare, depth, weight);
    while (trail_.size() > trail) {
      Include(trail_.back());
      trail_.pop_back();
    }
  }

  void Explore(const std::uint64_t* bare, unsigned depth, unsigned weight) {
    unsigned row = 0;
    unsigned bound = Bound(bare, row);
    if (aborted_ || bound == kNone) return;
    // Even the bound's columns, all of weight 0, would not beat the best.
    if (!Beats({depth + bound, weight})) return;
    // When one column more than the bound would not beat the best either,
    // a better cover has exactly one column for each kept row and no
    // other: the columns that meet no kept row are out.
    if (!Beats({depth + bound + 1, weight})) {
      std::uint64_t work = 0;
      for (Index c = 0; c < b_.Columns(); ++c) {
        if (excluded_[c] != 0) continue;
        const std::uint64_t* bits = Bits(c);
        bool meets = false;
        for (unsigned w = 0; w < words_ && !meets; ++w) meets = (bits[w] & independent_[w]) != 0;
        work += words_;
        if (!meets) {
          Exclude(c);
          trail_.push_back(c);
        }
      }
      if (!budget_->Spend(work)) aborted_ = true;
      bound = Bound(bare, row);
      if (aborted_ || bound == kNone || !Beats({depth + bound, weight})) return;
    }

    // The row's live columns, those covering the most bare rows first.
    std::size_t first = candidates_.size();
    for (Index c : b_.ColumnsOf(row)) {
      if (excluded_[c] != 0) continue;
      const std::uint64_t* bits = Bits(c);
      unsigned gain = 0;
      for (unsigned w = 0; w < words_; ++w) gain += static_cast<unsigned>(std::popcount(bits[w] & bare[w]));
      candidates_.push_back({c, gain});
    }
    std::sort(candidates_.begin() + static_cast<std::ptrdiff_t>(first), candidates_.end(),
              [this](const Candidate& x, const Candidate& y) {
                if (x.gain != y.gain) return x.gain > y.gain;
                if (b_.weight[x.column] != b_.weight[y.column]) return b_.weight[x.column] < b_.weight[y.column];
                return x.column < y.column;
              });
    // A candidate whose bare rows an earlier one holds too, at no more
    // weight, is left out: a cover with it stays as good with the other.
    std::size_t kept = first;
    for (std::size_t i = first; i < candidates_.size(); ++i) {
      Index c = candidates_[i].column;
      const std::uint64_t* bits = Bits(c);
      bool dominated = false;
      for (std::size_t j = first; j < kept && !dominated; ++j) {
        Index d = candidates_[j].column;
        if (by_weight_ && b_.weight[d] > b_.weight[c]) continue;
        const std::uint64_t* other = Bits(d);
        dominated = true;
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
    std::size_t last = candidates_.size();
    for (std::size_t i = first; i < last && !aborted_; ++i) {
      Index c = candidates_[i].column;
      const std::uint64_t* bits = Bits(c);
      std::uint64_t* next = &stack_[std::size_t{depth + 1} * words_];
      for (unsigned w = 0; w < words_; ++w) next[w] = bare[w] & ~bits[w];
      chosen_.push_back(c);
      Node(depth + 1, weight + b_.weight[c]);
      chosen_.pop_back();
      // Later branches leave c out: covers with it are searched already.
      Exclude(c);
      trail_.push_back(c);
      if (!Beats({depth + 1, weight})) break;
    }
    candidates_.resize(first);
  }

  struct Candidate {
    Index column;
    unsigned gain;
  };

  const Block& b_;
  unsigned words_;
  std::vector<std::uint64_t> bits_;
  std::vector<Index> live_;           // a row's columns not excluded
  std::vector<std::uint8_t> excluded_;
  std::vector<std::uint64_t> blocked_;
  std::vector<std::uint64_t> independent_;  // the rows the last bound kept
  std::vector<Index> trail_;                // columns excluded by the nodes on the path
  std::vector<std::uint64_t> stack_;  // the bare rows at each depth
  std::vector<unsigned> order_, sorted_;
  std::vector<Candidate> candidates_;
  std::vector<Index> chosen_, best_;
  Budget* budget_ = nullptr;
  Tally limit_;
  bool by_weight_ = false;
  bool found_ = false;
  bool aborted_ = false;
};

// ---------------------------------------------------------------------
// A cover of one block held as counts per row, improved in place.

class Solution {
 public:
  explicit Solution(const Block& b) : b_(b), in_(b.Columns(), 0), covers_(b.rows, 0) {}

  // Rows with the fewest columns first; each bare one takes its column
  // that covers the most bare rows, the lighter on a tie. Then columns
  // that turned redundant go, the heaviest first.
  void Greedy() {
    std::vector<unsigned> gain(b_.Columns());
    for (Index c = 0; c < b_.Columns(); ++c) gain[c] = static_cast<unsigned>(b_.RowsOf(c).size());
    std::vector<unsigned> order(b_.rows);
    for (unsigned r = 0; r < b_.rows; ++r) order[r] = r;
    std::stable_sort(order.begin(), order.end(),
                     [this](unsigned x, unsigned y) { return b_.ColumnsOf(x).size() < b_.ColumnsOf(y).size(); });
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
      for (std::uint16_t x : b_.RowsOf(pick)) {
        if (covers_[x]++ == 0) {
          for (Index c : b_.ColumnsOf(x)) --gain[c];
        }
      }
      in_[pick] = 1;
      tally_.count++;
      tally_.weight += b_.weight[pick];
    }
    DropRedundant();
  }

  void DropRedundant() {
    std::vector<Index> taken = Columns();
    std::stable_sort(taken.begin(), taken.end(), [this](Index x, Index y) { return b_.weight[x] > b_.weight[y]; });
    for (Index c : taken) {
      bool needed = false;
      for (std::uint16_t r : b_.RowsOf(c)) needed = needed || covers_[r] == 1;
      if (!needed) Remove(c);
    }
  }

  std::vector<Index> Columns() const {
    std::vector<Index> out;
    for (Index c = 0; c < b_.Columns(); ++c) {
      if (in_[c] != 0) out.push_back(c);
    }
    return out;
  }
  Tally Size() const { return tally_; }

  void Replace(const std::vector<Index>& columns) {
    for (Index c = 0; c < b_.Columns(); ++c) {
      if (in_[c] != 0) Remove(c);
    }
    for (Index c : columns) Add(c);
  }

  // The neighbourhood search: `rounds` times, take out up to `take`
  // chosen columns close to a random one and cover the rows left bare
  // again exactly, keeping the result when it is better.
  void Improve(Budget& budget, unsigned rounds, Random& random) {
    std::vector<Index> taken;
    std::vector<Index> mark_col(b_.Columns(), 0);
    std::vector<Index> mark_row(b_.rows, 0);
    std::vector<std::uint16_t> local(b_.rows, 0);
    Index stamp = 0;
    std::vector<unsigned> bare;
    std::vector<Index> candidates;
    for (unsigned round = 0; round < rounds && !budget.Exhausted(); ++round) {
      std::vector<Index> chosen = Columns();
      if (chosen.size() <= 1) return;
      unsigned take = 3 + round % 6;
      ++stamp;
      // Breadth first from a random chosen column: a chosen column is
      // close when a column of the block meets both it and one already
      // taken.
      taken.assign(1, chosen[random.Below(static_cast<unsigned>(chosen.size()))]);
      mark_col[taken[0]] = stamp;
      std::uint64_t work = 0;
      for (std::size_t i = 0; i < taken.size() && taken.size() < take; ++i) {
        for (std::uint16_t r : b_.RowsOf(taken[i])) {
          for (Index p : b_.ColumnsOf(r)) {
            for (std::uint16_t r2 : b_.RowsOf(p)) {
              if (mark_row[r2] == stamp) continue;
              mark_row[r2] = stamp;
              for (Index q : b_.ColumnsOf(r2)) {
                ++work;
                if (in_[q] == 0 || mark_col[q] == stamp || taken.size() >= take) continue;
                mark_col[q] = stamp;
                taken.push_back(q);
              }
            }
          }
        }
      }
      Tally before{static_cast<unsigned>(taken.size()), 0};
      for (Index c : taken) before.weight += b_.weight[c];
      // The rows that only the taken columns cover.
      ++stamp;
      for (Index c : taken) {
        for (std::uint16_t r : b_.RowsOf(c)) --covers_[r];
      }
      bare.clear();
      for (Index c : taken) {
        for (std::uint16_t r : b_.RowsOf(c)) {
          if (covers_[r] == 0 && mark_row[r] != stamp) {
            mark_row[r] = stamp;
            bare.push_back(r);
          }
        }
      }
      std::sort(bare.begin(), bare.end());
      Block sub;
      sub.rows = static_cast<unsigned>(bare.size());
      candidates.clear();
      for (unsigned i = 0; i < bare.size(); ++i) {
        local[bare[i]] = static_cast<std::uint16_t>(i);
        for (Index p : b_.ColumnsOf(bare[i])) {
          if (mark_col[p] != stamp) {
            mark_col[p] = stamp;
            candidates.push_back(p);
          }
        }
      }
      std::sort(candidates.begin(), candidates.end());
      for (Index p : candidates) {
        for (std::uint16_t r : b_.RowsOf(p)) {
          ++work;
          if (mark_row[r] == stamp) sub.col_row.push_back(local[r]);
        }
        sub.col_start.push_back(static_cast<Index>(sub.col_row.size()));
        sub.weight.push_back(b_.weight[p]);
        sub.global.push_back(p);
      }
      sub.Transpose();
      if (!budget.Spend(work)) {
        for (Index c : taken) {
          for (std::uint16_t r : b_.RowsOf(c)) ++covers_[r];
        }
        return;
      }
      Exact exact(sub);
      Budget local_budget(std::min<std::uint64_t>(budget.Left(), 20000));
      std::uint64_t had = local_budget.Left();
      exact.Run(local_budget, before, true);
      budget.Spend(had - local_budget.Left());
      for (Index c : taken) {
        for (std::uint16_t r : b_.RowsOf(c)) ++covers_[r];
      }
      if (exact.Found()) {
        for (Index c : taken) Remove(c);
        for (Index c : exact.Best()) Add(sub.global[c]);
      }
    }
  }

 private:
  void Add(Index c) {
    assert(in_[c] == 0);
    in_[c] = 1;
    for (std::uint16_t r : b_.RowsOf(c)) ++covers_[r];
    tally_.count++;
    tally_.weight += b_.weight[c];
  }
  void Remove(Index c) {
    assert(in_[c] != 0);
    in_[c] = 0;
    for (std::uint16_t r : b_.RowsOf(c)) --covers_[r];
    tally_.count--;
    tally_.weight -= b_.weight[c];
  }

  const Block& b_;
  std::vector<std::uint8_t> in_;
  std::vector<std::uint16_t> covers_;  // chosen columns holding each row
  Tally tally_;
};

// ---------------------------------------------------------------------
// Reduction of the whole matrix to its cyclic core.

class Reduction {
 public:
  explicit Reduction(const Matrix& m)
      : m_(m), row_live_(m.rows, 1), col_live_(m.Columns(), 1), row_deg_(m.rows, 0), col_deg_(m.Columns(), 0) {
    row_start_.assign(m.rows + 1, 0);
    for (std::uint16_t r : m.row) ++row_start_[r + 1];
    for (unsigned r = 0; r < m.rows; ++r) row_start_[r + 1] += row_start_[r];
    row_col_.assign(m.row.size(), 0);
    std::vector<Index> fill(row_start_.begin(), row_start_.end() - 1);
    for (Index c = 0; c < m.Columns(); ++c) {
      for (Index i = m.start[c]; i < m.start[c + 1]; ++i) row_col_[fill[m.row[i]]++] = c;
      col_deg_[c] = m.start[c + 1] - m.start[c];
    }
    row_sig_.assign(m.rows, 0);
    col_sig_.assign(m.Columns(), 0);
    for (unsigned r = 0; r < m.rows; ++r) {
      row_deg_[r] = row_start_[r + 1] - row_start_[r];
      for (Index c : Cols(r)) row_sig_[r] |= Sig(c);
    }
    for (Index c = 0; c < m.Columns(); ++c) {
      for (std::uint16_t r : Rows(c)) col_sig_[c] |= Sig(r);
    }
  }

  void Run() {
    for (bool changed = true; changed;) {
      changed = TakeEssentials();
      changed = DropColumns() || changed;
      changed = DropRows() || changed;
    }
  }

  const std::vector<Index>& Taken() const { return taken_; }

  // The core's blocks: rows joined through live columns.
  std::vector<Block> Blocks() const {
    std::vector<Block> blocks;
    std::vector<int> seen(m_.rows, 0);
    std::vector<std::uint16_t> local(m_.rows, 0);
    std::vector<std::uint8_t> col_seen(m_.Columns(), 0);
    std::vector<unsigned> rows;
    std::vector<Index> cols;
    for (unsigned r0 = 0; r0 < m_.rows; ++r0) {
      if (row_live_[r0] == 0 || seen[r0] != 0) continue;
      rows.assign(1, r0);
      cols.clear();
      seen[r0] = 1;
      for (std::size_t i = 0; i < rows.size(); ++i) {
        for (Index c : Cols(rows[i])) {
          if (col_live_[c] == 0 || col_seen[c] != 0) continue;
          col_seen[c] = 1;
          cols.push_back(c);
          for (std::uint16_t r : Rows(c)) {
            if (row_live_[r] != 0 && seen[r] == 0) {
              seen[r] = 1;
              rows.push_back(r);
            }
          }
        }
      }
      std::sort(rows.begin(), rows.end());
      std::sort(cols.begin(), cols.end());
      Block b;
      b.rows = static_cast<unsigned>(rows.size());
      for (unsigned i = 0; i < rows.size(); ++i) local[rows[i]] = static_cast<std::uint16_t>(i);
      for (Index c : cols) {
        for (std::uint16_t r : Rows(c)) {
          if (row_live_[r] != 0) b.col_row.push_back(local[r]);
        }
        b.col_start.push_back(static_cast<Index>(b.col_row.size()));
        b.weight.push_back(m_.weight[c]);
        b.global.push_back(c);
      }
      b.Transpose();
      blocks.push_back(std::move(b));
    }
    return blocks;
  }

 private:
  static std::uint64_t Sig(Index x) { return std::uint64_t{1} << ((x * 2654435761u) >> 26); }

  Span<std::uint16_t> Rows(Index c) const { return {m_.row.data() + m_.start[c], m_.row.data() + m_.start[c + 1]}; }
  Span<Index> Cols(unsigned r) const { return {row_col_.data() + row_start_[r], row_col_.data() + row_start_[r + 1]}; }

  void KillRow(unsigned r) {
    row_live_[r] = 0;
    for (Index c : Cols(r)) --col_deg_[c];
  }
  void KillColumn(Index c) {
    col_live_[c] = 0;
    for (std::uint16_t r : Rows(c)) --row_deg_[r];
  }
  void Take(Index c) {
    taken_.push_back(c);
    for (std::uint16_t r : Rows(c)) {
      if (row_live_[r] != 0) KillRow(r);
    }
    KillColumn(c);
  }

  bool TakeEssentials() {
    bool changed = false;
    for (unsigned r = 0; r < m_.rows; ++r) {
      if (row_live_[r] == 0 || row_deg_[r] != 1) continue;
      for (Index c : Cols(r)) {
        if (col_live_[c] != 0) {
          Take(c);
          break;
        }
      }
      changed = true;
    }
    return changed;
  }

  // A column goes when another of no greater weight holds all its live
  // rows; of two equal ones, the later goes.
  bool DropColumns() {
    bool changed = false;
    for (Index c = 0; c < m_.Columns(); ++c) {
      if (col_live_[c] == 0) continue;
      if (col_deg_[c] == 0) {
        KillColumn(c);
        changed = true;
        continue;
      }
      std::uint64_t sig = 0;
      unsigned pivot = 0;
      Index fewest = ~Index{0};
      for (std::uint16_t r : Rows(c)) {
        if (row_live_[r] == 0) continue;
        sig |= Sig(r);
        if (row_deg_[r] < fewest) {
          fewest = row_deg_[r];
          pivot = r;
        }
      }
      for (Index d : Cols(pivot)) {
        if (d == c || col_live_[d] == 0 || col_deg_[d] < col_deg_[c] || m_.weight[d] > m_.weight[c]) continue;
        if ((sig & ~col_sig_[d]) != 0) continue;
        if (col_deg_[d] == col_deg_[c] && m_.weight[d] == m_.weight[c] && d > c) continue;
        Span<std::uint16_t> held = Rows(d);
        bool inside = true;
        for (std::uint16_t r : Rows(c)) {
          if (row_live_[r] != 0 && !std::binary_search(held.begin(), held.end(), r)) {
            inside = false;
            break;
          }
        }
        if (inside) {
          KillColumn(c);
          changed = true;
          break;
        }
      }
    }
    return changed;
  }

  // A row goes when its live columns include all of another row's; of
  // two equal ones, the later goes.
  bool DropRows() {
    bool changed = false;
    for (unsigned r2 = 0; r2 < m_.rows; ++r2) {
      if (row_live_[r2] == 0) continue;
      std::uint64_t sig = 0;
      Index pivot = 0;
      Index fewest = ~Index{0};
      for (Index c : Cols(r2)) {
        if (col_live_[c] == 0) continue;
        sig |= Sig(c);
        if (col_deg_[c] < fewest) {
          fewest = col_deg_[c];
          pivot = c;
        }
      }
      if (fewest == ~Index{0}) continue;
      Span<Index> mine = Cols(r2);
      for (std::uint16_t r1 : Rows(pivot)) {
        if (r1 == r2 || row_live_[r1] == 0 || row_deg_[r1] < row_deg_[r2]) continue;
        if ((sig & ~row_sig_[r1]) != 0) continue;
        if (row_deg_[r1] == row_deg_[r2] && r1 < r2) continue;
        Span<Index> held = Cols(r1);
        bool inside = true;
        for (Index c : mine) {
          if (col_live_[c] != 0 && !std::binary_search(held.begin(), held.end(), c)) {
            inside = false;
            break;
          }
        }
        if (inside) {
          KillRow(r1);
          changed = true;
        }
      }
    }
    return changed;
  }

  const Matrix& m_;
  std::vector<Index> row_start_, row_col_;
  std::vector<std::uint8_t> row_live_, col_live_;
  std::vector<Index> row_deg_, col_deg_;
  std::vector<std::uint64_t> row_sig_, col_sig_;
  std::vector<Index> taken_;
};

// Bit sets of at most this many words are held for the exact search.
constexpr std::size_t kExactWords = std::size_t{1} << 17;

// One block: greedy, the neighbourhood search, the bound, then branch
// and bound while the budget lasts. Returns the block's columns.
std::vector<Index> SolveBlock(const Block& b, Budget& budget, bool& proven, Random& random) {
  Solution s(b);
  s.Greedy();
  s.Improve(budget, 2 * s.Size().count + 8, random);
  proven = false;
  if (Exact::Footprint(b) > kExactWords) return s.Columns();
  Exact exact(b);
  unsigned bound = exact.RootBound(budget);
  if (bound >= s.Size().count) {
    proven = true;
    return s.Columns();
  }
  if (budget.Exhausted()) return s.Columns();
  bool done = exact.Run(budget, s.Size(), false);
  if (exact.Found()) s.Replace(exact.Best());
  proven = done;
  if (!done) s.Improve(budget, ~0u, random);
  return s.Columns();
}

}  // namespace

Choice Solve(const Matrix& m, Budget& budget) {
  Choice choice;
  choice.proven = true;
  if (m.rows == 0) return choice;
  Reduction reduction(m);
  reduction.Run();
  choice.columns = reduction.Taken();
  Random random(0x7665736B61ull);
  std::vector<Block> blocks = reduction.Blocks();
  for (const Block& b : blocks) {
    bool proven = false;
    for (Index c : SolveBlock(b, budget, proven, random)) choice.columns.push_back(b.global[c]);
    choice.proven = choice.proven && proven;
  }
  std::sort(choice.columns.begin(), choice.columns.end());
  return choice;
}

}  // namespace cover::search
