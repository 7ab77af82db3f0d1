// Every pin of a placed design, as the board sees it: its number, the
// name the source gives it and what it does there. The source's pin
// lines and the pinout drawing read this one list, so that they never
// name a pin apart.
#ifndef VESKA_GAL_PINOUT_H
#define VESKA_GAL_PINOUT_H

#include <string>
#include <vector>

#include "gal.h"

namespace gal {

enum class PinRole {
  kAddress,   // an address line of the PROM
  kData,      // a data bit's output
  kEnable,    // one of the enables
  kExpander,  // a cell that holds part of an output's terms: wired to nothing
  kSpare,     // an output cell that carries nothing: wired to nothing
  kUnused,    // an input pin that carries nothing
  kGnd,
  kVcc,
};

struct Pin {
  unsigned number = 0;
  PinRole role = PinRole::kUnused;
  std::string name;  // as the source names it: the signal's name, NC, GND or VCC
  // The signal carried: "A3", "D0", "/CE1"; an expander's, the data bit
  // it feeds; empty for none.
  std::string signal;
  bool read = true;        // kAddress: some placed cover reads the line
  bool drives = false;     // kSpare: its cell drives, whatever the design (Placement::driving)
  unsigned lent_from = 0;  // kAddress, kEnable: 1 + the line whose own pin this is, lent; 0 where not
};

// Pins 1 to the device's count, in order. Empty when nothing is placed
// (a pin file that cannot be used).
std::vector<Pin> PinsOf(const Placed& placed);

}  // namespace gal

#endif
