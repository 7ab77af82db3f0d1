// A PROM over two devices (--split), through the built program: both
// fuse maps read and simulated together by the tests' own reader at
// every address, on the pins their sources name, each data pin driven by
// exactly one device with the PROM's bit; the pair and each file alone
// checked by --verify; the refusal's last line without --split.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "gal/split.h"
#include "gal/verify.h"
#include "jedec_reader.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;

// Bytes of a fixed generator: the same PROM on every machine. `mask`
// keeps the bits a PROM of that width has.
std::string RandomProm(unsigned seed, unsigned size, unsigned mask) {
  std::mt19937 random(seed);
  std::string bytes;
  for (unsigned a = 0; a < size; ++a) bytes += static_cast<char>(random() & mask);
  return bytes;
}

// The pin of each name on a source's two pin lines.
std::map<std::string, unsigned> SourcePins(const std::string& source) {
  std::istringstream in(source);
  std::string line;
  std::getline(in, line);  // the device
  std::getline(in, line);  // the signature
  std::map<std::string, unsigned> pins;
  unsigned pin = 0;
  for (int row = 0; row < 2 && std::getline(in, line); ++row) {
    std::istringstream words(line);
    for (std::string word; words >> word;) pins[word] = ++pin;
  }
  return pins;
}

struct Device {
  jedec::FuseMap map;
  std::map<std::string, unsigned> pins;
};

Device Read(const fs::path& dir, const std::string& side) {
  return {jedec::ReadJedec(support::Slurp(dir / ("P-" + side + ".JED"))),
          SourcePins(support::Slurp(dir / ("P-" + side + ".GAL")))};
}

// Both maps at every address, the address lines on the pins named for
// them (the selecting line's among them): each data bit `bits` holds is
// driven by exactly one of the two, with the PROM's bit.
void ExpectThePairIsTheProm(const std::array<Device, 2>& devices, const std::string& prom, unsigned lines,
                            unsigned bits) {
  const std::array<jedec::Simulator, 2> sims{jedec::Simulator(devices[0].map),
                                             jedec::Simulator(devices[1].map)};
  for (unsigned a = 0; a < prom.size(); ++a) {
    std::array<jedec::Levels, 2> out;
    for (unsigned side = 0; side < 2; ++side) {
      jedec::Levels in;
      for (unsigned k = 0; k < lines; ++k) {
        auto it = devices[side].pins.find("A" + std::to_string(k));
        if (it != devices[side].pins.end()) in[it->second] = (a >> k & 1u) != 0;
      }
      out[side] = sims[side].Evaluate(in);
    }
    for (unsigned b = 0; b < 8; ++b) {
      if ((bits >> b & 1u) == 0) continue;
      unsigned driving = 0;
      bool level = false;
      for (unsigned side = 0; side < 2; ++side) {
        auto it = devices[side].pins.find("D" + std::to_string(b));
        if (it == devices[side].pins.end() || !out[side][it->second]) continue;
        ++driving;
        level = *out[side][it->second];
      }
      ASSERT_EQ(driving, 1u) << "D" << b << " at address " << a;
      ASSERT_EQ(level, (static_cast<unsigned char>(prom[a]) >> b & 1u) != 0)
          << "D" << b << " at address " << a;
    }
  }
}

struct SplitCase {
  const char* label;
  unsigned seed;
  unsigned size;
  unsigned mask;
  std::vector<std::string> options;
  const char* how;  // the split the report names
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.label; }

std::vector<SplitCase> SplitCases() {
  return {
      {"by data bits",
       3,
       64,
       0xFF,
       {"-g", "22V10", "--one-pass"},
       "two GAL22V10s, by data bits, D0 to D3 on A and D4 to D7 on B"},
      {"by an address line",
       1,
       128,
       0x0F,
       {"-g", "22V10", "--one-pass", "--bits", "0-3"},
       "two GAL22V10s, by address line A6, A while it is low and B while it is high"},
  };
}

class GalSplit : public testing::TestWithParam<SplitCase> {};

TEST_P(GalSplit, TheTwoMapsTogetherAreThePromAndTheirCheckPasses) {
  const SplitCase& c = GetParam();
  support::TempDir dir;
  const std::string prom = RandomProm(c.seed, c.size, c.mask);
  support::Spit(dir / "P.bin", prom);
  std::vector<std::string> args = c.options;
  args.insert(args.end(), {"--split", "-b", "P.bin"});
  const support::RunResult run = support::RunProgram(args, dir.path());
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find(std::string(" --split: ") + c.how + ".\n"), std::string::npos) << run.out;
  EXPECT_FALSE(fs::exists(dir / "P.GAL"));
  EXPECT_FALSE(fs::exists(dir / "P.JED"));
  const std::array<Device, 2> devices{Read(dir.path(), "A"), Read(dir.path(), "B")};
  EXPECT_EQ(jedec::Signature(devices[0].map), "P-A");
  EXPECT_EQ(jedec::Signature(devices[1].map), "P-B");
  unsigned lines = 0;
  while ((1u << lines) < c.size) ++lines;
  ExpectThePairIsTheProm(devices, prom, lines, c.mask);

  std::vector<std::string> verify = c.options;
  verify.insert(verify.end(), {"--verify", "P-A.JED,P-B.JED", "-b", "P.bin"});
  const support::RunResult pair = support::RunProgram(verify, dir.path());
  EXPECT_EQ(pair.status, 0) << pair.out;
  EXPECT_NE(pair.out.find(" Device A, P-A.JED: GAL22V10, the pins of P-A.GAL: its share of the PROM"),
            std::string::npos)
      << pair.out;
  EXPECT_NE(pair.out.find(" Device B, P-B.JED: GAL22V10, the pins of P-B.GAL: its share of the PROM"),
            std::string::npos)
      << pair.out;

  // Each file alone, with --split: its own device's share.
  for (const char* side : {"A", "B"}) {
    std::vector<std::string> one = c.options;
    one.insert(one.end(), {"--split", "--verify", std::string("P-") + side + ".JED", "-b", "P.bin"});
    const support::RunResult alone = support::RunProgram(one, dir.path());
    EXPECT_EQ(alone.status, 0) << alone.out;
    EXPECT_NE(alone.out.find(std::string(" Device ") + side + ": GAL22V10"), std::string::npos) << alone.out;
  }
}

// P.bin, the case's PROM, and Q.bin, another of its size, each split into
// P/P-A.JED, P/P-B.JED and Q/P-A.JED, Q/P-B.JED.
void SplitTwoProms(const SplitCase& c, const support::TempDir& dir) {
  support::Spit(dir / "P.bin", RandomProm(c.seed, c.size, c.mask));
  support::Spit(dir / "Q.bin", RandomProm(c.seed + 100, c.size, c.mask));
  for (const char* name : {"P.bin", "Q.bin"}) {
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"--split", "-b", name, "-o", std::string(name, 1) + "/P"});
    fs::create_directories(dir / std::string(name, 1));
    ASSERT_EQ(support::RunProgram(args, dir.path()).status, 0) << name;
  }
}

// A map of another PROM in place of one of the two: not the PROM.
TEST_P(GalSplit, AnotherPromsMapInThePairDiffers) {
  const SplitCase& c = GetParam();
  support::TempDir dir;
  SplitTwoProms(c, dir);
  if (::testing::Test::HasFatalFailure()) return;
  for (const std::string& pair : {std::string("P/P-A.JED,Q/P-B.JED"), std::string("Q/P-A.JED,P/P-B.JED")}) {
    std::vector<std::string> verify = c.options;
    verify.insert(verify.end(), {"--verify", pair, "-b", "P.bin"});
    const support::RunResult run = support::RunProgram(verify, dir.path());
    EXPECT_EQ(run.status, 114) << pair << "\n" << run.out;
    EXPECT_NE(run.out.find("not the PROM"), std::string::npos) << run.out;
  }
  // Each alone, as the other's share, differs too.
  std::vector<std::string> one = c.options;
  one.insert(one.end(), {"--split", "--verify", "Q/P-A.JED", "-b", "P.bin"});
  EXPECT_EQ(support::RunProgram(one, dir.path()).status, 114);
}

// The pair given B first differs, and says that it passes the other way
// round; a pair that is not the PROM either way says nothing of the kind.
TEST_P(GalSplit, APairGivenTheWrongWayRoundSaysSo) {
  const SplitCase& c = GetParam();
  support::TempDir dir;
  SplitTwoProms(c, dir);
  if (::testing::Test::HasFatalFailure()) return;
  const std::string hint =
      " The two pass the other way round: P/P-A.JED holds device A's share and P/P-B.JED device B's; give A's "
      "first, as --verify P/P-A.JED,P/P-B.JED.\n";
  const struct {
    std::string pair;
    bool told;
  } cases[] = {{"P/P-B.JED,P/P-A.JED", true}, {"Q/P-B.JED,P/P-A.JED", false}, {"P/P-A.JED,P/P-A.JED", false}};
  for (const auto& pair : cases) {
    std::vector<std::string> verify = c.options;
    verify.insert(verify.end(), {"--verify", pair.pair, "-b", "P.bin"});
    const support::RunResult run = support::RunProgram(verify, dir.path());
    EXPECT_EQ(run.status, 114) << pair.pair << "\n" << run.out;
    EXPECT_EQ(run.out.find(hint) != std::string::npos, pair.told) << pair.pair << "\n" << run.out;
  }
}

// Without --split the refusal says how it would go, and nothing of the
// GAL is written.
TEST_P(GalSplit, WithoutTheOptionTheRefusalSaysHowItWouldFit) {
  const SplitCase& c = GetParam();
  support::TempDir dir;
  support::Spit(dir / "P.bin", RandomProm(c.seed, c.size, c.mask));
  std::vector<std::string> args = c.options;
  args.insert(args.end(), {"-b", "P.bin"});
  const support::RunResult run = support::RunProgram(args, dir.path());
  EXPECT_EQ(run.status, 110) << run.out;
  EXPECT_NE(run.out.find(std::string(" --split fits it on ") + c.how + ".\n"), std::string::npos) << run.out;
  for (const char* file : {"P.GAL", "P.JED", "P-A.GAL", "P-A.JED", "P-B.GAL", "P-B.JED"})
    EXPECT_FALSE(fs::exists(dir / file)) << file;
}

// A design of `terms` terms a bit, each a minterm of its own on 8 lines.
gal::Design TermsDesign(const std::array<unsigned, 8>& terms) {
  gal::Design design;
  design.device = gal::Device::G22V10;
  design.lines = 8;
  std::uint16_t next = 0;
  for (unsigned b = 0; b < 8; ++b)
    for (unsigned t = 0; t < terms[b]; ++t) design.outputs[b].terms.push_back({next++, 0xFF});
  return design;
}

// By data bits, the order: the low half and the high half first, then
// the most even splits with D0 on A, by A's bits as a number; a split
// by an address line only after every split by bits.
TEST(GalSplitOrder, TheFirstSplitThatFitsInTheStatedOrder) {
  gal::PromImage none;  // a split by bits reads no byte
  const struct {
    const char* label;
    std::array<unsigned, 8> terms;
    const char* how;
  } cases[] = {
      // Two 16-term cells a 22V10: the four large covers two and two.
      {"halves", {15, 15, 1, 1, 15, 15, 1, 1}, "by data bits, D0 to D3 on A and D4 to D7 on B"},
      {"D0, D1 with two small ones",
       {15, 15, 15, 15, 1, 1, 1, 1},
       "by data bits, D0, D1, D4 and D5 on A and D2, D3, D6 and D7 on B"},
      {"three on A where four would not fit",
       {15, 15, 15, 13, 13, 13, 13, 1},
       "by data bits, D0, D1, D3 and D4 on A and D2, D5, D6 and D7 on B"},
  };
  for (const auto& c : cases) {
    const std::optional<gal::Split> split = gal::SplitOver(TermsDesign(c.terms), none, 16);
    ASSERT_TRUE(split.has_value()) << c.label;
    EXPECT_EQ(gal::SplitText(*split), c.how) << c.label;
    EXPECT_TRUE(split->half[0].fits() && split->half[1].fits()) << c.label;
  }
  // A cover no cell holds, and four enables that leave a line no place
  // among them: no split at all.
  gal::Design full = TermsDesign({17, 1, 1, 1, 1, 1, 1, 1});
  full.enables = {{"E1"}, {"E2"}, {"E3"}, {"E4"}};
  EXPECT_FALSE(gal::SplitOver(full, none, 16).has_value());
}

// With --svg each device of the pair has its drawing, named for it, in
// place of NAME.svg, asked about as the other files are.
TEST(GalSplitQuestions, EachDeviceHasItsDrawing) {
  support::TempDir dir;
  support::Spit(dir / "P.bin", RandomProm(70, 128, 0x0F));
  const std::vector<std::string> args = {"-g", "22V10", "--bits", "0-3", "--split", "--svg", "-b", "P.bin"};
  const support::RunResult run = support::RunProgram(args, dir.path());
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_FALSE(fs::exists(dir / "P.svg"));
  for (const char* side : {"A", "B"}) {
    const std::string drawing = support::Slurp(dir / ("P-" + std::string(side) + ".svg"));
    EXPECT_NE(drawing.find("P-" + std::string(side) + ": GAL22V10"), std::string::npos) << side;
  }
  const support::RunResult refused = support::RunProgram(args, dir.path(), "y\ny\ny\ny\nn\n");
  EXPECT_EQ(refused.status, 116) << refused.out;
  EXPECT_NE(refused.out.find(" Pinout Drawing, P-A.svg, already exists. Overwrite? [N]"), std::string::npos);
}

// A pair that no split of this PROM makes is refused with why: two kinds
// of device, or a PROM that one device holds.
TEST(GalSplitVerify, APairNoSplitMakesIsNotThePromsAndSaysWhy) {
  support::TempDir dir;
  support::Spit(dir / "S.bin", RandomProm(3, 16, 0xFF));
  ASSERT_EQ(support::RunProgram({"-g", "16V8", "-b", "S.bin"}, dir.path()).status, 0);
  ASSERT_EQ(support::RunProgram({"-g", "22V10", "-b", "S.bin", "-o", "T"}, dir.path()).status, 0);
  const struct {
    const char* pair;
    const char* fault;
  } cases[] = {
      {"S.JED,T.JED",
       " Fault: S.JED is for the GAL16V8 and T.JED for the GAL22V10: a split puts the PROM on two "
       "of one kind.\n"},
      {"S.JED,S.JED", " Fault: the PROM fits one GAL16V8: --split makes no pair of it.\n"},
  };
  for (const auto& c : cases) {
    const support::RunResult run = support::RunProgram({"--verify", c.pair, "-b", "S.bin"}, dir.path());
    EXPECT_EQ(run.status, 114) << c.pair << "\n" << run.out;
    EXPECT_NE(run.out.find(c.fault), std::string::npos) << run.out;
  }
}

// One pass before two: a PROM whose split by data bits fits only with
// expanders, but by an address line in one pass, is split by the line.
TEST(GalSplitOrder, EverySplitInOnePassComesBeforeOneWithExpanders) {
  support::TempDir dir;
  support::Spit(dir / "P.bin", RandomProm(70, 128, 0x0F));
  const support::RunResult run =
      support::RunProgram({"-g", "22V10", "--bits", "0-3", "--split", "-b", "P.bin"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find(" --split: two GAL22V10s, by address line A6,"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("two passes"), std::string::npos) << run.out;
  // The same split as with expanders forbidden.
  support::TempDir other;
  support::Spit(other / "P.bin", RandomProm(70, 128, 0x0F));
  const support::RunResult one_pass = support::RunProgram(
      {"-g", "22V10", "--one-pass", "--bits", "0-3", "--split", "-b", "P.bin"}, other.path());
  for (const char* file : {"P-A.JED", "P-B.JED"})
    EXPECT_EQ(support::Slurp(dir / file), support::Slurp(other / file)) << file;
}

// The last line of each 110 without --split, on PROMs made for each answer.
TEST(GalSplitAdvice, TheRefusalEndsWithWhatTwoDevicesWouldDo) {
  const struct {
    const char* label;
    std::string prom;
    std::vector<std::string> options;
    const char* last;
  } cases[] = {
      {"a larger kind holds it in two",
       RandomProm(3, 64, 0xFF),
       {"-g", "16V8"},
       " No pair of GAL16V8s holds it; --split with -g 22V10 fits it on two GAL22V10s, by data bits, D0 to "
       "D3 "
       "on A and D4 to D7 on B.\n"},
      {"no pair holds it",
       RandomProm(9, 256, 0xFF),
       {"-g", "auto"},
       " No pair of these devices holds it, split by data bits or by an address line: an EPROM of at least "
       "256 "
       "bytes would, on an adapter, with the PROM File as its image.\n"},
      {"no pair of the chosen kind nor another",
       RandomProm(9, 512, 0x0F),
       {"-g", "20V8", "--bits", "0-3"},
       " No pair of these devices holds it, split by data bits or by an address line: an EPROM of at least "
       "512 "
       "bytes would, on an adapter, with the PROM File as its image.\n"},
  };
  for (const auto& c : cases) {
    support::TempDir dir;
    support::Spit(dir / "P.bin", c.prom);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-b", "P.bin"});
    const support::RunResult run = support::RunProgram(args, dir.path());
    EXPECT_EQ(run.status, 110) << c.label << "\n" << run.out;
    EXPECT_NE(run.out.find(std::string(" does not fit: ")), std::string::npos) << c.label;
    const std::size_t at = run.out.find(c.last);
    EXPECT_NE(at, std::string::npos) << c.label << "\n" << run.out;
    // The last line of the report, before the vectors and the error.
    EXPECT_EQ(run.out.find(" Generating Simulation File", at), at + std::string(c.last).size()) << c.label;
  }
}

// Where one device holds the PROM, --split changes nothing: the console
// and the GAL files byte for byte, and no file of a pair.
TEST(GalSplitAdvice, OneDeviceThatHoldsItIsLeftAsItIs) {
  support::TempDir plain, split;
  const std::string prom = RandomProm(3, 32, 0xFF);
  support::Spit(plain / "P.bin", prom);
  support::Spit(split / "P.bin", prom);
  const support::RunResult a = support::RunProgram({"-g", "auto", "-b", "P.bin"}, plain.path());
  const support::RunResult b = support::RunProgram({"-g", "auto", "--split", "-b", "P.bin"}, split.path());
  ASSERT_EQ(a.status, 0) << a.out;
  EXPECT_EQ(b.status, 0);
  EXPECT_EQ(a.out, b.out);
  for (const char* file : {"P.GAL", "P.JED"})
    EXPECT_EQ(support::Slurp(plain / file), support::Slurp(split / file)) << file;
  for (const char* file : {"P-A.GAL", "P-A.JED", "P-B.GAL", "P-B.JED"})
    EXPECT_FALSE(fs::exists(split / file));
}

// A pin file applies to both devices: a data bit's line where the other
// device carries it is skipped, and the selecting line's places it on
// both.
TEST(GalSplitPins, APinFileAppliesToBothDevices) {
  const struct {
    const char* label;
    std::string prom;
    std::vector<std::string> options;
    std::string pins;
    std::vector<std::pair<std::string, std::string>> expected;  // the device ("A", "B") and "NAME PIN"
  } cases[] = {
      {"by data bits",
       RandomProm(3, 64, 0xFF),
       {"-g", "22V10", "--one-pass"},
       "D0 19\nD7 18 TOP\n",
       {{"A", "D0 19"}, {"B", "TOP 18"}}},
      {"by an address line",
       RandomProm(1, 128, 0x0F),
       {"-g", "22V10", "--one-pass", "--bits", "0-3"},
       "A6 13 SEL\nD1 19\n",
       {{"A", "SEL 13"}, {"B", "SEL 13"}, {"A", "D1 19"}, {"B", "D1 19"}}},
  };
  for (const auto& c : cases) {
    support::TempDir dir;
    support::Spit(dir / "P.bin", c.prom);
    support::Spit(dir / "P.pin", c.pins);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"--split", "--pins", "P.pin", "-b", "P.bin"});
    const support::RunResult run = support::RunProgram(args, dir.path());
    ASSERT_EQ(run.status, 0) << c.label << "\n" << run.out;
    const std::array<Device, 2> devices{Read(dir.path(), "A"), Read(dir.path(), "B")};
    for (const auto& [side, name_pin] : c.expected) {
      std::istringstream words(name_pin);
      std::string name;
      unsigned pin = 0;
      words >> name >> pin;
      const auto& pins = devices[side == "A" ? 0 : 1].pins;
      ASSERT_TRUE(pins.count(name)) << c.label << ": " << side << " " << name;
      EXPECT_EQ(pins.at(name), pin) << c.label << ": " << side << " " << name;
    }
    args = c.options;
    args.insert(args.end(), {"--pins", "P.pin", "--verify", "P-A.JED,P-B.JED", "-b", "P.bin"});
    EXPECT_EQ(support::RunProgram(args, dir.path()).status, 0) << c.label;
  }
}

// The pair's files are asked about as NAME.GAL and NAME.JED are, once the
// split is known; a refusal replaces nothing.
TEST(GalSplitQuestions, ThePairsFilesAreAskedAboutAndARefusalKeepsThem) {
  support::TempDir dir;
  support::Spit(dir / "P.bin", RandomProm(3, 64, 0xFF));
  support::Spit(dir / "P-B.JED", "old");
  const std::vector<std::string> args = {"-g", "22V10", "--one-pass", "--split", "-b", "P.bin"};
  const support::RunResult refused = support::RunProgram(args, dir.path(), "n\n");
  EXPECT_EQ(refused.status, 112) << refused.out;
  EXPECT_NE(refused.out.find(" JEDEC File, P-B.JED, already exists. Overwrite? [N]"), std::string::npos);
  EXPECT_EQ(support::Slurp(dir / "P-B.JED"), "old");
  for (const char* file : {"P.PLD", "P.SI", "P-A.GAL", "P-A.JED", "P-B.GAL"})
    EXPECT_FALSE(fs::exists(dir / file));
  const support::RunResult replaced = support::RunProgram(args, dir.path(), "y\n");
  EXPECT_EQ(replaced.status, 0) << replaced.out;
  EXPECT_NE(support::Slurp(dir / "P-B.JED"), "old");
}

INSTANTIATE_TEST_SUITE_P(Cases, GalSplit, testing::ValuesIn(SplitCases()),
                         [](const testing::TestParamInfo<SplitCase>& info) {
                           std::string name;
                           for (const char* ch = info.param.label; *ch != '\0'; ++ch)
                             if (std::isalnum(static_cast<unsigned char>(*ch)) != 0) name += *ch;
                           return name;
                         });

}  // namespace
