// The GAL as it sits on a board, through the built program: the fuse
// map read and simulated by the tests' own reader at every address, the
// pins that carry nothing checked for floating, and the report's rows
// read for where each signal went.
#include <gtest/gtest.h>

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

// The image as a raw dump, converted with `options`; the fuse map read
// where the run wrote one.
BoardRun Convert(const Image& image, std::vector<std::string> options, const std::string& pin_file = "") {
  support::TempDir dir;
  std::string bytes;
  for (const auto& byte : image) bytes += static_cast<char>(byte.value_or(0));
  support::Spit(dir / "B.bin", bytes);
  if (!pin_file.empty()) {
    support::Spit(dir / "B.pins", pin_file);
    options.insert(options.end(), {"--pins", "B.pins"});
  }
  options.insert(options.end(), {"-b", "B.bin"});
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

}  // namespace
