// The driver of the covering search: the reduction, then each block's
// solve, its steps in turn under shares of the budget (see search.h for
// the method and the files that hold its steps).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "bounds.h"
#include "exact.h"
#include "local.h"
#include "reduction.h"
#include "search.h"
#include "shared.h"

namespace cover::search {
namespace {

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
// Subgradient steps of the Lagrangian bound, and the work of one taken
// only to be passed out.
constexpr unsigned kBoundRounds = 300;
constexpr std::uint64_t kOwnBoundUnits = 10'000'000;

struct BlockResult {
  std::vector<Index> columns;
  unsigned lower = 0;    // no cover of the block has fewer columns
  bool stopped = false;  // lower reached `over`: no columns
};

// One block. A greedy cover and, where the block's bit sets fit, the
// independent-set bound; then the weighting search for a better cover
// and the Lagrangian bound, which most often meet. Where they do not,
// branch and bound: without a budget to its end, under one only where it
// may end (and with most of what is left). Last, the neighbourhood
// search: a short one, for fewer literals, where the block is proven or
// without a budget; else with all that is left. A bound of `over` columns or more stops it.
BlockResult SolveBlock(const Block& b, Budget& budget, Random& random, unsigned over) {
  const bool unlimited = budget.IsComplete();
  BlockResult result;
  Solution s(b);
  s.Greedy(budget);
  const bool fits = Exact::Footprint(b) <= kExactWords && Exact::Footprint(b) <= budget.Left();
  Exact exact;
  unsigned bound = 0;
  auto stop = [&] {
    result.lower = bound;
    result.stopped = bound >= over;
    return result.stopped;
  };
  if (fits) {
    budget.Spend(exact.Load(b));
    bound = exact.RootBound(budget);
    if (stop()) return result;
  }
  bool proven = bound >= s.Size().count;
  if (!proven) {
    Share part(budget, budget.Part(3, 5));
    std::uint64_t steps = (unlimited ? kStepsPerRow : kBudgetStepsPerRow) * b.rows;
    s.Replace(Weighting(b).Run(s.Columns(), *part, steps, bound, random));
    proven = bound >= s.Size().count;
  }
  // The Lagrangian bound, its steps aimed at the cover found: it stops
  // early where the two meet, as they most often do. Under a budget only
  // where it may meet it: the independent-set bound within a fifth.
  bool weighed = false;  // the Lagrangian bound taken
  if (!proven && (unlimited || 4 * (s.Size().count - bound) <= bound)) {
    weighed = true;
    {
      Share part(budget, budget.Part(1, 2));
      bound = std::max(bound, Lagrangian(b).Run(s.Size().count, kBoundRounds, *part));
    }
    if (stop()) return result;
    proven = bound >= s.Size().count;
  }
  // Without a budget, a block whose bound still falls two short or more
  // is a hard one: a longer weighting search first, for the cover that
  // branch and bound then has to beat.
  if (!proven && unlimited && s.Size().count >= bound + 2) {
    Share part(budget, budget.Part(1, 1));
    s.Replace(Weighting(b).Run(s.Columns(), *part, kHardStepsPerRow * b.rows, bound, random));
    proven = bound >= s.Size().count;
  }
  const unsigned gap = s.Size().count - std::min(bound, s.Size().count);
  const bool may_end = fits && (unlimited || gap <= kCloseGap || (b.rows <= kSmallRows && 4 * gap <= bound));
  if (!proven && may_end) {
    Share part(budget, budget.Part(3, 4));
    proven = exact.Run(*part, s.Size(), false, bound);
    if (exact.Found()) s.Replace(exact.Best());
  }
  // A proven cover can only lose literals: a short search for those.
  // Under a budget, an unproven one gets all that is left.
  std::uint64_t size = s.Size().count;
  if (unlimited || proven) {
    s.Improve(budget, size / 4 + 8, size / 8 + 4, random);
  } else {
    s.Improve(budget, ~std::uint64_t{0}, ~std::uint64_t{0}, random);
  }
  // A bound to pass out where the search had no budget for one, on work
  // of its own, so that the cover stays the one found without it.
  if (!proven && !weighed) {
    Budget own(kOwnBoundUnits);
    bound = std::max(bound, Lagrangian(b).Run(s.Size().count, kBoundRounds, own));
  }
  result.columns = s.Columns();
  result.lower = proven ? s.Size().count : std::min(bound, s.Size().count);
  return result;
}

// The independent-set bound of a block, on work of its own; at least one
// column, as every block has a row.
unsigned RootBound(const Block& b) {
  if (Exact::Footprint(b) > kExactWords) return 1;
  Budget own = Budget::Complete(~std::uint64_t{0});
  Exact exact;
  exact.Load(b);
  return std::max(1u, exact.RootBound(own));
}

}  // namespace

Choice Solve(const Matrix& m, Budget& budget, unsigned cap) {
  Choice choice;
  choice.proven = true;
  if (m.rows == 0) return choice;
  Reduction reduction(m);
  // The dominance tests may take a quarter of a budget.
  {
    Share tests(budget, budget.Part(1, 4));
    reduction.Run(*tests);
  }
  choice.columns = reduction.Taken();
  Random random(0x7665736B61ull);
  std::vector<Block> blocks = reduction.Blocks();
  // The reduction keeps the minimum: its taken columns and a minimum
  // cover of each block make one. So the taken columns and the blocks'
  // bounds bound the whole; with a cap, the blocks' cheap bounds come
  // first, so that a hopeless matrix stops before any search.
  std::vector<unsigned> lower(blocks.size(), 0);
  auto total = [&] {
    unsigned sum = static_cast<unsigned>(reduction.Taken().size());
    for (unsigned l : lower) sum += l;
    return sum;
  };
  auto stop = [&] {
    choice.columns.clear();
    choice.proven = false;
    choice.stopped = true;
    choice.lower = total();
    return choice;
  };
  if (cap != kNoCap) {
    for (std::size_t i = 0; i < blocks.size(); ++i) lower[i] = RootBound(blocks[i]);
    if (total() > cap) return stop();
  }
  // Each block gets a share of what is left in proportion to its rows,
  // so that what a small block leaves goes to the later ones.
  std::uint64_t rows_left = 0;
  for (const Block& b : blocks) rows_left += b.rows;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const Block& b = blocks[i];
    // The block's bound that would take the whole past the cap.
    const unsigned others = total() - lower[i];
    const unsigned over = cap == kNoCap ? kNoCap : cap + 1 - others;
    BlockResult solved;
    {
      Share share(budget, budget.Part(b.rows, rows_left));
      solved = SolveBlock(b, *share, random, over);
    }
    lower[i] = std::max(lower[i], solved.lower);
    if (solved.stopped || (cap != kNoCap && total() > cap && i + 1 < blocks.size())) return stop();
    for (Index c : solved.columns) choice.columns.push_back(b.global[c]);
    rows_left -= b.rows;
    choice.proven = choice.proven && solved.lower == solved.columns.size();
  }
  choice.lower = choice.proven ? static_cast<unsigned>(choice.columns.size()) : total();
  std::sort(choice.columns.begin(), choice.columns.end());
  return choice;
}

}  // namespace cover::search
