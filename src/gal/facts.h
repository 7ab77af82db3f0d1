// The device table's answers in a mode, shared by the placement and the
// writers, and an output as the writers put it into its rows.
#ifndef VESKA_GAL_FACTS_H
#define VESKA_GAL_FACTS_H

#include <vector>

#include "devices.h"
#include "gal.h"

namespace gal::facts {

const CellFacts* CellAt(const DeviceFacts& f, unsigned pin);

// The true column of `pin` in `mode`, or kNoColumn when no product term
// can read it there.
int Column(const DeviceFacts& f, Mode mode, unsigned pin);

// Terms a cell holds in `mode`, and the row of its first term.
unsigned TermCapacity(const DeviceFacts& f, Mode mode, const CellFacts& cell);
unsigned FirstTermRow(const DeviceFacts& f, Mode mode, const CellFacts& cell);
bool HasEnableRow(const DeviceFacts& f, Mode mode);
bool CellsAlike(const DeviceFacts& f);  // every cell has as many rows

// An output as it is written (see gal.h).
Written Normalise(const Output& output, unsigned lines);
unsigned RowsOf(const Written& w);

}  // namespace gal::facts

#endif
