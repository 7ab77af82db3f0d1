// The devices' own numbers, shared by the placement and the writers:
// pins, columns in each mode, output cells and their rows, and where the
// configuration fields lie. Fuse of an array cell = row x columns +
// column; '0' connects a column to its row.
#ifndef VESKA_GAL_FACTS_H
#define VESKA_GAL_FACTS_H

#include <array>
#include <vector>

#include "gal.h"

namespace gal::facts {

constexpr int kNoColumn = -1;

// One output cell in fuse order (cell k runs from the highest output pin
// down). Its rows are first_row .. first_row + row_count - 1; on the
// 22V10 (and on the 16V8 and 20V8 in complex mode) the first is its
// output-enable row.
struct Cell {
  unsigned pin;
  unsigned first_row;
  unsigned row_count;
};

struct Facts {
  Device device;
  unsigned pins;
  unsigned gnd, vcc;
  unsigned rows, columns;
  unsigned fuses;                     // *QF
  std::array<unsigned, 12> line_pin;  // the own pin of A0.., as many as line_pins
  unsigned line_pins;
  std::array<unsigned, 14> dedicated;  // input pins that are no cell's, in pin order
  unsigned dedicated_count;
  std::array<unsigned, 8> data_pin;  // the default pin of D0..D7
  std::array<Cell, 10> cells;        // in fuse order
  unsigned cell_count;
  std::array<int, 25> simple_column;       // true column of each pin (22V10: its only mode)
  std::array<int, 25> complex_column;      // 16V8, 20V8 in complex mode
  unsigned polarity_base;                  // XOR(k), or S0 of cell k
  unsigned polarity_stride;                // 1 (XOR), or 2 (S0 S1 pairs)
  std::array<unsigned, 6> config_lengths;  // the configuration fields after the array, in order
  unsigned config_fields;
};

const Facts& Of(Device device);

const Cell* CellAt(const Facts& f, unsigned pin);

// The true column of `pin` in `mode`, or kNoColumn when no product term
// can read it there.
int Column(const Facts& f, Mode mode, unsigned pin);

// Terms a cell holds in `mode`, and the row of its first term.
unsigned TermCapacity(const Facts& f, Mode mode, const Cell& cell);
unsigned FirstTermRow(const Facts& f, Mode mode, const Cell& cell);
bool HasEnableRow(const Facts& f, Mode mode);

// An output as it is written: a constant, or terms on lines below
// `lines` only (see gal.h).
enum class Kind { kGnd, kVcc, kTerms };

struct Written {
  Kind kind;
  bool active_high;
  std::vector<cover::Cube> terms;  // kTerms only; care and value within the lines
};

Written Normalise(const Output& output, unsigned lines);
unsigned RowsOf(const Written& w);

}  // namespace gal::facts

#endif
