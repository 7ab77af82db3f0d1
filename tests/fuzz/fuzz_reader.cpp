// Arbitrary bytes into the PROM reader. It must either report one of its
// own codes or accept; an accepted PROM is converted, and the equations
// and vectors are checked against it. The heap must balance either way.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "evaluator.h"
#include "platform.h"
#include "support.h"
#include "veska.h"

namespace {

// The scratch folder of the two output files, removed when the run ends:
// at its normal exit, and before a fault found here ends it.
char folder[] = "/tmp/veska-fuzz-XXXXXX";
bool made = false;

void RemoveFolder() {
  if (!made) return;
  made = false;
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_reader: %s\n", what);
  RemoveFolder();
  std::abort();
}

std::string Base() {
  static const std::string base = [] {
    if (mkdtemp(folder) == nullptr) Fail("no temporary directory");
    made = true;
    std::atexit(RemoveFolder);
    // Error's lines are expected here by the thousand; keep them off the log.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) Fail("no /dev/null");
    return std::string(folder) + "/F";
  }();
  return base;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string base = Base();
  const LdxTyp free_before = platform::HeapFree();
  try {
    ParseProm(reinterpret_cast<const char*>(data), size);
  } catch (const RunEnd& end) {
    if (end.code < 100 || end.code > 105) Fail("a reader code outside 100 to 105");
    support::Release(PROM);
    if (platform::HeapFree() != free_before) Fail("heap does not balance after a refusal");
    return 0;
  }

  if (NI > 12 || PROM.LG != (1u << NI)) Fail("table size does not follow NI");
  evaluator::Image image(PROM.LG);
  for (IntTyp a = 0; a < PROM.LG; ++a) {
    if (PROM.DC[a] == 0x00FF) {
      if (PROM.OZ[a] > 0xFF) Fail("a stored byte above 255");
      image[a] = static_cast<std::uint8_t>(PROM.OZ[a]);
    } else if (PROM.DC[a] != 0 || PROM.OZ[a] != 0) {
      Fail("an undefined entry that is not zero");
    }
  }

  std::snprintf(Filename, sizeof Filename, "%s", base.c_str());
  std::fclose(std::fopen((base + ".PLD").c_str(), "wb"));
  std::fclose(std::fopen((base + ".SI").c_str(), "wb"));
  try {
    for (BB = 0; BB < 8; ++BB) {
      Minimize();
      OutPLD();
      support::Release(PRODUCT);
    }
    OutSI();
  } catch (const RunEnd&) {
    Fail("a failure after the reader accepted");
  }
  support::Release(PROM);
  if (platform::HeapFree() != free_before) Fail("heap does not balance after a conversion");

  std::string fault = evaluator::Check(image, support::Slurp(base + ".PLD"), support::Slurp(base + ".SI"));
  if (!fault.empty()) Fail(fault.c_str());
  return 0;
}
