// The pinout drawing: the chosen device's DIP package seen from above,
// pin 1 at the top left beside the notch, every pin with its number, its
// name as the source gives it, and a line on what it does (see Pinout).
#ifndef VESKA_GAL_PINOUT_SVG_H
#define VESKA_GAL_PINOUT_SVG_H

#include <string>
#include <string_view>

#include "gal.h"

namespace gal {

// The drawing as an SVG document, lines ending in CR LF; `design` heads
// it (any byte outside printable ASCII shown as '?'). Each pin is one
// line, a group with id "pin-N" and its role as class, whose text
// elements of class "number", "name" and "role" say what is drawn.
// Empty when the design does not fit.
std::string PinoutSvg(const Placed& placed, std::string_view design);

}  // namespace gal

#endif
