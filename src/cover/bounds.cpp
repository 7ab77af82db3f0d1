// The subgradient steps of the Lagrangian bound (see bounds.h).
#include "bounds.h"

#include <algorithm>

namespace cover::search {
namespace {

// Turns a scaled value into whole columns, rounding up: 65536 gives 1 and 65537 gives 2. Zero or
// less gives 0.
unsigned Ceil(std::int64_t value) { return value <= 0 ? 0u : static_cast<unsigned>((value + kScale - 1) / kScale); }

}  // namespace

std::int64_t Ascend(const Block& b, std::span<const unsigned> rows, std::span<const Index> columns,
                    const std::uint64_t* bare, unsigned target, unsigned rounds, Multipliers m,
                    const std::function<std::int64_t(unsigned round, std::int64_t value)>& rate) {
  std::vector<std::int64_t>& u = m.u;
  std::vector<std::int32_t>& step = m.step;
  auto held = [bare](std::uint16_t r) { return bare == nullptr || (bare[r / 64] >> (r % 64) & 1u) != 0; };
  std::int64_t value = 0;
  for (unsigned round = 0; round < rounds; ++round) {
    value = 0;
    for (unsigned r : rows) {
      value += u[r];
      step[r] = 1;
    }
    for (Index c : columns) {
      std::int64_t reduced = kScale;
      for (std::uint16_t r : b.RowsOf(c)) {
        if (held(r)) reduced -= u[r];
      }
      if (m.reduced != nullptr) (*m.reduced)[c] = reduced;
      if (reduced < 0) {
        value += reduced;
        for (std::uint16_t r : b.RowsOf(c)) {
          if (held(r)) --step[r];
        }
      }
    }
    // The rate is asked before the multipliers move, so a stop here leaves u and the reduced costs
    // matching the returned value.
    const std::int64_t factor = rate(round, value);
    if (factor == 0) break;
    std::int64_t norm = 0;
    for (unsigned r : rows) {
      // A multiplier at 0 cannot fall, so its downward step is dropped; left in, it would swell
      // the norm and shorten the other rows' steps.
      if (u[r] == 0 && step[r] < 0) step[r] = 0;
      norm += std::int64_t{step[r]} * step[r];
    }
    if (norm == 0) break;
    std::int64_t gap = std::int64_t{target} * kScale - value;
    // With target 3, value 2 * kScale, factor 64 and norm 4, a row of step 1 gains 65536 * 64 /
    // 256 = 16384. The lower clamp keeps u >= 0, which the bound needs.
    for (unsigned r : rows) u[r] = std::clamp<std::int64_t>(u[r] + factor * gap * step[r] / (64 * norm), 0, 2 * kScale);
  }
  return value;
}

Lagrangian::Lagrangian(const Block& b) : b_(b), rows_(b.rows), columns_(b.Columns()), u_(b.rows, 0), step_(b.rows, 0) {
  for (unsigned r = 0; r < b.rows; ++r) {
    rows_[r] = r;
    // A row with 4 columns starts at 16384. Each row needs at least one column, or this divides by
    // zero.
    u_[r] = kScale / static_cast<std::int64_t>(b.ColumnsOf(r).size());
  }
  for (Index c = 0; c < b.Columns(); ++c) columns_[c] = c;
}

// The value can drop between rounds, so the best one is kept. The multipliers stay in u_, and
// another call goes on from them.
unsigned Lagrangian::Run(unsigned target, unsigned rounds, Budget& budget) {
  std::int64_t best = 0;
  std::int64_t factor = 128;  // in 64ths
  unsigned stalled = 0;
  const std::uint64_t per_round = 2 * b_.col_row.size() + 2 * b_.Columns() + 4 * b_.rows;
  // The budget pays for each round before it counts; the step's factor
  // halves after 16 rounds without a better bound.
  Ascend(b_, rows_, columns_, nullptr, target, rounds, {u_, step_}, [&](unsigned, std::int64_t value) -> std::int64_t {
    if (!budget.Spend(per_round)) return 0;
    if (value > best) {
      best = value;
      stalled = 0;
    } else if (++stalled >= 16) {
      // From 128, the eighth halving gives 0 and ends the run.
      factor /= 2;
      stalled = 0;
      if (factor == 0) return 0;
    }
    if (Ceil(best) >= target) return 0;
    return factor;
  });
  return Ceil(best);
}

}  // namespace cover::search
