// --size: the PROM's number of addresses as the user knows it, where the
// file alone would guess it from its highest byte (dumpers leave out the
// top runs of FF, and a guess then drops address lines).
#include <cstdio>

#include "veska.h"

IntTyp AddressLines(LdxTyp top) {
  const LdxTyp words = PromAddresses.value_or(top);
  IntTyp lines = 0;
  while ((LdxTyp{1} << lines) < words) ++lines;
  return lines;
}

void CheckInSize(LdxTyp address) {
  if (!PromAddresses || address < *PromAddresses) return;
  char note[120];
  std::snprintf(note, sizeof note, " The PROM has %u address%s (--size); the file holds data at 0x%03X.\n",
                static_cast<unsigned>(*PromAddresses), *PromAddresses == 1 ? "" : "es", static_cast<unsigned>(address));
  Error(kPromTooLarge, note);
}
