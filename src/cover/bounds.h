// The Lagrangian bound, in integers so that it is the same on any
// machine: with multipliers u >= 0 on the rows (scaled by kScale),
// L(u) = sum of u + sum over columns of min(0, kScale - u of its rows)
// is at most kScale times any cover's size, so ceil(L / kScale) bounds
// the cover from below. Subgradient steps toward the cover in hand raise
// L: a row covered by no column of negative reduced cost gains, one
// covered by several loses. The bound of a whole block (Lagrangian) and
// the exact search's bound at a node take their steps from one routine.
#ifndef VESKA_COVER_BOUNDS_H
#define VESKA_COVER_BOUNDS_H

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "search.h"
#include "shared.h"

namespace cover::search {

constexpr std::int64_t kScale = std::int64_t{1} << 16;

// Where the multipliers and the subgradient live, indexed by the block's
// rows; `reduced`, where not empty, gets the reduced cost of each column
// at the last value, indexed by the block's columns.
struct Multipliers {
  std::vector<std::int64_t>& u;
  std::vector<std::int32_t>& step;  // 1 minus the columns of negative reduced cost
  std::vector<std::int64_t>* reduced = nullptr;
};

// Rounds of subgradient steps over `rows` and `columns` of b, a column's
// rows counted only where `bare` holds them (all of them where bare is
// null). Each round takes L(u) and its subgradient and gives the round
// and the value to `rate`, which returns the step's factor in 64ths, or
// 0 to stop with that value; the multipliers then step toward `target`
// columns. Returns the last value taken.
std::int64_t Ascend(const Block& b, std::span<const unsigned> rows, std::span<const Index> columns,
                    const std::uint64_t* bare, unsigned target, unsigned rounds, Multipliers m,
                    const std::function<std::int64_t(unsigned round, std::int64_t value)>& rate);

// The bound of a whole block.
class Lagrangian {
 public:
  explicit Lagrangian(const Block& b);

  // The bound after at most `rounds` steps toward `target`, the size of
  // a cover in hand; it stops once the bound reaches the target.
  unsigned Run(unsigned target, unsigned rounds, Budget& budget);

 private:
  const Block& b_;
  std::vector<unsigned> rows_;
  std::vector<Index> columns_;
  std::vector<std::int64_t> u_;
  std::vector<std::int32_t> step_;
};

}  // namespace cover::search

#endif
