// Pin files that cannot be honoured, one row each: the run ends with 113,
// the next console line names the line of the file and why, NAME.PLD and
// NAME.SI are complete, and NAME.GAL and NAME.JED are neither created nor
// changed. Then the pin files that can be: where the signals go.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gal_source.h"
#include "jedec_reader.h"
#include "support.h"

namespace {

using support::Failure;
using support::RunProgram;
using support::Slurp;
using support::Spit;
namespace fs = std::filesystem;

// 32 bytes: D0..D3 are A0..A3, D4 is A0 AND A1, D5..D7 are 0; no cover
// reads A4. As a raw dump, P.bin.
std::string Prom() {
  std::string bytes(32, '\0');
  // Bits 0 to 3 copy the address, and 0x10 is added when A0 and A1 are both 1. Address 7 gives
  // 0x07 | 0x10 = 0x17 and address 23 gives 0x17 as well, so A4 changes nothing. The rows that pin
  // A4 as an unread line depend on this.
  for (unsigned a = 0; a < 32; ++a) bytes[a] = static_cast<char>((a & 0x0F) | ((a & 3) == 3 ? 0x10 : 0));
  return bytes;
}

// One row of the fault table. It is an aggregate filled by position, so the member with a default
// comes last and most rows can leave it out.
struct FaultCase {
  const char* what;
  std::vector<std::string> options;  // before -b P.bin
  std::string pins;                  // the pin file, P.pins
  unsigned line;                     // 0: the file as a whole
  std::string why;                   // the end of the console's line, before the '.'
  // P.pins is written whatever this says, so a row that names another file leaves its pins empty.
  std::string file = "P.pins";       // the name --pins gives
  // gtest finds this by argument lookup and names a failing row by its description instead of
  // dumping the bytes of the struct.
  friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.what; }
};

class GalPinFileFault : public ::testing::TestWithParam<FaultCase> {};

// Runs the program once for a row and compares the end of the console output with a message put
// together from the row, then looks at the four files the run could have written.
TEST_P(GalPinFileFault, EndsWith113NamingTheLine) {
  const FaultCase& c = GetParam();
  support::TempDir dir;
  Spit(dir / "P.bin", Prom());
  Spit(dir / "P.pins", c.pins);
  // Both halves of "neither created nor changed" are covered: P.GAL exists beforehand and must
  // keep its text, while P.JED does not exist and must not appear.
  Spit(dir / "P.GAL", "old\n");  // an old source stays; no fuse map appears
  std::vector<std::string> args = c.options;
  args.insert(args.end(), {"--pins", c.file, "-b", "P.bin"});
  const support::RunResult run = RunProgram(args, dir.path(), "y\ny\n");
  EXPECT_EQ(run.status, 113) << run.out;
  EXPECT_EQ(run.err, "");
  const std::string where = c.line == 0 ? " " : ", line " + std::to_string(c.line) + ": ";
  const std::string ending = Failure(113) + " Pin file " + c.file + where + c.why + ".\n";
  // Matching the end, not just some part, also checks that nothing is printed after the reason.
  EXPECT_TRUE(run.out.ends_with(ending)) << run.out << "\nexpected the end\n" << ending;
  // The closing phrase of the file stands for its completeness: a fault in the pin file must not
  // cut short the PLD and SI output.
  EXPECT_NE(Slurp(dir / "P.PLD").find("End of Logic Description"), std::string::npos);
  EXPECT_NE(Slurp(dir / "P.SI").find("End of Simulation Data"), std::string::npos);
  EXPECT_EQ(Slurp(dir / "P.GAL"), "old\n");
  EXPECT_FALSE(fs::exists(dir / "P.JED"));
}

const std::vector<std::string> k16V8 = {"-g", "16V8"};
// Leaving out D4 to D7 frees four of the eight cell pins, 12 to 19, which the rows that pin an
// address line to 12, 16 or 17 need.
const std::vector<std::string> k16V8Low = {"-g", "16V8", "--bits", "0-3"};
// The slash marks CE1 as active low and is not part of its name, so pin files write CE1. Enables
// also force complex mode on this device.
const std::vector<std::string> k16V8Enabled = {"-g", "16V8", "--enable", "/CE1,OE"};

// Where a row has two signals, the line number shows which one is blamed. The same pair in either
// order gives different reasons: after "A0 16" complex mode is settled and pin 12 fails, while
// after "A1 12" pin 16 fails and both modes are explained. Messages give a signal in its standard
// spelling (d0 becomes D0) but a new name as typed. The byte-order mark is a literal of its own
// because the D and 1 after it are hex digits and would be read into the last \x escape.
INSTANTIATE_TEST_SUITE_P(
    Table, GalPinFileFault,
    ::testing::Values(
        FaultCase{"a file that cannot be opened", k16V8, "", 0, "cannot be opened", "P.none"},
        FaultCase{"a file that never ends", k16V8, "", 0, "is larger than a pin file can be", "/dev/zero"},
        FaultCase{"an unknown signal", k16V8, "# adapter\n\nX3 2\n", 3,
                  "X3 is no signal: A0 to A11, D0 to D7 or an enable's name"},
        FaultCase{"an enable that --enable does not give", k16V8, "CE1 2\n", 1,
                  "CE1 is no signal: A0 to A11, D0 to D7 or an enable's name"},
        FaultCase{"a data bit that --bits leaves out", k16V8Low, "D5 16\n", 1, "D5 is left out by --bits"},
        FaultCase{"an address line the PROM that --size gives lacks",
                  {"-g", "16V8", "--size", "32"},
                  "A5 6\n",
                  1,
                  "A5 is no address line of the PROM, whose lines are A0 to A4"},
        FaultCase{"an address line above A11", k16V8, "A12 6\n", 1,
                  "A12 is no signal: A0 to A11, D0 to D7 or an enable's name"},
        FaultCase{"a pin the device lacks", k16V8, "D0 21\n", 1, "the GAL16V8 has no pin 21"},
        FaultCase{"pin 0", k16V8, "D0 0\n", 1, "the GAL16V8 has no pin 0"},
        FaultCase{"pin 0 with leading zeros", k16V8, "D0 000\n", 1, "the GAL16V8 has no pin 0"},
        FaultCase{"a byte-order mark not at the start", k16V8, "D0 12\n\xEF\xBB\xBF" "D1 13\n", 2,
                  "\xEF\xBB\xBF" "D1 is no signal: A0 to A11, D0 to D7 or an enable's name"},
        FaultCase{"a pin that is no number", k16V8, "D0 twelve\n", 1, "the GAL16V8 has no pin twelve"},
        FaultCase{"GND", k16V8, "A0 10\n", 1, "pin 10 is GND"},
        FaultCase{"VCC", {"-g", "22V10"}, "D0 24\n", 1, "pin 24 is VCC"},
        FaultCase{"an output on an input-only pin", k16V8, "D0 3\n", 1,
                  "pin 3 is an input pin, and D0 an output"},
        FaultCase{"an input on an output-only pin of complex mode", k16V8Enabled, "A0 12\n", 1,
                  "pin 12 cannot be an input in complex mode"},
        FaultCase{"an enable on the 20V8's output-only pin 22",
                  {"-g", "20V8", "--bits", "0-3", "--enable", "OE"},
                  "OE 22\n",
                  1,
                  "pin 22 cannot be an input in complex mode"},
        FaultCase{"an input on pin 15 and one on pin 12: complex mode, which cannot read 12", k16V8Low,
                  "A0 16\nA1 12\n", 2, "pin 12 cannot be an input in complex mode"},
        FaultCase{"an address line no cover reads, on a cell pin", k16V8Low, "A4 17\n", 1,
                  "A4 is read by no cover: only a dedicated input pin can take it"},
        FaultCase{"a pin given twice", k16V8, "D0 12\nD1 12\n", 2, "pin 12 is given on line 1 already"},
        FaultCase{"a signal given twice", k16V8, "D0 12\n# moved\nd0 13\n", 3,
                  "D0 is given on line 1 already"},
        FaultCase{"an enable given twice in another case", k16V8Enabled, "ce1 2\nCE1 3\n", 2,
                  "CE1 is given on line 1 already"},
        FaultCase{"a name with a sign", k16V8, "D0 12 ROM_SEL\n", 1,
                  "ROM_SEL cannot be a name: letters and digits only"},
        FaultCase{"a name too long", k16V8, "D0 12 ROMSELECT\n", 1,
                  "ROMSELECT cannot be a name: 1 to 8 letters and digits"},
        FaultCase{"a name of another signal", k16V8, "D0 12 A3\n", 1,
                  "A3 cannot be a name: the name of an address line or data bit"},
        FaultCase{"a reserved name",
                  {"-g", "22V10"},
                  "D0 15 sp\n",
                  1,
                  "sp cannot be a name: a reserved word of the source"},
        FaultCase{"a name beginning with a digit", k16V8, "A0 1 0A\n", 1,
                  "0A cannot be a name: it must begin with a letter"},
        FaultCase{"a name an enable has", k16V8Enabled, "D0 12 ce1\n", 1,
                  "ce1 is the name of the enable CE1 already"},
        FaultCase{"an enable's name as it is spelled", k16V8Enabled, "OE 12 CE1\n", 1,
                  "CE1 is the name of the enable CE1 already"},
        FaultCase{"a renamed enable's new name", k16V8Enabled, "CE1 2 SEL\nD0 12 sel\n", 2,
                  "sel is the name of CE1 already"},
        FaultCase{"an input on pin 12, then one on pin 16 that takes complex mode, which cannot read 12",
                  k16V8Low, "A1 12\nA0 16\n", 2,
                  "pin 16 cannot be an input in simple mode, and complex mode refuses line 1: pin 12 cannot be "
                  "an input in complex mode"},
        FaultCase{"two renames the same but for case", k16V8, "D0 12 Out\nD1 13 OUT\n", 2,
                  "OUT is the name of D0 already"},
        FaultCase{"a line of one word", k16V8, "D0\n", 1, "a line is SIGNAL PIN, or SIGNAL PIN NAME"},
        FaultCase{"a line of four words", k16V8, "D0 12 OUT0 x\n", 1,
                  "a line is SIGNAL PIN, or SIGNAL PIN NAME"},
        FaultCase{"-g auto with a pin that no device can take: the 22V10's reason",
                  {"-g", "auto"},
                  "D0 10\n",
                  1,
                  "pin 10 is an input pin, and D0 an output"}));

// A data bit pinned to a cell too small for its cover is a 110 like any
// cover that does not fit.
TEST(GalPinFile, ACellTooSmallForTheCoverIsNotAFaultOfTheFile) {
  support::TempDir dir;
  std::string bytes(32, '\0');
  // Odd parity of five address lines is 1 at 16 of the 32 addresses, and no two of those differ in
  // a single bit, so no terms merge. Address 7 has three ones and gives 1; address 3 has two and
  // gives 0. The complement needs 16 terms too, so inverting the output does not help.
  for (unsigned a = 0; a < 32; ++a)
    bytes[a] = static_cast<char>(__builtin_popcount(a) & 1);  // 16 terms on D0
  Spit(dir / "P.bin", bytes);
  // Pin 14 is one of the 22V10's smallest cells, with 8 terms. The middle cells hold 16, so it is
  // the pinning that makes this cover fail.
  Spit(dir / "P.pins", "D0 14\n");
  const support::RunResult run = RunProgram({"-g", "22V10", "--one-pass", "--pins", "P.pins", "-b", "P.bin"}, dir.path());
  EXPECT_EQ(run.status, 110) << run.out;
  EXPECT_NE(run.out.find(" GAL22V10 does not fit: D0 takes 16 terms, its cell holds 8.\n"), std::string::npos)
      << run.out;
  EXPECT_FALSE(fs::exists(dir / "P.GAL"));
}

// Pin files that can be honoured: the report's lines, in order.
struct PlacedCase {
  const char* what;
  std::vector<std::string> options;
  std::string pins;
  // A piece may stop partway through a line: " D0         12  D0 " fixes pin and name and leaves
  // the term count open, the last space making sure the name ends there.
  std::vector<std::string> report;  // in order
  friend void PrintTo(const PlacedCase& c, std::ostream* os) { *os << c.what; }
};

class GalPinFilePlaced : public ::testing::TestWithParam<PlacedCase> {};

TEST_P(GalPinFilePlaced, PutsTheSignalsWhereTheFileSays) {
  const PlacedCase& c = GetParam();
  support::TempDir dir;
  Spit(dir / "P.bin", Prom());
  Spit(dir / "P.pins", c.pins);
  std::vector<std::string> args = c.options;
  args.insert(args.end(), {"--pins", "P.pins", "-b", "P.bin"});
  const support::RunResult run = RunProgram(args, dir.path());
  // An assertion that stops the test, since the files read below exist only after a run that
  // succeeds.
  ASSERT_EQ(run.status, 0) << run.out;
  // The mode of the fuse map is the one the assemblers choose for NAME.GAL.
  const jedec::Simulator sim(jedec::ReadJedec(Slurp(dir / "P.JED")));
  // The mode is read from the fuses on one side and worked out from the source text on the other.
  // As integers, both values are readable in a failure message.
  EXPECT_EQ(static_cast<int>(sim.mode()),
            static_cast<int>(galsource::AssemblerMode(galsource::ReadSource(Slurp(dir / "P.GAL")))));
  std::size_t at = 0;
  for (const std::string& piece : c.report) {
    const std::size_t found = run.out.find(piece, at);
    // Must stop here: going on with npos would wrap the next search position round to near the
    // start.
    ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << piece << "\n" << run.out;
    at = found + piece.size();
  }
}

// Leading zeros do not make a number octal: 0018 is pin 18. A4 on pin 9 is accepted though no
// cover reads it, because 9 is a dedicated input; on cell pin 17 the same line is a fault. D0
// takes 1 term because it simply equals A0.
INSTANTIATE_TEST_SUITE_P(
    Table, GalPinFilePlaced,
    ::testing::Values(PlacedCase{"renames and a moved output, the rest by default",
                                 k16V8Low,
                                 "# adapter\nA0 1 ADR0\nD3 19 ROMSEL\n",
                                 // Complex mode, so that the spare pins 15 and 16 float.
                                 {" GAL16V8, complex mode, the pin file's pins, the others default\n",
                                  " A0          1  ADR0\n", " A4             not used\n",
                                  " D0         12  D0 ", " D3         19  ROMSEL "}},
                      PlacedCase{"an input on a pin only complex mode reads takes complex mode",
                                 k16V8Low,
                                 "A0 16\n",
                                 {" GAL16V8, complex mode, the pin file's pins, the others default\n",
                                  " A0         16  A0\n",
                                  " D0         12  D0            1  proven         7  yes\n"}},
                      PlacedCase{"a byte-order mark, and a pin number with leading zeros",
                                 k16V8Low,
                                 "\xEF\xBB\xBF" "A0 1 ADR0\nD3 019\nD2 0018\n",
                                 {" A0          1  ADR0\n", " D2         18  D2 ", " D3         19  D3 "}},
                      PlacedCase{"an unused address line on a dedicated pin is placed",
                                 k16V8Low,
                                 "A4 9\n",
                                 {" A4          9  not used (pinned)\n"}},
                      PlacedCase{"an enable where the file says, renamed",
                                 {"-g", "16V8", "--bits", "0-3", "--enable", "/CE1,OE"},
                                 "oe 18 OUTEN\n",
                                 {" GAL16V8, complex mode, the pin file's pins, the others default\n",
                                  " /CE1        6  CE1\n", " OE         18  OUTEN\n"}}));

// The README's replacement of a 256 x 4 PROM on an adapter, as it shows it.
TEST(GalPinFile, TheReadmeReplacementRunsAsShown) {
  support::TempDir dir;
  // Working on copies keeps the program's output out of the examples directory.
  for (const char* file : {"DECODE.bin", "DECODE.pin"})
    fs::copy_file(std::string(VESKA_EXAMPLES) + "/" + file, dir / file);
  const support::RunResult run = RunProgram(
      {"-g", "16V8", "--bits", "0-3", "--enable", "/CE1,/CE2", "--pins", "DECODE.pin", "-b", "DECODE.bin"},
      dir.path());
  EXPECT_EQ(run.status, 0) << run.out;
  // Searched for as one block, so an extra line, another order or a changed column width fails the
  // test.
  const std::string report =
      " GAL16V8, complex mode, the pin file's pins, the others default\n"
      " Signal    Pin  Name      Terms  Minimum     Cell  Fits\n"
      " A0          1  A0\n A1          2  A1\n A2          3  A2\n A3          4  A3\n"
      " A4          5  A4\n A5          6  A5\n A6          7  A6\n A7          8  A7\n"
      " /CE1       11  CE1\n"
      " /CE2        9  CE2\n"
      " D0         19  RAMSEL        1  proven         7  yes\n"
      " D1         18  IOSEL         1  proven         7  yes\n"
      " D2         17  D2            2  proven         7  yes\n"
      " D3         16  D3            2  proven         7  yes\n"
      " D4             not placed\n D5             not placed\n D6             not placed\n"
      " D7             not placed\n";
  EXPECT_NE(run.out.find(report), std::string::npos) << run.out;
  const std::string source = Slurp(dir / "DECODE.GAL");
  // The pin names run from 1 to 10 and then 11 to 20, so CE1 is pin 11, D3 is 16 and RAMSEL is 19,
  // as in the report. RAMSEL is 1 at addresses 0 to 63 and IOSEL at 64 to 95; the .E line drives
  // the output while both enables are low.
  EXPECT_NE(source.find("A0 A1 A2 A3 A4 A5 A6 A7 CE2 GND\nCE1 NC NC NC NC D3 D2 IOSEL RAMSEL VCC\n\n"
                        "RAMSEL.T = /A6 * /A7\nRAMSEL.E = /CE1 * /CE2\nIOSEL.T = /A5 * A6 * /A7\n"),
            std::string::npos)
      << source;
}

}  // namespace
