// The GAL as it sits on a board, through the built program: the fuse
// map read and simulated by the tests' own reader at every address, the
// pins that carry nothing checked for floating, and the report's rows
// read for where each signal went.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cctype>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "jedec_reader.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using support::Image;

// The report's rows: the pin of each placed signal, by signal.
std::map<std::string, unsigned> PinsOf(const std::string& out) {
  std::map<std::string, unsigned> pins;
  const std::regex row(R"(^ ((A|D)\d+|/?[A-Z][A-Z0-9]*) +(\d+)  [A-Za-z].*$)");
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_match(line, m, row) && line.size() > 14 && line[14] == ' ')
      pins[m[1]] = static_cast<unsigned>(std::stoul(m[3]));
  }
  return pins;
}

// A case's label as a test name: its letters and digits.
std::string Label(const char* text) {
  std::string name;
  for (const char* c = text; *c != '\0'; ++c)
    if (std::isalnum(static_cast<unsigned char>(*c)) != 0) name += *c;
  return name;
}

struct BoardRun {
  support::RunResult result;
  std::map<std::string, unsigned> pins;
  std::optional<jedec::FuseMap> map;
};

// The image as a raw dump, or as Intel HEX where it has holes,
// converted with `options`; the fuse map read where the run wrote one.
BoardRun Convert(const Image& image, std::vector<std::string> options, const std::string& pin_file = "") {
  support::TempDir dir;
  if (!pin_file.empty()) {
    support::Spit(dir / "B.pins", pin_file);
    options.insert(options.end(), {"--pins", "B.pins"});
  }
  if (std::all_of(image.begin(), image.end(), [](const auto& byte) { return byte.has_value(); })) {
    std::string bytes;
    for (const auto& byte : image) bytes += static_cast<char>(*byte);
    support::Spit(dir / "B.bin", bytes);
    options.insert(options.end(), {"-b", "B.bin"});
  } else {
    support::Spit(dir / "B.HEX", support::HexFor(image));
    options.push_back("B");
  }
  BoardRun run{support::RunProgram(options, dir.path()), {}, std::nullopt};
  run.pins = PinsOf(run.result.out);
  if (fs::exists(dir / "B.JED")) run.map = jedec::ReadJedec(support::Slurp(dir / "B.JED"));
  return run;
}

// Every address of the image on the simulated map: each placed data pin
// drives the PROM's bit.
void ExpectThePromAtEveryAddress(const BoardRun& run, const Image& image, unsigned lines) {
  ASSERT_TRUE(run.map.has_value()) << run.result.out;
  const jedec::Simulator sim(*run.map);
  for (unsigned a = 0; a < image.size(); ++a) {
    jedec::Levels in;
    for (unsigned k = 0; k < lines; ++k) {
      auto it = run.pins.find("A" + std::to_string(k));
      if (it != run.pins.end()) in[it->second] = (a >> k & 1u) != 0;
    }
    const jedec::Levels out = sim.Evaluate(in);
    for (unsigned b = 0; b < 8; ++b) {
      auto it = run.pins.find("D" + std::to_string(b));
      if (it == run.pins.end()) continue;
      ASSERT_TRUE(out[it->second].has_value()) << "D" << b << " floats at " << a;
      ASSERT_EQ(*out[it->second], (*image[a] >> b & 1u) != 0) << "D" << b << " at address " << a;
    }
  }
}

// Cell pins the report gives no signal.
std::vector<unsigned> SparePins(const BoardRun& run) {
  std::set<unsigned> taken;
  for (const auto& [signal, pin] : run.pins) taken.insert(pin);
  std::vector<unsigned> spare;
  const jedec::Simulator sim(*run.map);
  for (const jedec::Cell& cell : sim.cells())
    if (taken.count(cell.pin) == 0) spare.push_back(cell.pin);
  return spare;
}

// Five lines: D0 = A0 A1, D1 = A2 + A3, D2 = A4, D3 = A0 xor A1, D4 = /A2,
// D5..D7 = A0 xor A1 xor A2 xor A3 (8 terms: a simple-mode cell, not a
// complex-mode one).
Image Small() {
  return support::FullImage(5, [](unsigned a) {
    auto bit = [a](unsigned k) { return a >> k & 1u; };
    const unsigned parity = bit(0) ^ bit(1) ^ bit(2) ^ bit(3);
    return (bit(0) & bit(1)) | (bit(2) | bit(3)) << 1 | bit(4) << 2 | (bit(0) ^ bit(1)) << 3 |
           (bit(2) ^ 1u) << 4 | parity << 5 | parity << 6 | parity << 7;
  });
}

struct SpareCase {
  const char* label;
  std::vector<std::string> options;
  std::string mode;               // as the report's heading names it
  std::vector<unsigned> driving;  // spare pins that simple mode cannot switch off
};

void PrintTo(const SpareCase& c, std::ostream* os) { *os << c.label; }

class GalBoardSpares : public ::testing::TestWithParam<SpareCase> {};

TEST_P(GalBoardSpares, EveryCellPinThatCarriesNothingFloats) {
  const SpareCase& c = GetParam();
  const Image image = Small();
  const BoardRun run = Convert(image, c.options);
  ASSERT_EQ(run.result.status, 0) << run.result.out;
  EXPECT_NE(run.result.out.find(", " + c.mode + " mode, default pinout\n"), std::string::npos)
      << run.result.out;
  ExpectThePromAtEveryAddress(run, image, 5);
  const jedec::Simulator sim(*run.map);
  std::vector<unsigned> driving;
  for (unsigned pin : SparePins(run)) {
    const jedec::Cell& cell = *sim.CellAt(pin);
    if (cell.role == jedec::Cell::Role::kInput) continue;
    driving.push_back(pin);
    EXPECT_NE(run.result.out.find(" Pin " + std::to_string(pin) + " carries nothing yet drives"),
              std::string::npos)
        << run.result.out;
  }
  EXPECT_EQ(driving, c.driving) << run.result.out;
  if (c.driving.empty()) {
    EXPECT_EQ(run.result.out.find("carries nothing yet drives"), std::string::npos) << run.result.out;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GalBoardSpares,
    ::testing::Values(
        SpareCase{"16V8 D0 to D4: simple mode, pins 17 to 19 inputs",
                  {"-g", "16V8", "--bits", "0-4"},
                  "simple",
                  {}},
        SpareCase{
            "16V8 D0 to D3: pin 16 spare, so complex mode", {"-g", "16V8", "--bits", "0-3"}, "complex", {}},
        SpareCase{"16V8 without D3, D5 of 8 terms: simple mode, pin 15 drives",
                  {"-g", "16V8", "--bits", "0-2,4-7"},
                  "simple",
                  {15}},
        SpareCase{
            "20V8 D3 and D4: simple mode, six cells inputs", {"-g", "20V8", "--bits", "3,4"}, "simple", {}},
        SpareCase{"20V8 D0 to D2: pins 18 and 19 spare, so complex mode",
                  {"-g", "20V8", "--bits", "0-2"},
                  "complex",
                  {}},
        SpareCase{"20V8 D0 to D3, D5 of 8 terms: simple mode, pin 19 drives",
                  {"-g", "20V8", "--bits", "0-3,5"},
                  "simple",
                  {19}}),
    [](const ::testing::TestParamInfo<SpareCase>& info) { return Label(info.param.label); });

// Eleven lines, A7 to A9 read by no cover, A10 by D7: on the 16V8 every
// cell holds an output, so A10 can only take A7's kept pin.
Image LinesAboveTheSixteenEight() {
  return support::FullImage(11, [](unsigned a) { return (a & 0x7F) | (a >> 10 & 1u) << 7; });
}

TEST(GalBoardFreePins, ALineWithoutAPinTakesTheKeptPinOfALineNoCoverReads) {
  const Image image = LinesAboveTheSixteenEight();
  for (const char* device : {"16V8", "auto"}) {
    SCOPED_TRACE(device);
    const BoardRun run = Convert(image, {"-g", device});
    ASSERT_EQ(run.result.status, 0) << run.result.out;
    EXPECT_NE(run.result.out.find(" GAL16V8, simple mode, not the default pinout"), std::string::npos)
        << run.result.out;
    EXPECT_EQ(run.result.out.find("GAL16V8 does not fit"), std::string::npos) << run.result.out;
    EXPECT_EQ(run.pins.at("A10"), 8u);
    EXPECT_EQ(run.pins.count("A7"), 0u);
    EXPECT_NE(run.result.out.find(" Pin 8, the own pin of A7, carries A10: no cover reads A7, and the board\n"
                                  " must not drive A7 there.\n"),
              std::string::npos)
        << run.result.out;
    for (unsigned b = 0; b < 8; ++b) EXPECT_EQ(run.pins.at("D" + std::to_string(b)), 12 + b);
    ExpectThePromAtEveryAddress(run, image, 11);
  }
}

// A pin file that names one signal: the fewest others move, and the
// report names them.
struct PinnedCase {
  const char* label;
  std::vector<std::string> options;
  std::string pin_file;
  std::map<std::string, unsigned> pins;  // every placed signal
  std::string heading;
};

void PrintTo(const PinnedCase& c, std::ostream* os) { *os << c.label; }

class GalBoardPinned : public ::testing::TestWithParam<PinnedCase> {};

TEST_P(GalBoardPinned, OnlyTheSignalsInTheWayMove) {
  const PinnedCase& c = GetParam();
  const Image image = Small();
  const BoardRun run = Convert(image, c.options, c.pin_file);
  ASSERT_EQ(run.result.status, 0) << run.result.out;
  EXPECT_NE(run.result.out.find(c.heading), std::string::npos) << run.result.out;
  EXPECT_EQ(run.pins, c.pins) << run.result.out;
  ExpectThePromAtEveryAddress(run, image, 5);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GalBoardPinned,
    ::testing::Values(
        PinnedCase{
            "20V8 D0 on D6's pin: D6 alone moves, to D0's",
            {"-g", "20V8"},
            "D0 21\n",
            {{"A0", 1},
             {"A1", 2},
             {"A2", 3},
             {"A3", 4},
             {"A4", 5},
             {"D0", 21},
             {"D1", 16},
             {"D2", 17},
             {"D3", 18},
             {"D4", 19},
             {"D5", 20},
             {"D6", 15},
             {"D7", 22}},
            " GAL20V8, simple mode, the pin file's pins, the others default; D6 moved, as the default pins "
            "do not fit\n"},
        PinnedCase{
            "16V8 D0 to D3, A4 on D3's pin: D3 alone moves",
            {"-g", "16V8", "--bits", "0-3"},
            "A4 15\n",
            {{"A0", 1},
             {"A1", 2},
             {"A2", 3},
             {"A3", 4},
             {"A4", 15},
             {"D0", 12},
             {"D1", 13},
             {"D2", 14},
             {"D3", 19}},
            " GAL16V8, complex mode, the pin file's pins, the others default; D3 moved, as the default pins "
            "do not fit\n"}),
    [](const ::testing::TestParamInfo<PinnedCase>& info) { return Label(info.param.label); });

// A fit that fails: every offender named with its reason, every bit
// that fits shown so.
struct FailedCase {
  const char* label;
  std::vector<std::string> options;
  std::string pin_file;
  Image image;
  std::vector<std::string> report;  // in order
};

void PrintTo(const FailedCase& c, std::ostream* os) { *os << c.label; }

class GalBoardFailed : public ::testing::TestWithParam<FailedCase> {};

TEST_P(GalBoardFailed, TheReportNamesEveryOffender) {
  const FailedCase& c = GetParam();
  const BoardRun run = Convert(c.image, c.options, c.pin_file);
  EXPECT_EQ(run.result.status, 110) << run.result.out;
  EXPECT_FALSE(run.map.has_value());
  std::size_t at = 0;
  for (const std::string& piece : c.report) {
    const std::size_t found = run.result.out.find(piece, at);
    ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << piece << "\n" << run.result.out;
    at = found + piece.size();
  }
}

// Five lines, D0 and D1 the parity of A0 to A3 (8 terms), the others a term or none.
Image TwoOfEightTerms() {
  return support::FullImage(5, [](unsigned a) {
    const unsigned parity = (a ^ a >> 1 ^ a >> 2 ^ a >> 3) & 1u;
    return parity | parity << 1 | (a & 0x1Cu) << 1 | (a & 0x10u) << 3;
  });
}

// The parity of A0 to A4 (16 terms) on the bits of `parity`, the others A5.
Image ParityOn(unsigned parity, unsigned lines = 6) {
  return support::FullImage(lines, [parity](unsigned a) {
    const unsigned odd = static_cast<unsigned>(__builtin_popcount(a & 0x1Fu)) & 1u;
    return (odd != 0 ? parity : 0u) | ((a >> 5 & 1u) != 0 ? 0xFFu & ~parity : 0u);
  });
}

// Eleven lines, every one read: D0 to D6 the lines A0 to A6, D7 the
// AND of A7 to A10.
Image ElevenLinesRead() {
  return support::FullImage(11,
                            [](unsigned a) { return (a & 0x7Fu) | ((a >> 7 & 0xFu) == 0xFu ? 0x80u : 0u); });
}

// Twelve lines, every one read: D0 to D2 the lines A0 to A2, D3 the AND
// of A3 to A11.
Image TwelveLinesRead() {
  return support::FullImage(12,
                            [](unsigned a) { return (a & 0x7u) | ((a >> 3 & 0x1FFu) == 0x1FFu ? 0x8u : 0u); });
}

// 256 bytes of a fixed scramble: every bit far past every cell.
Image Scrambled() {
  std::uint32_t seed = 99;
  return support::FullImage(8, [&seed](unsigned) {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16 & 0xFFu;
  });
}

// The failed fits made for each limit: the rows and the reason.
INSTANTIATE_TEST_SUITE_P(
    Limits, GalBoardFailed,
    ::testing::Values(
        FailedCase{"more terms than the largest cell: shown on it, not on the default pin",
                   {"-g", "22V10", "--one-pass"},
                   "",
                   support::FullImage(6, [](unsigned a) { return __builtin_popcount(a) & 1u; }),
                   {" GAL22V10, no pinout fits; the nearest miss\n",
                    " D0         18  D0           32  proven        16  no, over by at least 16\n",
                    " GAL22V10 does not fit: D0 takes 32 terms, and the largest cell of the GAL22V10 holds "
                    "16.\n"}},
        FailedCase{"a search stopped at its bound: the bound, and the largest cell",
                   {"-g", "22V10", "--one-pass", "--bits", "0"},
                   "",
                   Scrambled(),
                   {" D0         18  D0        >= ", "  cut short     16  no, over by at least ",
                    " GAL22V10 does not fit: D0 takes at least ",
                    " terms, and the largest cell of the GAL22V10 holds 16.\n"}},
        FailedCase{"three covers of 16 terms for the two cells that hold them",
                   {"-g", "22V10", "--one-pass"},
                   "",
                   ParityOn(0x07),
                   {" D0         18  D0           16  proven        16  yes\n",
                    " D1         19  D1           16  proven        16  yes\n",
                    " D2         17  D2           16  proven        14  no, over by at least 2\n",
                    " GAL22V10 does not fit: D0, D1 and D2 take more than 15 terms, and only two cells of "
                    "the GAL22V10 hold more than 15.\n"}},
        FailedCase{"-g auto: the largest device's limit, and each smaller one's",
                   {"-g", "auto", "--one-pass"},
                   "",
                   ParityOn(0x07),
                   {" GAL16V8 does not fit: D0 takes 16 terms, D1 16, D2 16, and the largest cell of the "
                    "GAL16V8 holds 8.\n",
                    " GAL22V10, no pinout fits; the nearest miss\n",
                    " GAL22V10 does not fit: D0, D1 and D2 take more than 15 terms, and only two cells of "
                    "the GAL22V10 hold more than 15.\n"}},
        FailedCase{"the pin file's lines on the largest cells",
                   {"-g", "22V10"},
                   "A0 18\nA1 19\n",
                   ParityOn(0x01),
                   {" A0         18  A0\n", " A1         19  A1\n",
                    " D0         20  D0           16  proven        14  no, over by at least 2\n",
                    " GAL22V10 does not fit: D0 takes 16 terms, and the largest cell left holds 14 (pin 18 "
                    "carries A0, pin 19 A1).\n"}},
        FailedCase{"a bit the pin file puts on a small cell",
                   {"-g", "22V10", "--one-pass"},
                   "D0 14\n",
                   ParityOn(0x01),
                   {" D0         14  D0           16  proven         8  no, over by at least 8\n",
                    " GAL22V10 does not fit: D0 takes 16 terms, its cell holds 8.\n"}},
        FailedCase{"more signals than pins",
                   {"-g", "16V8"},
                   "",
                   ElevenLinesRead(),
                   {" A10            no pin left\n",
                    " D0         12  D0            1  proven         8  yes\n",
                    " GAL16V8 does not fit: no pin is left for A10: 11 inputs and 8 data bits take 19 pins, "
                    "and the GAL16V8 has 18.\n"}},
        FailedCase{"more inputs than pins that read one, the pin file's bits on some",
                   {"-g", "16V8", "--bits", "0-3", "--enable", "/CE"},
                   "D0 13\nD1 14\nD2 17\nD3 18\n",
                   TwelveLinesRead(),
                   {" A10        15  A10\n", " A11        16  A11\n", " /CE            no pin left\n",
                    " GAL16V8 does not fit: no pin is left for CE: the design has 13 inputs, and the GAL16V8 "
                    "reads 16 in complex mode, the pin file giving 4 of those pins to data bits.\n"}}),
    [](const ::testing::TestParamInfo<FailedCase>& info) { return Label(info.param.label); });

INSTANTIATE_TEST_SUITE_P(
    Cases, GalBoardFailed,
    ::testing::Values(
        FailedCase{"two lines on D0's and D1's pins: both bits named, the others fit",
                   {"-g", "16V8"},
                   "A0 12\nA1 13\n",
                   Small(),
                   {" D0             pin 12 carries A0\n", " D1             pin 13 carries A1\n",
                    " D2         14  D2            1  proven         8  yes\n", " D7         19  D7 ",
                    " GAL16V8 does not fit: no cell is left for D0 and D1: the GAL16V8's eight cells carry A0, "
                    "A1, D2, D3, D4, D5, D6 and D7.\n"}},
        FailedCase{
            "two bits of 8 terms in complex mode: both named, the one-term bits fit",
            {"-g", "16V8", "--enable", "/CE"},
            "",
            TwoOfEightTerms(),
            {" D0         12  D0            8  proven         7  no, over by at least 1\n",
             " D1         13  D1            8  proven         7  no, over by at least 1\n",
             " D3         15  D3            1  proven         7  yes\n",
             " GAL16V8 does not fit: D0 takes 8 terms, D1 8, and the largest cell of the GAL16V8 holds 7 in "
             "complex mode.\n"}}),
    [](const ::testing::TestParamInfo<FailedCase>& info) { return Label(info.param.label); });

// Every offender on every device makes a refusal far longer than a
// report's table row: each must still be whole and on a line of its own.
TEST(GalBoardFailed, LongRefusalsOfEveryDeviceAreWholeLines) {
  std::uint32_t seed = 12345;
  const Image scrambled = support::FullImage(8, [&seed](unsigned) {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16 & 0xFFu;
  });
  const BoardRun run = Convert(scrambled, {"-g", "auto"});
  EXPECT_EQ(run.result.status, 110) << run.result.out;
  std::istringstream lines(run.result.out);
  std::vector<std::string> refusals;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("does not fit:") == std::string::npos) continue;
    refusals.push_back(line);
    EXPECT_EQ(line.rfind(" GAL", 0), 0u) << line;
    EXPECT_EQ(line.find("does not fit", line.find("does not fit") + 1), std::string::npos) << line;
    EXPECT_EQ(line.back(), '.') << line;
    for (const char* bit : {"D0 ", "D3 ", "D7 "}) EXPECT_NE(line.find(bit), std::string::npos) << line;
  }
  // The two smaller devices' before the table, the 22V10's after it.
  EXPECT_EQ(refusals.size(), 3u) << run.result.out;
}

// A 4-bit PROM stored a nibble a byte: the report says that D4 to D7
// are 0 and how to leave them out, unless --bits already chooses.
TEST(GalBoardNibbles, FourZeroBitsAreNamedWithTheOptionThatLeavesThemOut) {
  const std::string hint = " D4 to D7 are 0 at every address the PROM gives: --bits 0-3 leaves them out.\n";
  const Image nibbles = support::FullImage(5, [](unsigned a) { return a & 0x0Fu; });
  Image holes = nibbles;
  holes[3].reset();
  holes[17].reset();
  const Image byte_wide = support::FullImage(5, [](unsigned a) { return a == 9 ? 0x10u : a & 0x0Fu; });
  struct Case {
    const char* label;
    Image image;
    std::vector<std::string> options;
    bool hinted;
  };
  const Case cases[] = {
      {"nibbles", nibbles, {"-g", "16V8"}, true},
      {"nibbles with holes", holes, {"-g", "16V8"}, true},
      {"nibbles with --bits", nibbles, {"-g", "16V8", "--bits", "0-2"}, false},
      {"one high bit set", byte_wide, {"-g", "16V8"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const BoardRun run = Convert(c.image, c.options);
    EXPECT_EQ(run.result.status, 0) << run.result.out;
    EXPECT_EQ(run.result.out.find(hint) != std::string::npos, c.hinted) << run.result.out;
  }
}

}  // namespace
