// Every generated PROM of the shapes boards use, through the built
// program with -g auto as a user would run it (--bits 0-3 for a 4-bit
// one): where it fits, on one device or two, the maps simulated by the
// tests' own reader are the PROM; where it does not, nothing is written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board_check.h"
#include "board_proms.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;

// The maps a run left, one device's or a pair's, checked on one board.
std::string CheckWritten(const support::TempDir& dir, const boardproms::BoardProm& prom) {
  std::vector<boardcheck::Placed> devices;
  const std::string name = prom.name;
  if (fs::exists(dir / (name + ".JED"))) {
    devices.push_back(boardcheck::ReadPlaced(dir / (name + ".JED"), dir / (name + ".GAL")));
  }
  for (const char* half : {"-A", "-B"}) {
    if (fs::exists(dir / (name + half + ".JED"))) {
      devices.push_back(boardcheck::ReadPlaced(dir / (name + half + ".JED"), dir / (name + half + ".GAL")));
    }
  }
  if (devices.size() != 1 && devices.size() != 2) return std::to_string(devices.size()) + " maps written";
  std::vector<unsigned> bits;
  for (unsigned bit = 0; bit < prom.width; ++bit) bits.push_back(bit);
  return boardcheck::CheckBoard(devices, prom.image, bits, {});
}

void RunEvery(const std::vector<std::string>& extra) {
  for (const boardproms::BoardProm& prom : boardproms::BenchmarkSet()) {
    support::TempDir dir;
    std::string bytes;
    for (const auto& byte : prom.image) bytes += static_cast<char>(*byte);
    support::Spit(dir / (prom.name + ".bin"), bytes);
    std::vector<std::string> args = {"-g", "auto", "-b", prom.name + ".bin"};
    if (prom.width == 4) args.insert(args.end(), {"--bits", "0-3"});
    args.insert(args.end(), extra.begin(), extra.end());
    const support::RunResult run = support::RunProgram(args, dir.path());
    const std::string what = prom.name + " (" + prom.kind + ", " + prom.Shape() + ")";
    if (run.status == 0) {
      EXPECT_EQ(CheckWritten(dir, prom), "") << what << "\n" << run.out;
    } else {
      EXPECT_EQ(run.status, 110) << what << "\n" << run.out;
      for (const auto& entry : fs::directory_iterator(dir.path())) {
        EXPECT_EQ(entry.path().extension() == ".JED", false) << what << ": " << entry.path();
      }
    }
  }
}

TEST(BoardPromsOnTheDevice, EveryOneThatFitsIsThePromOnOneDevice) { RunEvery({}); }

}  // namespace
