// What the device table gives in each mode, and the outputs as written.
#include "facts.h"

#include <cstdint>

namespace gal::facts {

using Kind = Written::Kind;

const CellFacts* CellAt(const DeviceFacts& f, unsigned pin) {
  for (unsigned k = 0; k < f.cell_count; ++k)
    if (f.cells[k].pin == pin) return &f.cells[k];
  return nullptr;
}

// The range check comes before the table lookup, so pin 0, which stands for no pin, and numbers
// past the package both give kNoColumn. A device without modes reads simple_column whatever mode
// is passed.
int Column(const DeviceFacts& f, Mode mode, unsigned pin) {
  if (pin == 0 || pin > f.pins) return kNoColumn;
  return mode == Mode::kComplex && f.has_modes ? f.complex_column[pin] : f.simple_column[pin];
}

bool HasEnableRow(const DeviceFacts& f, Mode mode) {
  return f.enable_row_always || (f.has_modes && mode == Mode::kComplex);
}

bool CellsAlike(const DeviceFacts& f) {
  for (unsigned k = 1; k < f.cell_count; ++k)
    if (f.cells[k].row_count != f.cells[0].row_count) return false;
  return true;
}

// row_count includes the enable row where there is one, so a cell of 8 rows holds 7 terms with it.
// FirstTermRow skips that same row; the two must agree.
unsigned TermCapacity(const DeviceFacts& f, Mode mode, const CellFacts& cell) {
  return cell.row_count - (HasEnableRow(f, mode) ? 1 : 0);
}

unsigned FirstTermRow(const DeviceFacts& f, Mode mode, const CellFacts& cell) {
  return cell.first_row + (HasEnableRow(f, mode) ? 1 : 0);
}

Written Normalise(const Output& output, unsigned lines) {
  // Three lines give 0x0007. From 16 up the mask is all ones, which also avoids a shift as wide as
  // the type.
  const auto mask = static_cast<std::uint16_t>(lines >= 16 ? 0xFFFFu : (1u << lines) - 1);
  Written w{Kind::kTerms, output.active_high, {}};
  for (const cover::Cube& t : output.terms) {
    const auto care = static_cast<std::uint16_t>(t.care & mask);
    if (care == 0) {  // the empty product: the OR is 1 everywhere
      w.kind = output.active_high ? Kind::kVcc : Kind::kGnd;
      break;
    }
    w.terms.push_back(cover::Cube{static_cast<std::uint16_t>(t.value & care), care});
  }
  // An OR of no terms is 0, which active low inverts to a constant 1.
  if (w.kind == Kind::kTerms && w.terms.empty()) w.kind = output.active_high ? Kind::kGnd : Kind::kVcc;
  // Terms gathered before an empty one turned up are dropped, since the constant absorbs them.
  if (w.kind != Kind::kTerms) {
    w.terms.clear();
    w.active_high = true;
  }
  return w;
}

unsigned RowsOf(const Written& w) {
  switch (w.kind) {
    case Kind::kGnd:
      return 0;
    case Kind::kVcc:
      return 1;
    case Kind::kTerms:
      break;
  }
  return static_cast<unsigned>(w.terms.size());
}

}  // namespace gal::facts
