// In-process runs of one output phase in a temporary directory.
#ifndef VESKA_TESTS_PHASE_SUPPORT_H
#define VESKA_TESTS_PHASE_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "support.h"
#include "veska.h"

namespace support {

// Calls the phase with its console captured; 0 on success, else the code.
inline IntTyp CallPhase(const std::function<void()>& phase, std::string* console = nullptr) {
  ::testing::internal::CaptureStdout();
  IntTyp code = 0;
  try {
    phase();
  } catch (const RunEnd& end) {
    code = end.code;
  }
  std::fflush(stdout);
  std::string out = ::testing::internal::GetCapturedStdout();
  if (console != nullptr) *console = out;
  return code;
}

// Points Filename at "T" in a fresh directory.
class PhaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetState();
    std::snprintf(Filename, sizeof Filename, "%s", (dir_ / "T").c_str());
  }
  void TearDown() override { ResetState(); }
  std::filesystem::path File(const std::string& extension) const { return dir_ / ("T" + extension); }

  TempDir dir_;
};

}  // namespace support

#endif
