// Unate covering: reduction to a cyclic core, then per block of the core
// local search for a small cover, lower bounds, and branch and bound.
//
// Method. (1) The whole matrix is reduced: a row that lies in one live
// column only takes that column; a row whose live columns include all of
// another row's goes (covering the other covers it); a column whose live
// rows lie inside another column of no greater weight goes. This repeats
// until nothing changes; what is left is the cyclic core. (2) The core
// falls into blocks that share no column, each solved alone. (3) A block
// gets a greedy cover (rows with the fewest columns first, each taking
// its column that covers the most rows still bare) and a row-weighting
// local search improves it: it keeps one column fewer than its best
// cover and swaps columns, raising the weight of rows left bare so that
// they draw columns to them. (4) Lower bounds: rows no two of which
// share a column (an independent set), and a Lagrangian bound, which
// most often meets the cover found. (5) Where they do not meet, branch
// and bound: it branches on the row with the fewest live columns, taking
// each in turn and excluding the ones already tried, and prunes with the
// independent set, with the fewest columns whose gains reach the bare
// rows, and near the cut with Lagrangian steps that also rule columns out
// by reduced cost; symmetries of the function (line swaps and
// complements) let it exclude a column's whole orbit once the column is
// searched. (6) Last, a neighbourhood search takes out a few chosen
// columns that lie close together and covers their rows again exactly,
// with fewer columns or fewer literals where it can. Every step spends
// work units from a budget; without one, steps (5) run to their end.
//
// Layout. The matrix arrives as columns of ascending rows; the reduction
// keeps the transpose beside it and live counts of both. A block is
// renumbered from 0 and holds both directions; the exact search holds
// each column as a bit set over the block's rows, 64 rows to a word, and
// the bare rows of each depth as one more bit set.
#include "search.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstddef>
#include <functional>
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
  std::vector<Symmetry> symmetries;    // in the block's own numbering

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

// The set bits of a word, without the library call that std::popcount
// becomes on the baseline x86-64 target.
unsigned Ones(std::uint64_t x) {
  x = x - ((x >> 1) & 0x5555555555555555ull);
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<unsigned>((x * 0x0101010101010101ull) >> 56);
}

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
  // Holds the block as bit sets, reusing the arrays of an earlier one.
  // Returns the work it took.
  std::uint64_t Load(const Block& b) {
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

  // Words the bit sets take, to decide whether a block may be held so.
  static std::size_t Footprint(const Block& b) { return std::size_t{b.Columns()} * ((b.rows + 63) / 64); }

  // Searches for a cover better than `limit`: with fewer columns, or
  // with as many and less weight when by_weight. True when the search
  // ran to its end, so that Found() says whether one exists.
  // A cover of `floor` columns, a known lower bound, ends the search
  // there (when not by_weight): none can be better.
  bool Run(Budget& budget, Tally limit, bool by_weight, unsigned floor = 0) {
    budget_ = &budget;
    limit_ = limit;
    by_weight_ = by_weight;
    floor_ = floor;
    found_ = false;
    aborted_ = false;
    reached_ = false;
    if (limit.count == 0) return true;
    stack_.assign(std::size_t{limit.count + 1} * words_, 0);
    if (!budget.Spend(stack_.size())) return false;
    for (unsigned r = 0; r < b_->rows; ++r) stack_[r / 64] |= std::uint64_t{1} << (r % 64);
    chosen_.clear();
    Node(0, 0);
    return reached_ || !aborted_;
  }

  bool Found() const { return found_; }
  const std::vector<Index>& Best() const { return best_; }
  Tally BestTally() const { return limit_; }

  // The independent-set bound of the whole block, and the cost of one.
  unsigned RootBound(Budget& budget) {
    budget_ = &budget;
    stack_.assign(words_, 0);
    for (unsigned r = 0; r < b_->rows; ++r) stack_[r / 64] |= std::uint64_t{1} << (r % 64);
    unsigned row = 0;
    return Bound(&stack_[0], row);
  }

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
  unsigned Bound(const std::uint64_t* bare, unsigned& branch_row, bool by_clashes = false) {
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
    std::uint64_t work = 4 * order_.size() + 16;
    sorted_.resize(order_.size());
    if (!by_clashes) {
      // Counting sort by live columns, the many wide rows in one bucket.
      unsigned at[kBuckets + 1];
      unsigned sum = 0;
      for (unsigned d = 0; d <= kBuckets; ++d) {
        at[d] = sum;
        sum += counts[d];
      }
      for (unsigned r : order_) sorted_[at[std::min(live_[r], kBuckets)]++] = r;
    } else {
      // Rows that clash with the fewest other bare rows first: each row
      // kept then rules out few others. Dearer, and often larger.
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
        keyed_.push_back(std::uint64_t{clashes} << 32 | std::uint64_t{live_[r]} << 16 | r);
      }
      std::sort(keyed_.begin(), keyed_.end());
      for (std::size_t i = 0; i < keyed_.size(); ++i) sorted_[i] = static_cast<unsigned>(keyed_[i] & 0xFFFF);
    }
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
        work += words_ + 3;
      }
      work += b_->ColumnsOf(r).size();
    }
    work_ += work;
    Charge();
    return bound;
  }

  // The Lagrangian bound of the node (see class Lagrangian): over the
  // bare rows and live columns, its multipliers carried from node to
  // node, a few subgradient steps aimed at the best so far. False when it
  // prunes the node. Otherwise it rules out each live column whose
  // reduced cost alone would lift the bound to the best: with that
  // column in, L grows by its reduced cost.
  bool NodeLagrangian(const std::uint64_t* bare, unsigned depth) {
    constexpr std::int64_t kScale = std::int64_t{1} << 16;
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
    auto held = [&](std::uint16_t r) { return (bare[r / 64] >> (r % 64) & 1u) != 0; };
    std::uint64_t per_round = 2 * rows_.size() + 8;
    for (Index c : live_columns_) per_round += 2 * b_->RowsOf(c).size() + 4;
    std::int64_t rate = 64;  // in 64ths
    std::int64_t value = 0;
    for (unsigned round = 0; round < kNodeRounds; ++round) {
      value = 0;
      for (unsigned r : rows_) {
        value += u_[r];
        step_[r] = 1;
      }
      for (Index c : live_columns_) {
        std::int64_t reduced = kScale;
        for (std::uint16_t r : b_->RowsOf(c)) {
          if (held(r)) reduced -= u_[r];
        }
        reduced_[c] = reduced;
        if (reduced < 0) {
          value += reduced;
          for (std::uint16_t r : b_->RowsOf(c)) {
            if (held(r)) --step_[r];
          }
        }
      }
      work_ += per_round;
      if (value > (std::int64_t{target} - 1) * kScale) {
        Charge();
        return false;
      }
      if (round + 1 == kNodeRounds) break;
      std::int64_t norm = 0;
      for (unsigned r : rows_) {
        if (u_[r] == 0 && step_[r] < 0) step_[r] = 0;
        norm += std::int64_t{step_[r]} * step_[r];
      }
      if (norm == 0) break;
      std::int64_t gap = std::int64_t{target} * kScale - value;
      for (unsigned r : rows_) u_[r] = std::clamp<std::int64_t>(u_[r] + rate * gap * step_[r] / (64 * norm), 0, 2 * kScale);
      if (round % 4 == 3) rate /= 2;
    }
    // The reduced costs are those of the multipliers that gave `value`.
    for (Index c : live_columns_) {
      if (reduced_[c] > 0 && value + reduced_[c] > (std::int64_t{target} - 1) * kScale) {
        Exclude(c);
        trail_.push_back(c);
      }
    }
    Charge();
    return true;
  }

  // The fewest live columns whose gains on the bare rows, the largest
  // first, add up to the bare rows' count.
  unsigned Capacity(const std::uint64_t* bare) {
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

  void Exclude(Index c) {
    excluded_[c] = 1;
    for (std::uint16_t r : b_->RowsOf(c)) --live_[r];
    work_ += b_->RowsOf(c).size() + 2;
  }
  void Include(Index c) {
    excluded_[c] = 0;
    for (std::uint16_t r : b_->RowsOf(c)) ++live_[r];
    work_ += b_->RowsOf(c).size() + 2;
  }

  // Spends the work done since the last charge.
  void Charge() {
    if (!budget_->Spend(work_)) aborted_ = true;
    work_ = 0;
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
        // Stopping counts as an end, not as running out.
        if (!by_weight_ && depth <= floor_) reached_ = aborted_ = true;
      }
      return;
    }
    std::size_t trail = trail_.size();
    Explore(bare, depth, weight);
    while (trail_.size() > trail) {
      Index entry = trail_.back();
      trail_.pop_back();
      Include(entry & ~kBranched);
      if ((entry & kBranched) != 0) Move(entry & ~kBranched, false, branched_, branched_off_);
    }
    Charge();
  }

  void Explore(const std::uint64_t* bare, unsigned depth, unsigned weight) {
    unsigned row = 0;
    unsigned bound = Bound(bare, row);
    if (aborted_ || bound == kNone) return;
    // Even the bound's columns, all of weight 0, would not beat the best.
    if (!Beats({depth + bound, weight})) return;
    // Wide columns clash with each other everywhere, and few rows are
    // independent: then no fewer columns than those with the largest
    // gains that together reach the bare rows.
    unsigned wide = Capacity(bare);
    if (aborted_ || wide == kNone || !Beats({depth + wide, weight})) return;
    // Close to pruning: the Lagrangian bound, which may prune or rule
    // columns out.
    if (!by_weight_ && depth + std::max(bound, wide) + kLagrangianGap >= limit_.count) {
      if (!NodeLagrangian(bare, depth) || aborted_) return;
      bound = Bound(bare, row);
      if (aborted_ || bound == kNone || !Beats({depth + bound, weight})) return;
    }
    // One row more would prune: worth the dearer bound.
    // The limit rule below needs the rows of the larger bound.
    if (!Beats({depth + bound + 1, weight})) {
      kept_ = independent_;
      unsigned other = Bound(bare, row, true);
      if (aborted_ || other == kNone) return;
      if (other <= bound) independent_.swap(kept_);
      bound = std::max(bound, other);
      if (!Beats({depth + bound, weight})) return;
    }
    // When one column more than the bound would not beat the best either,
    // a better cover has exactly one column for each kept row and no
    // other: the columns that meet no kept row are out.
    if (!Beats({depth + bound + 1, weight})) {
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
      bound = Bound(bare, row);
      if (aborted_ || bound == kNone || !Beats({depth + bound, weight})) return;
    }

    // With symmetries, of the rows with the fewest live columns the one
    // that most of those still at work keep in place: its candidates
    // then fall into fewer orbits.
    if (!b_->symmetries.empty()) row = SymmetricRow(bare, row);

    // The row's live columns, those covering the most bare rows first.
    std::size_t first = candidates_.size();
    for (Index c : b_->ColumnsOf(row)) {
      if (excluded_[c] != 0) continue;
      const std::uint64_t* bits = Bits(c);
      unsigned gain = 0;
      for (unsigned w = 0; w < words_; ++w) gain += Ones(bits[w] & bare[w]);
      candidates_.push_back({c, gain, 0});
      work_ += 2 * words_ + 12;
    }
    std::sort(candidates_.begin() + static_cast<std::ptrdiff_t>(first), candidates_.end(),
              [this](const Candidate& x, const Candidate& y) {
                if (x.gain != y.gain) return x.gain > y.gain;
                if (b_->weight[x.column] != b_->weight[y.column]) return b_->weight[x.column] < b_->weight[y.column];
                return x.column < y.column;
              });
    // A candidate whose bare rows an earlier one holds too, at no more
    // weight, is left out: a cover with it stays as good with the other.
    // Not where symmetries are at work: their orbits below rest on every
    // cover of the live columns being searched.
    const bool symmetric = !b_->symmetries.empty();
    std::size_t kept = symmetric ? candidates_.size() : first;
    for (std::size_t i = kept; i < candidates_.size(); ++i) {
      Index c = candidates_[i].column;
      const std::uint64_t* bits = Bits(c);
      bool dominated = false;
      for (std::size_t j = first; j < kept && !dominated; ++j) {
        Index d = candidates_[j].column;
        if (by_weight_ && b_->weight[d] > b_->weight[c]) continue;
        const std::uint64_t* other = Bits(d);
        work_ += words_ + 3;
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
    if (symmetric) Orbits(row, first, last);
    for (std::size_t i = first; i < last && !aborted_; ++i) {
      Index c = candidates_[i].column;
      if (excluded_[c] != 0) continue;  // in the orbit of one searched
      const std::uint64_t* bits = Bits(c);
      std::uint64_t* next = &stack_[std::size_t{depth + 1} * words_];
      for (unsigned w = 0; w < words_; ++w) next[w] = bare[w] & ~bits[w];
      work_ += words_ + 16;
      chosen_.push_back(c);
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
      if (!Beats({depth + 1, weight})) break;
    }
    candidates_.resize(first);
  }

  // The orbits of the candidates first..last of `row` under the
  // symmetries that fix the row and map the chosen columns and those
  // excluded by branching on the path onto themselves: such a symmetry
  // maps the covers searched below this node onto each other. An orbit is
  // named by its first candidate.
  void Orbits(unsigned row, std::size_t first, std::size_t last) {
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
        if (j == kNone) continue;
        Index a = root(static_cast<Index>(i)), z = root(j);
        if (a != z) candidates_[std::max(a, z)].orbit = std::min(a, z);
      }
      work_ += 2 * (last - first);
    }
    for (std::size_t i = first; i < last; ++i) {
      candidates_[i].orbit = root(static_cast<Index>(i));
      slot_[candidates_[i].column] = kNone;
    }
  }

  unsigned SymmetricRow(const std::uint64_t* bare, unsigned fewest) {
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

  // Column c joins (in) or leaves the set `member` marks, the chosen
  // columns or those excluded by branching. A symmetry fixes the path
  // while it maps both sets onto themselves; `off` counts, per symmetry,
  // the members it maps out of their set. The symmetries here swap two
  // lines or complement one, so each is its own inverse: the member that
  // c's image points back to is c.
  void Move(Index c, bool in, std::vector<std::uint8_t>& member, std::vector<unsigned>& off) {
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

  void Choose(Index c, bool in) { Move(c, in, chosen_mark_, chosen_off_); }

  void BranchExclude(Index c) {
    Exclude(c);
    Move(c, true, branched_, branched_off_);
    trail_.push_back(c | kBranched);
  }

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

// ---------------------------------------------------------------------
// The Lagrangian bound of a block, in integers so that it is the same on
// any machine: with multipliers u >= 0 on the rows (scaled by kScale),
// L(u) = sum of u + sum over columns of min(0, kScale - u of its rows)
// is at most kScale times any cover's size, so ceil(L / kScale) bounds
// the cover from below. Subgradient steps toward the cover in hand raise
// L: a row covered by no column of negative reduced cost gains, one
// covered by several loses.

class Lagrangian {
 public:
  static constexpr std::int64_t kScale = std::int64_t{1} << 16;

  explicit Lagrangian(const Block& b) : b_(b), u_(b.rows, 0), step_(b.rows, 0) {
    for (unsigned r = 0; r < b.rows; ++r) u_[r] = kScale / static_cast<std::int64_t>(b.ColumnsOf(r).size());
  }

  // The bound after at most `rounds` steps toward `target`, the size of
  // a cover in hand; it stops once the bound reaches the target.
  unsigned Run(unsigned target, unsigned rounds, Budget& budget) {
    std::int64_t best = 0;
    std::int64_t rate = 128;  // the step's factor, in 64ths
    unsigned stalled = 0;
    const std::uint64_t per_round = 2 * b_.col_row.size() + 2 * b_.Columns() + 4 * b_.rows;
    for (unsigned round = 0; round < rounds && budget.Spend(per_round); ++round) {
      std::int64_t value = 0;
      for (unsigned r = 0; r < b_.rows; ++r) {
        value += u_[r];
        step_[r] = 1;
      }
      for (Index c = 0; c < b_.Columns(); ++c) {
        std::int64_t reduced = kScale;
        for (std::uint16_t r : b_.RowsOf(c)) reduced -= u_[r];
        if (reduced < 0) {
          value += reduced;
          for (std::uint16_t r : b_.RowsOf(c)) --step_[r];
        }
      }
      if (value > best) {
        best = value;
        stalled = 0;
      } else if (++stalled >= 16) {
        rate /= 2;
        stalled = 0;
        if (rate == 0) break;
      }
      if (Ceil(best) >= target) break;
      std::int64_t norm = 0;
      for (unsigned r = 0; r < b_.rows; ++r) {
        if (u_[r] == 0 && step_[r] < 0) step_[r] = 0;
        norm += std::int64_t{step_[r]} * step_[r];
      }
      if (norm == 0) break;
      std::int64_t gap = std::int64_t{target} * kScale - value;
      for (unsigned r = 0; r < b_.rows; ++r) {
        u_[r] = std::clamp<std::int64_t>(u_[r] + rate * gap * step_[r] / (64 * norm), 0, 2 * kScale);
      }
    }
    return Ceil(best);
  }

 private:
  static unsigned Ceil(std::int64_t value) {
    return value <= 0 ? 0u : static_cast<unsigned>((value + kScale - 1) / kScale);
  }

  const Block& b_;
  std::vector<std::int64_t> u_;
  std::vector<std::int32_t> step_;  // the subgradient: 1 minus the columns of negative reduced cost
};

// ---------------------------------------------------------------------
// A cover of one block held as counts per row, improved in place.

class Solution {
 public:
  explicit Solution(const Block& b)
      : b_(b), in_(b.Columns(), 0), at_(b.Columns(), 0), covers_(b.rows, 0), owners_(b.rows, 0),
        mark_col_(b.Columns(), 0), mark_row_(b.rows, 0), local_(b.rows, 0) {}

  // Rows with the fewest columns first; each bare one takes its column
  // that covers the most bare rows, the lighter on a tie. Then columns
  // that turned redundant go, the heaviest first.
  void Greedy(Budget& budget) {
    std::vector<unsigned> gain(b_.Columns());
    for (Index c = 0; c < b_.Columns(); ++c) gain[c] = static_cast<unsigned>(b_.RowsOf(c).size());
    std::vector<unsigned> order(b_.rows);
    for (unsigned r = 0; r < b_.rows; ++r) order[r] = r;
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
    std::vector<Index> out = list_;
    std::sort(out.begin(), out.end());
    return out;
  }
  Tally Size() const { return tally_; }

  void Replace(const std::vector<Index>& columns) {
    while (!list_.empty()) Remove(list_.back());
    for (Index c : columns) Add(c);
  }

  // The neighbourhood search, for at most `rounds` rounds and at most
  // `patience` rounds in a row without a gain: take out a few chosen
  // columns close to a random one and cover the rows left bare again
  // exactly, keeping the result when it is better.
  void Improve(Budget& budget, std::uint64_t rounds, std::uint64_t patience, Random& random) {
    std::uint64_t idle = 0;
    for (std::uint64_t round = 0; round < rounds && idle < patience && list_.size() > 1; ++round, ++idle) {
      std::uint64_t work = 0;
      unsigned take = 3 + static_cast<unsigned>(round % 6);
      Neighbours(list_[random.Below(static_cast<unsigned>(list_.size()))], take, work);
      Tally before{static_cast<unsigned>(taken_.size()), 0};
      for (Index c : taken_) {
        before.weight += b_.weight[c];
        for (std::uint16_t r : b_.RowsOf(c)) --covers_[r];
        work += 2 * b_.RowsOf(c).size();
      }
      BuildBare(work);
      for (Index c : taken_) {
        for (std::uint16_t r : b_.RowsOf(c)) ++covers_[r];
      }
      work += exact_.Load(sub_);
      if (!budget.Spend(work)) return;
      Budget local(std::min<std::uint64_t>(budget.Left(), kRoundUnits));
      std::uint64_t had = local.Left();
      exact_.Run(local, before, true);
      budget.Spend(had - local.Left());
      if (exact_.Found()) {
        for (Index c : taken_) Remove(c);
        for (Index c : exact_.Best()) Add(sub_.global[c]);
        if (exact_.BestTally().count < before.count) idle = 0;
      }
    }
  }

 private:
  static constexpr std::uint64_t kRoundUnits = 20000;

  // Breadth first from `seed` into taken_, up to `take` columns: a chosen
  // column is close when a column of the block meets both a row only it
  // covers and one already taken.
  void Neighbours(Index seed, unsigned take, std::uint64_t& work) {
    ++stamp_;
    taken_.assign(1, seed);
    mark_col_[seed] = stamp_;
    for (std::size_t i = 0; i < taken_.size(); ++i) {
      for (std::uint16_t r : b_.RowsOf(taken_[i])) {
        for (Index p : b_.ColumnsOf(r)) {
          for (std::uint16_t r2 : b_.RowsOf(p)) {
            work += 2;
            if (mark_row_[r2] == stamp_) continue;
            mark_row_[r2] = stamp_;
            if (covers_[r2] != 1) continue;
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

  // The rows no chosen column covers any more, and the sub-block of the
  // columns that meet them.
  void BuildBare(std::uint64_t& work) {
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
      sub_.col_start.push_back(static_cast<Index>(sub_.col_row.size()));
      sub_.weight.push_back(b_.weight[p]);
      sub_.global.push_back(p);
    }
    sub_.Transpose();
    work += 4 * sub_.col_row.size() + 2 * sub_.rows;
  }

  void Add(Index c) {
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
  void Remove(Index c) {
    assert(in_[c] != 0);
    in_[c] = 0;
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

// ---------------------------------------------------------------------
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
  std::vector<Index> Run(const std::vector<Index>& start, Budget& budget, std::uint64_t steps, unsigned floor,
                         Random& random) {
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
        if (heap_.size() <= 1 || best_tally.count <= floor) return Sorted(best);
        Remove(heap_[0], step);
      }
      // The chosen column whose loss weighs least, other than the one
      // just taken: the top of the heap or one of its two children.
      Index out = heap_[0];
      if (out == tabu) {
        out = ~Index{0};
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

 private:
  static std::vector<Index> Sorted(std::vector<Index> v) {
    std::sort(v.begin(), v.end());
    return v;
  }

  // Of two columns to take in with equal scores: the lighter, then the
  // one that changed longest ago, then the lower.
  bool Before(Index x, Index y) const {
    if (b_.weight[x] != b_.weight[y]) return b_.weight[x] < b_.weight[y];
    if (time_[x] != time_[y]) return time_[x] < time_[y];
    return x < y;
  }

  // Of two chosen columns, the one to let go first: the smaller loss,
  // then the heavier, then the one that changed longest ago, the lower.
  bool Better(Index x, Index y) const {
    if (score_[x] != score_[y]) return score_[x] > score_[y];
    if (b_.weight[x] != b_.weight[y]) return b_.weight[x] > b_.weight[y];
    if (time_[x] != time_[y]) return time_[x] < time_[y];
    return x < y;
  }

  // The chosen columns are a binary heap, the one to let go first on top.
  void SiftUp(std::size_t i) {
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
  void SiftDown(std::size_t i) {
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
  void Reposition(Index c) {
    SiftUp(at_[c]);
    SiftDown(at_[c]);
  }

  // The columns next to c (sharing a row) may come in again.
  void Touch(Index c) {
    for (std::uint16_t r : b_.RowsOf(c)) {
      for (Index d : b_.ColumnsOf(r)) can_add_[d] = 1;
      work_ += b_.ColumnsOf(r).size() + 1;
    }
  }

  void Add(Index c, std::uint64_t step) {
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
    score_[c] = -score_[c];
    heap_.push_back(c);
    SiftUp(heap_.size() - 1);
  }

  void Remove(Index c, std::uint64_t step) {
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

  void DropBare(unsigned r) {
    unsigned moved = bare_.back();
    bare_[bare_at_[r]] = moved;
    bare_at_[moved] = bare_at_[r];
    bare_.pop_back();
  }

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

// ---------------------------------------------------------------------
// Reduction of the whole matrix to its cyclic core.

class Reduction {
 public:
  explicit Reduction(const Matrix& m)
      : m_(m), row_live_(m.rows, 1), col_live_(m.Columns(), 1), row_dirty_(m.rows, 1), col_dirty_(m.Columns(), 1),
        row_deg_(m.rows, 0), col_deg_(m.Columns(), 0), row_sig_(m.rows), col_sig_(m.Columns()) {
    row_start_.assign(m.rows + 1, 0);
    for (std::uint16_t r : m.row) ++row_start_[r + 1];
    for (unsigned r = 0; r < m.rows; ++r) row_start_[r + 1] += row_start_[r];
    row_col_.assign(m.row.size(), 0);
    std::vector<Index> fill(row_start_.begin(), row_start_.end() - 1);
    for (Index c = 0; c < m.Columns(); ++c) {
      for (Index i = m.start[c]; i < m.start[c + 1]; ++i) row_col_[fill[m.row[i]]++] = c;
      col_deg_[c] = m.start[c + 1] - m.start[c];
      for (std::uint16_t r : Rows(c)) col_sig_[c].Add(r);
    }
    for (unsigned r = 0; r < m.rows; ++r) {
      row_deg_[r] = row_start_[r + 1] - row_start_[r];
      for (Index c : Cols(r)) row_sig_[r].Add(c);
    }
  }

  // Until nothing changes. Only a column that lost rows can have become
  // dominated, and only a row that lost columns can dominate anew (the
  // tests hold live sets against full ones), so each pass looks at
  // those alone. The dominance tests stop when the budget runs out:
  // what they found holds, they just find no more; essential columns
  // are always taken.
  void Run(Budget& budget) {
    for (bool changed = true; changed;) {
      changed = TakeEssentials();
      if (budget.Exhausted()) continue;
      changed = DropColumns(budget) || changed;
      changed = DropRows(budget) || changed;
    }
  }

  const std::vector<Index>& Taken() const { return taken_; }

  // The core's blocks: rows joined through live columns. The live rows
  // of the live columns are gathered once; the blocks are then found
  // on that smaller copy.
  std::vector<Block> Blocks() const {
    std::vector<std::uint16_t> dense(m_.rows, 0);  // a live row's index among the live ones
    std::vector<unsigned> live_rows;
    for (unsigned r = 0; r < m_.rows; ++r) {
      if (row_live_[r] == 0) continue;
      dense[r] = static_cast<std::uint16_t>(live_rows.size());
      live_rows.push_back(r);
    }
    Block core;
    core.rows = static_cast<unsigned>(live_rows.size());
    for (Index c = 0; c < m_.Columns(); ++c) {
      if (col_live_[c] == 0) continue;
      for (std::uint16_t r : Rows(c)) {
        if (row_live_[r] != 0) core.col_row.push_back(dense[r]);
      }
      core.col_start.push_back(static_cast<Index>(core.col_row.size()));
      core.weight.push_back(m_.weight[c]);
      core.global.push_back(c);
    }
    core.Transpose();

    std::vector<Block> blocks;
    std::vector<std::uint8_t> seen(core.rows, 0);
    std::vector<std::uint8_t> col_seen(core.Columns(), 0);
    std::vector<std::uint16_t> local(core.rows, 0);
    std::vector<unsigned> rows;
    std::vector<Index> cols;
    for (unsigned r0 = 0; r0 < core.rows; ++r0) {
      if (seen[r0] != 0) continue;
      rows.assign(1, r0);
      cols.clear();
      seen[r0] = 1;
      for (std::size_t i = 0; i < rows.size(); ++i) {
        for (Index c : core.ColumnsOf(rows[i])) {
          if (col_seen[c] != 0) continue;
          col_seen[c] = 1;
          cols.push_back(c);
          for (std::uint16_t r : core.RowsOf(c)) {
            if (seen[r] == 0) {
              seen[r] = 1;
              rows.push_back(r);
            }
          }
        }
      }
      if (rows.size() == core.rows) {
        std::vector<unsigned> block_rows(live_rows.begin(), live_rows.end());
        blocks.push_back(std::move(core));
        Symmetries(blocks.back(), block_rows);
        return blocks;
      }
      std::sort(rows.begin(), rows.end());
      std::sort(cols.begin(), cols.end());
      Block b;
      b.rows = static_cast<unsigned>(rows.size());
      for (unsigned i = 0; i < rows.size(); ++i) local[rows[i]] = static_cast<std::uint16_t>(i);
      for (Index c : cols) {
        for (std::uint16_t r : core.RowsOf(c)) b.col_row.push_back(local[r]);
        b.col_start.push_back(static_cast<Index>(b.col_row.size()));
        b.weight.push_back(core.weight[c]);
        b.global.push_back(core.global[c]);
      }
      b.Transpose();
      std::vector<unsigned> block_rows;
      for (unsigned r : rows) block_rows.push_back(live_rows[r]);
      blocks.push_back(std::move(b));
      Symmetries(blocks.back(), block_rows);
    }
    return blocks;
  }

  // The matrix's symmetries that map the block onto itself, in the
  // block's numbering. `rows` are the block's rows in the matrix's.
  void Symmetries(Block& b, const std::vector<unsigned>& rows) const {
    if (m_.symmetries.empty()) return;
    std::vector<std::uint32_t> row_at(m_.rows, ~std::uint32_t{0});
    std::vector<std::uint32_t> col_at(m_.Columns(), ~std::uint32_t{0});
    for (unsigned i = 0; i < rows.size(); ++i) row_at[rows[i]] = i;
    for (Index c = 0; c < b.Columns(); ++c) col_at[b.global[c]] = c;
    for (const Symmetry& s : m_.symmetries) {
      Symmetry local;
      bool onto = true;
      for (unsigned i = 0; i < rows.size() && onto; ++i) {
        std::uint32_t to = row_at[s.row[rows[i]]];
        onto = to != ~std::uint32_t{0};
        local.row.push_back(static_cast<std::uint16_t>(to));
      }
      for (Index c = 0; c < b.Columns() && onto; ++c) {
        std::uint32_t to = col_at[s.column[b.global[c]]];
        onto = to != ~std::uint32_t{0};
        local.column.push_back(to);
      }
      if (onto) b.symmetries.push_back(std::move(local));
    }
  }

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

  void KillRow(unsigned r) {
    row_live_[r] = 0;
    for (Index c : Cols(r)) {
      --col_deg_[c];
      col_dirty_[c] = 1;
    }
  }
  void KillColumn(Index c) {
    col_live_[c] = 0;
    for (std::uint16_t r : Rows(c)) {
      --row_deg_[r];
      row_dirty_[r] = 1;
    }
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

  // Whether every live row of c lies in d.
  bool Inside(Index c, Index d) const {
    Span<std::uint16_t> held = Rows(d);
    for (std::uint16_t r : Rows(c)) {
      if (row_live_[r] != 0 && !std::binary_search(held.begin(), held.end(), r)) return false;
    }
    return true;
  }

  // A column goes when another of no greater weight holds all its live
  // rows; of two equal ones, the later goes.
  bool DropColumns(Budget& budget) {
    bool changed = false;
    std::uint64_t work = 0;
    for (Index c = 0; c < m_.Columns(); ++c) {
      if (col_live_[c] == 0 || col_dirty_[c] == 0) continue;
      if (!budget.Spend(work)) return changed;
      work = 2 * Rows(c).size() + 4;
      col_dirty_[c] = 0;
      if (col_deg_[c] == 0) {
        KillColumn(c);
        changed = true;
        continue;
      }
      Signature sig;
      unsigned pivot = 0;
      Index fewest = ~Index{0};
      for (std::uint16_t r : Rows(c)) {
        if (row_live_[r] == 0) continue;
        sig.Add(r);
        if (row_deg_[r] < fewest) {
          fewest = row_deg_[r];
          pivot = r;
        }
      }
      // Columns come lightest first (see Matrix), so the heavier ones
      // end the scan.
      for (Index d : Cols(pivot)) {
        if (m_.weight[d] > m_.weight[c]) break;
        work += 2;
        if (d == c || col_live_[d] == 0 || col_deg_[d] < col_deg_[c]) continue;
        work += 4;
        if (!sig.Inside(col_sig_[d])) continue;
        work += 4 * Rows(c).size();
        if (!Inside(c, d)) continue;
        // Equal live rows and weight: the later of the two goes, but not
        // where symmetries are kept: which one is later is not symmetric.
        bool equal = col_deg_[d] == col_deg_[c] && m_.weight[d] == m_.weight[c];
        if (equal && !m_.symmetries.empty()) continue;
        Index gone = equal ? std::max(c, d) : c;
        KillColumn(gone);
        changed = true;
        if (gone == c) break;
      }
    }
    return changed;
  }

  // Whether every live column of r2 holds r1.
  bool Within(unsigned r2, unsigned r1) const {
    Span<Index> held = Cols(r1);
    for (Index c : Cols(r2)) {
      if (col_live_[c] != 0 && !std::binary_search(held.begin(), held.end(), c)) return false;
    }
    return true;
  }

  // A row goes when its live columns include all of another row's; of
  // two equal ones, the later goes.
  bool DropRows(Budget& budget) {
    bool changed = false;
    std::uint64_t work = 0;
    for (unsigned r2 = 0; r2 < m_.rows; ++r2) {
      if (row_live_[r2] == 0 || row_dirty_[r2] == 0) continue;
      if (!budget.Spend(work)) return changed;
      work = 2 * Cols(r2).size() + 4;
      row_dirty_[r2] = 0;
      Signature sig;
      Index pivot = 0;
      Index fewest = ~Index{0};
      for (Index c : Cols(r2)) {
        if (col_live_[c] == 0) continue;
        sig.Add(c);
        if (col_deg_[c] < fewest) {
          fewest = col_deg_[c];
          pivot = c;
        }
      }
      if (fewest == ~Index{0}) continue;
      for (std::uint16_t r1 : Rows(pivot)) {
        work += 2;
        if (r1 == r2 || row_live_[r1] == 0 || row_deg_[r1] < row_deg_[r2]) continue;
        work += 4;
        if (!sig.Inside(row_sig_[r1])) continue;
        work += 4 * Cols(r2).size();
        if (!Within(r2, r1)) continue;
        bool equal = row_deg_[r1] == row_deg_[r2];
        if (equal && !m_.symmetries.empty()) continue;
        unsigned gone = equal ? std::max<unsigned>(r1, r2) : r1;
        KillRow(gone);
        changed = true;
        if (gone == r2) break;
      }
    }
    return changed;
  }

  const Matrix& m_;
  std::vector<Index> row_start_, row_col_;
  std::vector<std::uint8_t> row_live_, col_live_;
  std::vector<std::uint8_t> row_dirty_, col_dirty_;  // to be looked at again
  std::vector<Index> row_deg_, col_deg_;             // live members
  std::vector<Signature> row_sig_, col_sig_;         // of the full sets
  std::vector<Index> taken_;
};

// Bit sets of at most this many words are held for the exact search.
constexpr std::size_t kExactWords = std::size_t{1} << 17;

// Under a budget, branch and bound gets a block only when it may end:
// the bound close to the cover found, or a small block with the bound
// within a fifth of it.
constexpr unsigned kSmallRows = 192;
constexpr unsigned kCloseGap = 2;

// Steps of the weighting search per row of a block, without a budget
// and at most under one.
constexpr std::uint64_t kStepsPerRow = 10;
constexpr std::uint64_t kHardStepsPerRow = 200;
constexpr std::uint64_t kBudgetStepsPerRow = 50;
// Subgradient steps of the Lagrangian bound.
constexpr unsigned kBoundRounds = 300;

// One block. A greedy cover and, where the block's bit sets fit, the
// independent-set bound; then the weighting search for a better cover
// and the Lagrangian bound, which most often meet. Where they do not,
// branch and bound: without a budget to its end, under one only where it
// may end (and with most of what is left). Last, the neighbourhood
// search: without a budget a short one, for fewer literals; under one,
// with all that is left. Returns the block's columns.
std::vector<Index> SolveBlock(const Block& b, Budget& budget, bool& proven, Random& random) {
  const bool unlimited = budget.IsComplete();
  Solution s(b);
  s.Greedy(budget);
  const bool fits = Exact::Footprint(b) <= kExactWords && Exact::Footprint(b) <= budget.Left();
  Exact exact;
  unsigned bound = 0;
  if (fits) {
    budget.Spend(exact.Load(b));
    bound = exact.RootBound(budget);
  }
  proven = bound >= s.Size().count;
  if (!proven) {
    Budget part = budget.Part(3, 5);
    std::uint64_t had = part.Left();
    std::uint64_t steps = (unlimited ? kStepsPerRow : kBudgetStepsPerRow) * b.rows;
    s.Replace(Weighting(b).Run(s.Columns(), part, steps, bound, random));
    budget.Settle(part, had);
    proven = bound >= s.Size().count;
  }
  // The Lagrangian bound, its steps aimed at the cover found: it stops
  // early where the two meet, as they most often do. Under a budget only
  // where it may meet it: the independent-set bound within a fifth.
  if (!proven && (unlimited || 4 * (s.Size().count - bound) <= bound)) {
    Budget part = budget.Part(1, 2);
    std::uint64_t had = part.Left();
    bound = std::max(bound, Lagrangian(b).Run(s.Size().count, kBoundRounds, part));
    budget.Settle(part, had);
    proven = bound >= s.Size().count;
  }
  // Without a budget, a block whose bound still falls two short or more
  // is a hard one: a longer weighting search first, for the cover that
  // branch and bound then has to beat.
  if (!proven && unlimited && s.Size().count >= bound + 2) {
    Budget part = budget.Part(1, 1);
    std::uint64_t had = part.Left();
    s.Replace(Weighting(b).Run(s.Columns(), part, kHardStepsPerRow * b.rows, bound, random));
    budget.Settle(part, had);
    proven = bound >= s.Size().count;
  }
  const unsigned gap = s.Size().count - std::min(bound, s.Size().count);
  const bool may_end = fits && (unlimited || gap <= kCloseGap || (b.rows <= kSmallRows && 4 * gap <= bound));
  if (!proven && may_end) {
    Budget part = budget.Part(3, 4);
    std::uint64_t had = part.Left();
    proven = exact.Run(part, s.Size(), false, bound);
    budget.Settle(part, had);
    if (exact.Found()) s.Replace(exact.Best());
  }
  std::uint64_t size = s.Size().count;
  if (unlimited) {
    s.Improve(budget, size / 4 + 8, size / 8 + 4, random);
  } else {
    s.Improve(budget, ~std::uint64_t{0}, ~std::uint64_t{0}, random);
  }
  return s.Columns();
}

}  // namespace

Choice Solve(const Matrix& m, Budget& budget) {
  Choice choice;
  choice.proven = true;
  if (m.rows == 0) return choice;
  Reduction reduction(m);
  // The dominance tests may take a quarter of a budget.
  Budget tests = budget.Part(1, 4);
  std::uint64_t had = tests.Left();
  reduction.Run(tests);
  budget.Settle(tests, had);
  choice.columns = reduction.Taken();
  Random random(0x7665736B61ull);
  std::vector<Block> blocks = reduction.Blocks();
  // Each block gets a share of what is left in proportion to its rows,
  // so that what a small block leaves goes to the later ones.
  std::uint64_t rows_left = 0;
  for (const Block& b : blocks) rows_left += b.rows;
  for (const Block& b : blocks) {
    bool proven = false;
    Budget share = budget.IsComplete() ? budget : Budget(budget.Left() / rows_left * b.rows);
    std::uint64_t had = share.Left();
    for (Index c : SolveBlock(b, share, proven, random)) choice.columns.push_back(b.global[c]);
    budget.Settle(share, had);
    rows_left -= b.rows;
    choice.proven = choice.proven && proven;
  }
  std::sort(choice.columns.begin(), choice.columns.end());
  return choice;
}

}  // namespace cover::search
