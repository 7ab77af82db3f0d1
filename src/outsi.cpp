#include <cstdio>

#include "platform.h"
#include "veska.h"

namespace {

// Rows 1 to 5 of the table: the column labels, inside one comment.
void WriteLabels(platform::TextOut& Fout) {
  Fout.Write("/*--------------------------------------------\n ");
  for (IntTyp i = 0; i < NI; ++i) Fout.Write("A ");
  Fout.Write("     D D D D D D D D \n ");
  for (IntTyp i = 0; i < NI; ++i) {
    auto n = static_cast<unsigned>(NI - 1 - i);
    Fout.WriteNumber(n < 10 ? n : n / 10);
    Fout.Write(" ");
  }
  Fout.Write("     7 6 5 4 3 2 1 0 \n");
  if (NI > 10) {
    Fout.Write(" ");
    for (IntTyp i = 0; i + 10 < NI; ++i) {
      Fout.WriteNumber(static_cast<unsigned>(NI - 1 - i - 10));
      Fout.Write(" ");
    }
    Fout.Write("\n");
  }
  Fout.Write("--------------------------------------------*/\n");
}

}  // namespace

void OutSI() {
  char Outfile[105];
  std::snprintf(Outfile, sizeof Outfile, "%s.SI", Filename);
  platform::TextOut Fout;
  if (!Fout.Open(Outfile, platform::TextOut::Mode::Append)) Error(107);

  WriteLabels(Fout);

  LdxTyp I = 0;
  while (I < PROM.LG) {
    if (PROM.DC[I] != 255) {
      ++I;
      continue;
    }
    IntTyp VEC = PROM.OZ[I];
    LdxTyp J = I + 1;
    while (J < PROM.LG && PROM.OZ[J] == VEC && PROM.DC[J] == 255) ++J;

    // Cut the run into the largest aligned blocks that fit in it.
    while (I < J) {
      IntTyp K = 0;
      while (K < NI && (I & (1u << K)) == 0) ++K;
      while (I + (1u << K) > J) --K;
      LdxTyp L = I + (1u << K);

      char line[64];
      std::size_t n = 0;
      line[n++] = ' ';
      for (IntTyp i = 0; i < NI; ++i) {
        line[n++] = i < NI - K ? ((I >> (NI - 1 - i)) & 1u ? '1' : '0') : 'X';
        line[n++] = ' ';
      }
      for (int b = 0; b < 5; ++b) line[n++] = ' ';
      for (int bit = 7; bit >= 0; --bit) {
        line[n++] = (VEC >> bit) & 1u ? 'H' : 'L';
        line[n++] = ' ';
      }
      Fout.WriteLine(std::string_view(line, n));
      I = L;
    }
  }
  if (!Fout.Finish()) Error(109);
}
