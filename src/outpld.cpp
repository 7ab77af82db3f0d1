#include <cstdio>

#include "platform.h"
#include "veska.h"

void OutPLD() {
  char Outfile[105];
  std::snprintf(Outfile, sizeof Outfile, "%s.PLD", Filename);
  platform::TextOut Fout;
  if (!Fout.Open(Outfile, platform::TextOut::Mode::Append)) Error(106);

  Fout.Write(PRODUCT.OS == 0 ? " ! D" : "   D");
  Fout.WriteNumber(BB);
  Fout.Write(" = ");
  if (PRODUCT.LG == 0) Fout.Write("'b'0 \n");

  FlgTyp Flag1 = 0;
  for (IntTyp i = 0; i < PRODUCT.LG; ++i) {
    if (Flag1 != 0) Fout.Write("        # ");
    Flag1 = 1;
    FlgTyp Flag2 = 0;
    for (IntTyp j = 0; j < NI; ++j) {
      auto Amask = static_cast<IntTyp>(1u << j);
      if ((PRODUCT.DC[i] & Amask) == 0) continue;
      if (Flag2 != 0) Fout.Write("& ");
      Flag2 = 1;
      if ((PRODUCT.OZ[i] & Amask) == 0) Fout.Write("! ");
      Fout.Write("A");
      Fout.WriteNumber(j);
      Fout.Write(" ");
    }
    Fout.Write("\n");
  }
  Fout.Write("        ; \n\n");
  if (!Fout.Finish()) Error(108);
}
