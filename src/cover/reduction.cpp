// Reduction to the cyclic core and the core's blocks (see reduction.h).
#include "reduction.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace cover::search {

// Everything starts live and dirty, so the first pass tests the whole matrix. From then on KillRow
// and KillColumn set the marks again. The signatures cover the full sets and stay as built here,
// while the degrees follow each kill.
Reduction::Reduction(const Matrix& m)
    : m_(m), row_live_(m.rows, 1), col_live_(m.Columns(), 1), row_dirty_(m.rows, 1), col_dirty_(m.Columns(), 1),
      row_deg_(m.rows, 0), col_deg_(m.Columns(), 0), row_sig_(m.rows), col_sig_(m.Columns()) {
  Transpose(m.rows, m.start, m.row, row_start_, row_col_);
  for (Index c = 0; c < m.Columns(); ++c) {
    col_deg_[c] = m.start[c + 1] - m.start[c];
    for (std::uint16_t r : Rows(c)) col_sig_[c].Add(r);
  }
  for (unsigned r = 0; r < m.rows; ++r) {
    row_deg_[r] = row_start_[r + 1] - row_start_[r];
    for (Index c : Cols(r)) row_sig_[r].Add(c);
  }
}

void Reduction::Run(Budget& budget) {
  for (bool changed = true; changed;) {
    changed = TakeEssentials();
    // With the budget gone, the loop goes on only while essentials are still found; the dominance
    // passes are skipped.
    if (budget.Exhausted()) continue;
    // The call stands left of the || so that the pass runs even when `changed` is already true.
    changed = DropColumns(budget) || changed;
    changed = DropRows(budget) || changed;
  }
}

namespace {

// Gathers into `rows` and `cols`, in the order reached, the rows and
// columns of the core that columns join to row r0, marking them seen.
void Reach(const Block& core, unsigned r0, std::vector<std::uint8_t>& seen, std::vector<std::uint8_t>& col_seen,
           std::vector<unsigned>& rows, std::vector<Index>& cols) {
  rows.assign(1, r0);
  cols.clear();
  seen[r0] = 1;
  // `rows` doubles as the queue: rows appended in the body are visited by later turns. The loop
  // goes by index because push_back may move the elements.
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
}

// The block of the core's rows and columns given, both ascending,
// renumbered from 0. `local` has a place for each of the core's rows.
Block Part(const Block& core, const std::vector<unsigned>& rows, const std::vector<Index>& cols,
           std::vector<std::uint16_t>& local) {
  Block b;
  b.rows = static_cast<unsigned>(rows.size());
  // `local` is not cleared between blocks. Entries left by an earlier block do no harm, since a
  // block's columns hold rows of that block alone, and those are written here.
  for (unsigned i = 0; i < rows.size(); ++i) local[rows[i]] = static_cast<std::uint16_t>(i);
  for (Index c : cols) {
    for (std::uint16_t r : core.RowsOf(c)) b.col_row.push_back(local[r]);
    b.col_start.push_back(static_cast<Index>(b.col_row.size()));
    b.weight.push_back(core.weight[c]);
    b.global.push_back(core.global[c]);
  }
  b.Transpose();
  return b;
}

}  // namespace

Block Reduction::Core(std::vector<unsigned>& live_rows) const {
  std::vector<std::uint16_t> dense(m_.rows, 0);  // a live row's index among the live ones
  live_rows.clear();
  for (unsigned r = 0; r < m_.rows; ++r) {
    if (row_live_[r] == 0) continue;
    // Numbers are given in ascending order, so the renumbered rows of a column stay ascending.
    // With rows 1 and 4 live, dense[1] is 0 and dense[4] is 1.
    dense[r] = static_cast<std::uint16_t>(live_rows.size());
    live_rows.push_back(r);
  }
  Block core;
  core.rows = static_cast<unsigned>(live_rows.size());
  // Ascending c keeps the matrix's column order, and with it the order by weight, lightest first.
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
  return core;
}

std::vector<Block> Reduction::Blocks() const {
  std::vector<unsigned> live_rows;
  Block core = Core(live_rows);
  std::vector<Block> blocks;
  std::vector<std::uint8_t> seen(core.rows, 0);
  std::vector<std::uint8_t> col_seen(core.Columns(), 0);
  std::vector<std::uint16_t> local(core.rows, 0);
  std::vector<unsigned> rows;
  std::vector<Index> cols;
  for (unsigned r0 = 0; r0 < core.rows; ++r0) {
    if (seen[r0] != 0) continue;
    Reach(core, r0, seen, col_seen, rows, cols);
    // All of the core in one block: the core is that block, uncopied.
    if (rows.size() == core.rows) {
      // `core` is moved from here and must not be read again, hence the return at once. Its rows
      // are numbered as in live_rows, which therefore serves as the block's row list.
      blocks.push_back(std::move(core));
      Symmetries(blocks.back(), live_rows);
      return blocks;
    }
    // Reach gives the order of discovery; Part needs ascending lists so that the block's columns
    // and rows keep their order.
    std::sort(rows.begin(), rows.end());
    std::sort(cols.begin(), cols.end());
    blocks.push_back(Part(core, rows, cols, local));
    std::vector<unsigned> block_rows;
    // From the core's numbering back to the matrix's, in which Symmetries expects its rows.
    for (unsigned r : rows) block_rows.push_back(live_rows[r]);
    Symmetries(blocks.back(), block_rows);
  }
  return blocks;
}

void Reduction::Symmetries(Block& b, const std::vector<unsigned>& rows) const {
  if (m_.symmetries.empty()) return;
  // All ones marks a row or column outside the block. For block rows 2 and 5, row_at[2] is 0 and
  // row_at[5] is 1; a symmetry that swaps them becomes the local map {1, 0}, and one that sends
  // row 5 to row 7 finds the mark and is left out.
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

// Call this once per row, while it is live: a second call would take it off the column counts
// twice. The counts of dead columns are lowered too, which is harmless as they are not consulted.
void Reduction::KillRow(unsigned r) {
  row_live_[r] = 0;
  for (Index c : Cols(r)) {
    --col_deg_[c];
    col_dirty_[c] = 1;
  }
}

void Reduction::KillColumn(Index c) {
  col_live_[c] = 0;
  for (std::uint16_t r : Rows(c)) {
    --row_deg_[r];
    row_dirty_[r] = 1;
  }
}

// Every live row of c dies with it, so no surviving row loses a live column here. TakeEssentials
// can thus go on through its pass with the degrees of the remaining rows unchanged.
void Reduction::Take(Index c) {
  taken_.push_back(c);
  for (std::uint16_t r : Rows(c)) {
    if (row_live_[r] != 0) KillRow(r);
  }
  KillColumn(c);
}

bool Reduction::TakeEssentials() {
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

// Dead rows of c are ignored. The binary search relies on the matrix holding the rows of a column
// in ascending order.
bool Reduction::Inside(Index c, Index d) const {
  Span<std::uint16_t> held = Rows(d);
  for (std::uint16_t r : Rows(c)) {
    if (row_live_[r] != 0 && !std::binary_search(held.begin(), held.end(), r)) return false;
  }
  return true;
}

bool Reduction::DropColumns(Budget& budget) {
  bool changed = false;
  std::uint64_t work = 0;
  for (Index c = 0; c < m_.Columns(); ++c) {
    if (col_live_[c] == 0 || col_dirty_[c] == 0) continue;
    // Pays for the column examined before this one. If the units run out, the pass ends before c's
    // mark is cleared, and c stays dirty.
    if (!budget.Spend(work)) return changed;
    work = 2 * Rows(c).size() + 4;
    col_dirty_[c] = 0;
    // A column with no live row left can cover nothing more. Dropping it here also means that the
    // pivot search below finds a row.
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
      // A column that holds all of c's live rows must hold the pivot too, so scanning the columns
      // of one row is enough; the row with the fewest live columns makes that scan shortest.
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
      // A cheap filter before the exact test: a bit missing from d's signature proves that some
      // live row of c is not in d. Bits that all fit prove nothing, as different rows can share a
      // bit.
      if (!sig.Inside(col_sig_[d])) continue;
      work += 4 * Rows(c).size();
      if (!Inside(c, d)) continue;
      // Equal live rows and weight: the later of the two goes, but not
      // where symmetries are kept: which one is later is not symmetric.
      bool equal = col_deg_[d] == col_deg_[c] && m_.weight[d] == m_.weight[c];
      if (equal && !m_.symmetries.empty()) continue;
      // If columns 3 and 7 are equal, 7 goes whichever of them is c. With c = 3 the scan goes on,
      // since c is still live; with c = 7 it ends. A live row of a dropped column keeps the other
      // one, so no row is left without a live column.
      Index gone = equal ? std::max(c, d) : c;
      KillColumn(gone);
      changed = true;
      if (gone == c) break;
    }
  }
  return changed;
}

bool Reduction::Within(unsigned r2, unsigned r1) const {
  Span<Index> held = Cols(r1);
  for (Index c : Cols(r2)) {
    if (col_live_[c] != 0 && !std::binary_search(held.begin(), held.end(), c)) return false;
  }
  return true;
}

// The mirror of DropColumns, but the row examined is the one that stays, except among equals: r2
// looks for rows r1 whose live columns include its own. If r2 has live columns 4 and 9 and r1 has
// 4, 6 and 9, whichever column covers r2 covers r1 as well, so r1 goes.
bool Reduction::DropRows(Budget& budget) {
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
      // An r1 that has all of r2's live columns lies in each of them, so the rows of the column
      // with the fewest live rows are the only candidates.
      if (col_deg_[c] < fewest) {
        fewest = col_deg_[c];
        pivot = c;
      }
    }
    // Without a live column in r2 there is no pivot to scan.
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
      // This marks the columns of the lost row dirty, so the next DropColumns looks at them again;
      // that is how one kind of drop leads to the other.
      KillRow(gone);
      changed = true;
      if (gone == r2) break;
    }
  }
  return changed;
}

}  // namespace cover::search
