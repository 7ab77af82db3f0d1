#include <cstdio>
#include <cstring>

#include "platform.h"
#include "veska.h"

namespace {

// A term's line is assembled whole: one write per line, not per token.
class Line {
 public:
  void Add(const char* text) {
    std::size_t n = std::strlen(text);
    std::memcpy(text_ + used_, text, n);
    used_ += n;
  }
  void AddLine(IntTyp j) {
    text_[used_++] = 'A';
    if (j >= 10) text_[used_++] = '1';
    text_[used_++] = static_cast<char>('0' + j % 10);
    text_[used_++] = ' ';
  }
  void WriteTo(platform::TextOut& out) {
    out.Write(std::string_view(text_, used_));
    used_ = 0;
  }

 private:
  char text_[160];  // "        # " and twelve "& ! A11 ", with room to spare
  std::size_t used_ = 0;
};

}  // namespace

void OutPLD() {
  char Outfile[105];
  std::snprintf(Outfile, sizeof Outfile, "%s.PLD", Filename);
  platform::TextOut Fout;
  if (!Fout.Open(Outfile, platform::TextOut::Mode::Append)) Error(106);

  Line line;
  line.Add(PRODUCT.OS == 0 ? " ! D" : "   D");
  char digit[2] = {static_cast<char>('0' + BB), '\0'};
  line.Add(digit);
  line.Add(" = ");
  if (PRODUCT.LG == 0) line.Add("'b'0 \n");

  FlgTyp Flag1 = 0;
  for (IntTyp i = 0; i < PRODUCT.LG; ++i) {
    if (Flag1 != 0) line.Add("        # ");
    Flag1 = 1;
    FlgTyp Flag2 = 0;
    for (IntTyp j = 0; j < NI; ++j) {
      auto Amask = static_cast<IntTyp>(1u << j);
      if ((PRODUCT.DC[i] & Amask) == 0) continue;
      if (Flag2 != 0) line.Add("& ");
      Flag2 = 1;
      if ((PRODUCT.OZ[i] & Amask) == 0) line.Add("! ");
      line.AddLine(j);
    }
    line.Add("\n");
    line.WriteTo(Fout);
  }
  line.Add("        ; \n\n");
  line.WriteTo(Fout);
  if (!Fout.Finish()) Error(108);
}
