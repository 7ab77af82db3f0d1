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
    Share part(budget, budget.Part(3, 5));
    std::uint64_t steps = (unlimited ? kStepsPerRow : kBudgetStepsPerRow) * b.rows;
    s.Replace(Weighting(b).Run(s.Columns(), *part, steps, bound, random));
    proven = bound >= s.Size().count;
  }
  // The Lagrangian bound, its steps aimed at the cover found: it stops
  // early where the two meet, as they most often do. Under a budget only
  // where it may meet it: the independent-set bound within a fifth.
  if (!proven && (unlimited || 4 * (s.Size().count - bound) <= bound)) {
    Share part(budget, budget.Part(1, 2));
    bound = std::max(bound, Lagrangian(b).Run(s.Size().count, kBoundRounds, *part));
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
  {
    Share tests(budget, budget.Part(1, 4));
    reduction.Run(*tests);
  }
  choice.columns = reduction.Taken();
  Random random(0x7665736B61ull);
  std::vector<Block> blocks = reduction.Blocks();
  // Each block gets a share of what is left in proportion to its rows,
  // so that what a small block leaves goes to the later ones.
  std::uint64_t rows_left = 0;
  for (const Block& b : blocks) rows_left += b.rows;
  for (const Block& b : blocks) {
    bool proven = false;
    {
      Share share(budget, budget.IsComplete() ? budget : Budget(budget.Left() / rows_left * b.rows));
      for (Index c : SolveBlock(b, *share, proven, random)) choice.columns.push_back(b.global[c]);
    }
    rows_left -= b.rows;
    choice.proven = choice.proven && proven;
  }
  std::sort(choice.columns.begin(), choice.columns.end());
  return choice;
}

}  // namespace cover::search
