// A PROM that no one device holds, spread over two with --split, through
// the built program: the two fuse maps on one board, data pins tied
// together, equal the PROM at every address with exactly one device
// driving each data pin; --verify passes the pair and each file alone,
// and fails a pair with one file from another PROM.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "board_check.h"
#include "board_proms.h"
#include "jedec_reader.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;

struct SplitCase {
  const char* label;
  std::function<boardproms::BoardProm(unsigned seed)> prom;
  std::vector<std::string> options;
  std::string enables;  // --enable's list, or ""
  // The data bits each device carries, A then B.
  std::vector<std::string> a_bits, b_bits;
  std::string select;  // the address line both read as their enable, or ""
};

std::ostream& operator<<(std::ostream& out, const SplitCase& c) { return out << c.label; }

class Split : public testing::TestWithParam<SplitCase> {};

struct SplitRun {
  support::RunResult result;
  std::string name;
};

SplitRun RunSplit(const support::TempDir& dir, const SplitCase& c, const boardproms::BoardProm& prom) {
  support::Spit(dir / (prom.name + ".bin"), prom.Bytes());
  std::vector<std::string> args = c.options;
  if (!c.enables.empty()) args.insert(args.end(), {"--enable", c.enables});
  args.insert(args.end(), {"-b", prom.name + ".bin"});
  return {support::RunProgram(args, dir.path()), prom.name};
}

std::vector<std::string> DataNames(const boardcheck::Placed& placed) {
  std::vector<std::string> names;
  for (const std::string& name : placed.pin_names) {
    if (name.size() == 2 && name[0] == 'D') names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST_P(Split, TheTwoMapsTogetherAreThePromAndVerifyTellsThemFromAnotherPair) {
  const SplitCase& c = GetParam();
  const boardproms::BoardProm prom = c.prom(1);
  support::TempDir dir;
  const SplitRun run = RunSplit(dir, c, prom);
  ASSERT_EQ(run.result.status, 0) << run.result.out;
  const std::string& name = run.name;
  for (const char* written : {"-A.GAL", "-A.JED", "-B.GAL", "-B.JED"}) {
    ASSERT_TRUE(fs::exists(dir / (name + written))) << written << "\n" << run.result.out;
  }
  EXPECT_FALSE(fs::exists(dir / (name + ".JED"))) << "one device's map beside the pair";
  const boardcheck::Placed a = boardcheck::ReadPlaced(dir / (name + "-A.JED"), dir / (name + "-A.GAL"));
  const boardcheck::Placed b = boardcheck::ReadPlaced(dir / (name + "-B.JED"), dir / (name + "-B.GAL"));
  EXPECT_NE(jedec::Signature(a.map), jedec::Signature(b.map));
  EXPECT_EQ(DataNames(a), c.a_bits) << run.result.out;
  EXPECT_EQ(DataNames(b), c.b_bits) << run.result.out;
  if (!c.select.empty()) {
    for (const boardcheck::Placed* device : {&a, &b}) {
      EXPECT_NE(std::find(device->pin_names.begin(), device->pin_names.end(), c.select),
                device->pin_names.end())
          << c.select << " on both devices";
    }
  }
  const std::vector<unsigned> bits = {0, 1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(boardcheck::CheckBoard({a, b}, prom.image, bits, boardcheck::Enables(c.enables)), "")
      << run.result.out;
  EXPECT_NE(boardcheck::CheckBoard({a, a}, prom.image, bits, boardcheck::Enables(c.enables)), "")
      << "one map twice is not the pair";

  std::vector<std::string> verify = c.options;
  if (!c.enables.empty()) verify.insert(verify.end(), {"--enable", c.enables});
  verify.insert(verify.end(), {"-b", name + ".bin", "--verify"});
  for (const std::string& files : {name + "-A.JED," + name + "-B.JED", name + "-A.JED", name + "-B.JED"}) {
    std::vector<std::string> args = verify;
    args.push_back(files);
    const support::RunResult verified = support::RunProgram(args, dir.path());
    EXPECT_EQ(verified.status, 0) << files << "\n" << verified.out;
  }

  // The B file of another PROM of the same shape, split the same way.
  support::TempDir other_dir;
  const SplitRun other = RunSplit(other_dir, c, c.prom(2));
  ASSERT_EQ(other.result.status, 0) << other.result.out;
  support::Spit(dir / "OTHER-B.JED", support::Slurp(other_dir / (other.name + "-B.JED")));
  std::vector<std::string> swapped = verify;
  swapped.push_back(name + "-A.JED,OTHER-B.JED");
  const support::RunResult refused = support::RunProgram(swapped, dir.path());
  EXPECT_EQ(refused.status, 114) << refused.out;
}

const std::vector<std::string> kLow = {"D0", "D1", "D2", "D3"};
const std::vector<std::string> kHigh = {"D4", "D5", "D6", "D7"};
const std::vector<std::string> kAll = {"D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7"};

const SplitCase kSplitCases[] = {
    {"by data bits on the 16V8", boardproms::SplitByBits, {"-g", "16V8", "--split"}, "", kLow, kHigh, ""},
    {"by data bits on the 16V8 with an enable",
     boardproms::SplitByBits,
     {"--split", "-g", "16V8"},
     "CE",
     kLow,
     kHigh,
     ""},
    {"by A7 on the 22V10", boardproms::SplitByLine, {"-g", "22V10", "--split"}, "", kAll, kAll, "A7"},
    {"by A7 on the 22V10 with two enables",
     boardproms::SplitByLine,
     {"-g", "22V10", "--split"},
     "/CE1,/CE2",
     kAll,
     kAll,
     "A7"},
};

INSTANTIATE_TEST_SUITE_P(TwoDevices, Split, testing::ValuesIn(kSplitCases),
                         [](const testing::TestParamInfo<SplitCase>& info) {
                           return boardcheck::LabelName(info.param.label);
                         });

// The generated PROMs of board shapes as a user would run them with
// --split: on one device where one holds them, on two where not.
TEST(BoardPromsOnTwoDevices, EveryOneThatFitsIsThePromOnOneDeviceOrTwo) {
  for (const boardproms::BoardProm& prom : boardproms::BenchmarkSet()) {
    EXPECT_EQ(boardcheck::FitsAsWritten(prom, {"--split"}), "")
        << prom.name << " (" << prom.kind << ", " << prom.Shape() << ")";
  }
}

}  // namespace
