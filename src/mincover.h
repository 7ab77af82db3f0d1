// The minimal-cover mode's result per data bit, kept after PRODUCT is
// released for the report and the GAL files.
#ifndef VESKA_MINCOVER_H
#define VESKA_MINCOVER_H

#include <array>
#include <vector>

#include "cover/cover.h"
#include "gal.h"
#include "veska.h"

struct ChosenTyp {
  std::vector<cover::Cube> cubes;  // as written to the PLD Design File
  FlgTyp OS = 1;                   // as PRODUCT.OS
  bool proven = false;             // no cover of either sense has fewer terms
};

// Written by MinCover for data bit BB; read by ReportCovers and OutGAL.
extern std::array<ChosenTyp, 8> Chosen;

// The eight chosen covers on the device of GalTarget.
gal::Design ChosenDesign();

#endif
