// The program's entry: the process made ready for scripts and pipelines,
// then the driver, whose failures become the exit status.
#include "cover/cover.h"
#include "driver.h"
#include "platform/platform.h"
#include "veska.h"

int main(int argc, char* argv[]) {
  platform::PrepareProcess();
  cover::SetWorkers(platform::UsableCores());  // no more threads than cores to run them
  try {
    return RunVeska(argc, argv);
  } catch (const RunEnd& end) {
    platform::DiscardAll();  // a failed run leaves the old outputs
    return end.code;
  }
}
