// --fill: the addresses that the PROM File leaves out hold a byte the user
// names, as a programmer's blank fill does, instead of being don't-cares.
#include "veska.h"

void FillHoles() {
  if (!Fill) return;
  for (LdxTyp a = 0; a < PROM.LG; ++a) {
    if (PROM.DC[a] == kDefined) continue;
    PROM.OZ[a] = *Fill;
    PROM.DC[a] = kDefined;
  }
}
