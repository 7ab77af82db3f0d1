#include <cstdio>

#include "platform.h"
#include "veska.h"

namespace {

// A line is assembled whole and written at once: an equation of 2048
// terms has some 20000 tokens.
class Line {
 public:
  void Add(std::string_view text) {
    for (char c : text) text_[used_++] = c;
  }
  void AddLiteral(bool first, bool complemented, IntTyp j) {
    if (!first) Add("& ");
    if (complemented) Add("! ");
    text_[used_++] = 'A';
    if (j >= 10) text_[used_++] = '1';
    text_[used_++] = static_cast<char>('0' + j % 10);
    text_[used_++] = ' ';
  }
  void WriteTo(platform::TextOut& out) {
    out.WriteLine(std::string_view(text_, used_));
    used_ = 0;
  }

 private:
  char text_[128];  // "        # " and twelve "& ! A11 " at most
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
  const char digit = static_cast<char>('0' + BB);
  line.Add(std::string_view(&digit, 1));
  line.Add(" = ");
  if (PRODUCT.LG == 0) {
    line.Add("'b'0 ");
    line.WriteTo(Fout);
  }

  FlgTyp Flag1 = 0;
  for (IntTyp i = 0; i < PRODUCT.LG; ++i) {
    if (Flag1 != 0) line.Add("        # ");
    Flag1 = 1;
    FlgTyp Flag2 = 0;
    for (IntTyp j = 0; j < NI; ++j) {
      auto Amask = static_cast<IntTyp>(1u << j);
      if ((PRODUCT.DC[i] & Amask) == 0) continue;
      line.AddLiteral(Flag2 == 0, (PRODUCT.OZ[i] & Amask) == 0, j);
      Flag2 = 1;
    }
    line.WriteTo(Fout);
  }
  Fout.Write("        ; \n\n");
  if (!Fout.Finish()) Error(108);
}
