// Error and Message: each code's two lines and exit status, and the shape
// of the usage text.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "support.h"
#include "veska.h"

namespace {

struct ErrorCase {
  IntTyp code;
  const char* message;
  // GoogleTest finds this overload by argument-dependent lookup and prints the parameter with it,
  // so a failing case shows its code, such as 104, rather than the raw bytes of the struct.
  friend void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.code; }
};

class ErrorCodes : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorCodes, PrintsTheCodeAndItsMessageThenEndsWithTheCode) {
  const ErrorCase& c = GetParam();
  ::testing::internal::CaptureStdout();
  IntTyp ended_with = 0;
  try {
    // Error reports its exit status by throwing RunEnd. If it returned instead, ended_with would
    // keep its 0 and a code such as 100 would fail the last check.
    Error(static_cast<ErrTyp>(c.code));
  } catch (const RunEnd& end) {
    ended_with = end.code;
  }
  // The capture works on the descriptor beneath stdio, so text still in the stdout buffer has to
  // be pushed out before it is read back.
  std::fflush(stdout);
  std::string out = ::testing::internal::GetCapturedStdout();
  // The message brings its own leading space and line end, so code 104 must give " X*X*X* Error
  // 104 *X*X*X", then " Checksum error at input PROM File.", each ended by a newline.
  EXPECT_EQ(out, " X*X*X* Error " + std::to_string(c.code) + " *X*X*X\n" + c.message);
  EXPECT_EQ(ended_with, c.code);
}

// Codes 99, 117 and 0 share one fallback message, yet the first line must still show the code that
// was passed.
INSTANTIATE_TEST_SUITE_P(Table, ErrorCodes,
                         ::testing::Values(ErrorCase{100, " Out of memory.\n"},
                                           ErrorCase{101, " Cannot open input PROM File.\n"},
                                           ErrorCase{102, " Input file is not a valid PROM File.\n"},
                                           ErrorCase{103, " Unexpected end of file at input PROM File.\n"},
                                           ErrorCase{104, " Checksum error at input PROM File.\n"},
                                           ErrorCase{105, " Byte size of PROM is too large.\n"},
                                           ErrorCase{106, " Cannot create PLD Design File.\n"},
                                           ErrorCase{107, " Cannot create Simulation File.\n"},
                                           ErrorCase{108, " Cannot write to PLD Design File.\n"},
                                           ErrorCase{109, " Cannot write to Simulation File.\n"},
                                           ErrorCase{110, " PROM does not fit the GAL device.\n"},
                                           ErrorCase{111, " Cannot write to GAL Source File.\n"},
                                           ErrorCase{112, " Cannot write to JEDEC File.\n"},
                                           ErrorCase{99, " Other errors.\n"},
                                           ErrorCase{113, " Cannot use the pin file.\n"},
                                           ErrorCase{114, " JEDEC File does not match the PROM.\n"},
                                           ErrorCase{115, " Cannot read JEDEC File.\n"},
                                           ErrorCase{116, " Cannot write to pinout drawing.\n"},
                                           ErrorCase{117, " Other errors.\n"},
                                           ErrorCase{0, " Other errors.\n"}));

// Empty lines inside the text are kept, but a final newline adds no extra entry: "a\n\nb\n" gives
// "a", "" and "b". The line counts below rely on this.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::string UsageText() {
  ::testing::internal::CaptureStdout();
  Message();
  std::fflush(stdout);
  return ::testing::internal::GetCapturedStdout();
}

TEST(Usage, HasItsFixedTextThenThreePiecesInTheirShape) {
  std::string out = UsageText();
  const std::string fixed =
      "VESKA 1.0 reads a PROM File in Intel MCS-86 format, with a .HEX extension.  It\n"
      "then does a logic minimization of product term and generates a PLD Design File\n"
      "(.PLD) and Simulation File (.SI), which can be read into by some commercial\n"
      "PLD design software to program a PLD.  This program will generate as many\n"
      "product terms as required from the PROM File, but it is possible that some\n"
      "PROM programs have too many product terms to be converted to PLDs.  Maximum\n"
      "size of the PROM is 4k X 8.  To use the program, type:\n"
      "\n"
      "            VESKA   <PROM File name without extension>\n"
      "\n";
  // This has to stop the test on failure: out.substr(fixed.size()) throws on a shorter text, and
  // out.back() needs a text that is not empty.
  ASSERT_EQ(out.substr(0, fixed.size()), fixed);
  ASSERT_EQ(out.back(), '\n');

  std::vector<std::string> rest = Lines(out.substr(fixed.size()));
  // Four lines, a blank, three lines, a blank and four lines make 13, so the indices 0 to 12 used
  // below are in range only once this holds.
  ASSERT_EQ(rest.size(), 4u + 1 + 3 + 1 + 4);
  for (int i : {0, 1, 2, 3, 5, 6, 7}) {
    EXPECT_FALSE(rest[i].empty()) << i;
    EXPECT_NE(rest[i][0], '\t') << i;
  }
  EXPECT_TRUE(rest[4].empty());
  EXPECT_TRUE(rest[8].empty());
  for (int i = 9; i < 13; ++i) EXPECT_EQ(rest[i].substr(0, 2), "\t\t") << i;
  // The search is case-sensitive and the fixed text has only "VESKA", so a match must come from
  // the pieces after it.
  EXPECT_NE(out.find("veska"), std::string::npos);  // names the project
  for (const std::string& line : Lines(out)) EXPECT_LE(line.size(), 80u) << line;
}

// The copying paragraph must name the licence that LICENSE holds, so that
// a change of one without the other shows.
TEST(Usage, NamesTheLicenceOfTheLicenseFile) {
  std::vector<std::string> licence = Lines(support::Slurp(std::string(VESKA_EXAMPLES) + "/../LICENSE"));
  ASSERT_FALSE(licence.empty());
  // The first line must be one word and then " License"; that word becomes the name looked for in
  // the usage text.
  ASSERT_EQ(licence[0].substr(licence[0].find(' ')), " License");
  std::string name = licence[0].substr(0, licence[0].find(' '));

  std::vector<std::string> lines = Lines(UsageText());
  std::string copying;
  for (std::size_t i = 10; i < 14 && i < lines.size(); ++i) copying += lines[i] + " ";
  EXPECT_NE(copying.find("under the " + name + " licence"), std::string::npos) << copying;
}

}  // namespace
