// Spare cells as expanders: part of an output's terms summed in cells
// that carry nothing and read back through their feedback; the rules are
// in gal.h.
#ifndef VESKA_GAL_EXPANDERS_H
#define VESKA_GAL_EXPANDERS_H

#include "devices.h"
#include "gal.h"

namespace gal {

// A placement whose pins all fit but whose covers do not: each output
// too large for its cell given expanders from the spare cells that feed
// back in its mode. False, and `p` as it was, where some output still
// does not fit.
bool AddExpanders(const DeviceFacts& f, Placement& p);

}  // namespace gal

#endif
