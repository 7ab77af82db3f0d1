// A PROM over two devices (--split), through the built program: both
// fuse maps read and simulated together by the tests' own reader at
// every address, on the pins their sources name, each data pin driven by
// exactly one device with the PROM's bit; the pair and each file alone
// checked by --verify; the refusal's last line without --split.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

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
  const std::array<jedec::Simulator, 2> sims{jedec::Simulator(devices[0].map), jedec::Simulator(devices[1].map)};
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
      ASSERT_EQ(level, (static_cast<unsigned char>(prom[a]) >> b & 1u) != 0) << "D" << b << " at address " << a;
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
      {"by data bits", 3, 64, 0xFF, {"-g", "22V10"}, "two GAL22V10s, by data bits, D0 to D3 on A and D4 to D7 on B"},
      {"by an address line", 1, 128, 0x0F, {"-g", "22V10", "--bits", "0-3"},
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

// A map of another PROM in place of one of the two: not the PROM.
TEST_P(GalSplit, AnotherPromsMapInThePairDiffers) {
  const SplitCase& c = GetParam();
  support::TempDir dir;
  support::Spit(dir / "P.bin", RandomProm(c.seed, c.size, c.mask));
  support::Spit(dir / "Q.bin", RandomProm(c.seed + 100, c.size, c.mask));
  for (const char* name : {"P.bin", "Q.bin"}) {
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"--split", "-b", name, "-o", std::string(name, 1) + "/P"});
    fs::create_directories(dir / std::string(name, 1));
    ASSERT_EQ(support::RunProgram(args, dir.path()).status, 0) << name;
  }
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

INSTANTIATE_TEST_SUITE_P(Cases, GalSplit, testing::ValuesIn(SplitCases()),
                         [](const testing::TestParamInfo<SplitCase>& info) {
                           std::string name;
                           for (const char* ch = info.param.label; *ch != '\0'; ++ch)
                             if (std::isalnum(static_cast<unsigned char>(*ch)) != 0) name += *ch;
                           return name;
                         });

}  // namespace
