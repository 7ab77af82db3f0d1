// Spare cells as expanders: part of an output's terms summed in cells
// that carry nothing and read back through their feedback; the rules are
// in gal.h.
#ifndef VESKA_GAL_EXPANDERS_H
#define VESKA_GAL_EXPANDERS_H

#include <cstdint>

#include "devices.h"
#include "gal.h"

namespace gal {

// A placement whose pins all fit but whose covers do not: each output
// too large for its cell given expanders from the spare cells that feed
// back in its mode. False, and `p` as it was, where some output still
// does not fit.
bool AddExpanders(const DeviceFacts& f, Placement& p);

// The same where AddExpanders leaves some output short, on a device whose
// cells differ: the outputs in `movable` placed afresh, the spares shared
// among those that overflow by a search rather than one at a time.
bool ShareExpanders(const DeviceFacts& f, Placement& p, std::uint8_t movable);

}  // namespace gal

#endif
