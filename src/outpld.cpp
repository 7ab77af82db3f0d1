// OutPLD: the equation of data bit BB appended to the PLD Design File.
#include <bit>
#include <cstdio>
#include <cstring>

#include "outputs.h"
#include "platform/platform.h"
#include "veska.h"

namespace {

// The text of every literal, with and without the "& " that joins it to
// the one before: an equation of 2048 terms has some 25000 of them.
// Strides of powers of two keep finding one a matter of shifts.
struct alignas(16) Literal {
  char text[8];
  unsigned char size;
};

constexpr Literal Spell(bool joined, bool complemented, unsigned j) {
  Literal l{};
  auto add = [&l](char c) { l.text[l.size++] = c; };
  if (joined) {
    add('&');
    add(' ');
  }
  if (complemented) {
    add('!');
    add(' ');
  }
  add('A');
  if (j >= 10) add('1');
  add(static_cast<char>('0' + j % 10));
  add(' ');
  return l;
}

// At [joined << 5 | complemented << 4 | line].
struct Literals {
  Literal spelled[64];
  constexpr Literals() : spelled{} {
    for (unsigned joined = 0; joined < 2; ++joined) {
      for (unsigned complemented = 0; complemented < 2; ++complemented) {
        for (unsigned j = 0; j < kMaxLines; ++j) spelled[joined << 5 | complemented << 4 | j] = Spell(joined, complemented, j);
      }
    }
  }
};

constexpr Literals kLiterals;

// A line is assembled in place in the stream's buffer. The contract, all
// of it here:
// - A Line always holds a room of kRoom characters from LineSpace; End
//   commits the characters used and the line end, then takes the next
//   room at once, so that adding never tests for space.
// - A literal is copied whole, all of its 8 characters, and counts only
//   its size: kRoom holds the longest line and 8 characters more.
// - The room taken after the last line is given up, unwritten, by the
//   stream's next plain Write (the ";" line): nothing of it reaches the
//   file.
class Line {
 public:
  explicit Line(platform::TextOut& out) : out_(out), text_(out.LineSpace(kRoom)) {}
  void Add(std::string_view text) {
    std::memcpy(text_ + used_, text.data(), text.size());
    used_ += text.size();
  }
  void AddLiteral(FlgTyp joined, bool complemented, IntTyp j) {
    const Literal& l = kLiterals.spelled[(joined & 1u) << 5 | (complemented ? 16u : 0u) | (j & 15u)];
    std::memcpy(text_ + used_, l.text, sizeof l.text);
    used_ += l.size;
  }
  void End() {
    out_.EndLine(used_);
    text_ = out_.LineSpace(kRoom);
    used_ = 0;
  }

 private:
  // "        # " and twelve "& ! A11 ", and a whole literal's slack.
  static constexpr std::size_t kLongestLine = 10 + kMaxLines * 8;
  static constexpr std::size_t kRoom = kLongestLine + sizeof(Literal::text);
  platform::TextOut& out_;
  char* text_;
  std::size_t used_ = 0;
};

}  // namespace

void OutPLD() {
  const OutputRow& file = OutputFor(".PLD");
  platform::TextOut Fout;
  if (!Fout.Attach(OutputHandle(file))) Error(file.open_code);

  Line line(Fout);
  line.Add(PRODUCT.OS == 0 ? " ! D" : "   D");
  const char digit = static_cast<char>('0' + BB);
  line.Add(std::string_view(&digit, 1));
  line.Add(" = ");
  if (PRODUCT.LG == 0) {
    line.Add("'b'0 ");
    line.End();
  }

  // Read into locals: every character written could, for the compiler,
  // have changed a global.
  const IntTyp* const OZ = PRODUCT.OZ;
  const IntTyp* const DC = PRODUCT.DC;
  const IntTyp LG = PRODUCT.LG;
  const unsigned address_lines = (1u << NI) - 1u;
  FlgTyp Flag1 = 0;
  for (IntTyp i = 0; i < LG; ++i) {
    if (Flag1 != 0) line.Add("        # ");
    Flag1 = 1;
    // The literals in ascending line order, found without a test of
    // every line: in a random PROM whether a line is one is unpredictable.
    FlgTyp Flag2 = 0;
    const unsigned value = OZ[i];
    for (unsigned lines = DC[i] & address_lines; lines != 0; lines &= lines - 1) {
      auto j = static_cast<IntTyp>(std::countr_zero(lines));
      line.AddLiteral(Flag2, (value >> j & 1u) == 0, j);
      Flag2 = 1;
    }
    line.End();
  }
  Fout.Write("        ; \n\n");
  if (!Fout.Finish()) Error(file.write_code);
}
