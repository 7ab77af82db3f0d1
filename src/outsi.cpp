// OutSI: the vector table appended to the Simulation File.
#include <cassert>
#include <cstdio>
#include <cstring>

#include "outputs.h"
#include "platform/platform.h"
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
  const OutputRow& file = OutputFor(".SI");
  platform::TextOut Fout;
  if (!Fout.Attach(OutputHandle(file))) Error(file.open_code);

  WriteLabels(Fout);

  // A row: the address digits and the data levels, each followed by a
  // blank, with five more blanks between the two.
  constexpr std::size_t kRow = 1 + 2 * kMaxLines + 5 + 2 * 8;
  char blanks[kRow];
  std::memset(blanks, ' ', sizeof blanks);
  // Read into locals: every character written could, for the compiler,
  // have changed a global.
  const IntTyp* const OZ = PROM.OZ;
  const IntTyp* const DC = PROM.DC;
  const LdxTyp LG = PROM.LG;
  const unsigned lines = NI;
  const std::size_t row = 1 + 2 * lines + 5 + 2 * 8;
  LdxTyp I = 0;
  while (I < LG) {
    if (DC[I] != kDefined) {
      ++I;
      continue;
    }
    IntTyp VEC = OZ[I];
    LdxTyp J = I + 1;
    while (J < LG && OZ[J] == VEC && DC[J] == kDefined) ++J;

    // Cut the run into the largest aligned blocks that fit in it.
    while (I < J) {
      unsigned K = 0;
      while (K < lines && (I & (1u << K)) == 0) ++K;
      while (I + (1u << K) > J) --K;
      LdxTyp L = I + (1u << K);

      // The digits are computed, not chosen: which of the two a bit of
      // a random PROM takes cannot be predicted.
      char* line = Fout.LineSpace(kRow);
      std::memcpy(line, blanks, kRow);
      std::size_t n = 1;
      for (unsigned i = 0; i < lines; ++i, n += 2) {
        line[n] = i < lines - K ? static_cast<char>('0' + ((I >> (lines - 1 - i)) & 1u)) : 'X';
      }
      n += 5;
      for (int bit = 7; bit >= 0; --bit, n += 2) line[n] = "LH"[(VEC >> bit) & 1u];
      assert(n == row);
      Fout.EndLine(row);
      I = L;
    }
  }
  if (!Fout.Finish()) Error(file.write_code);
}
