// Whole runs compared byte for byte with the files kept in
// tests/fixtures/golden: the console text, the exit status and both
// output files, with the clock and the PROM File's time fixed.
// VESKA_WRITE_GOLDENS=1 writes the files instead, for a reviewed change.
#include <gtest/gtest.h>

#include <cstdlib>

#include "driver.h"
#include "phase_support.h"
#include "platform/platform.h"

namespace {

using support::Slurp;
using support::Spit;

struct GoldenCase {
  const char* name;    // NAME.PLD, NAME.SI and NAME.console in the golden folder
  const char* source;  // the PROM File, from the fixtures folder
  friend void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }
};

class Golden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(Golden, RunsMatchTheirKeptFilesByteForByte) {
  const GoldenCase& c = GetParam();
  const std::string golden = std::string(VESKA_FIXTURES) + "/golden/" + c.name;
  support::TempDir dir;
  const std::string hex = (dir / (std::string(c.name) + ".HEX")).string();
  Spit(hex, Slurp(std::string(VESKA_FIXTURES) + "/" + c.source));
  support::SetFileTime(hex, support::LocalTime(1994, 1, 14, 16, 45, 13));  // odd: the packed time drops to 12

  std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  support::ResetState();
  platform::SetClockForTest(support::LocalTime(1994, 1, 15, 10, 20, 30));
  char program[] = "veska";
  std::string name = c.name;
  char* argv[] = {program, name.data(), nullptr};
  int status = -1;
  std::string console;
  IntTyp code = support::CallPhase([&] { status = RunVeska(2, argv); }, &console);
  support::ResetState();
  std::filesystem::current_path(here);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(status, 0);

  const std::pair<std::string, std::string> outputs[] = {
      {".PLD", Slurp(dir / (name + ".PLD"))}, {".SI", Slurp(dir / (name + ".SI"))}, {".console", console}};
  for (const auto& [extension, text] : outputs) {
    if (std::getenv("VESKA_WRITE_GOLDENS") != nullptr) Spit(golden + extension, text);
    EXPECT_EQ(text, Slurp(golden + extension)) << c.name << extension;
  }
}

INSTANTIATE_TEST_SUITE_P(KeptFiles, Golden,
                         ::testing::Values(GoldenCase{"DEMO", "../../examples/DEMO.HEX"},
                                           GoldenCase{"FONT", "producers/FONT.HEX"},
                                           GoldenCase{"TRUE", "producers/TRUE.HEX"}),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) { return info.param.name; });

}  // namespace
