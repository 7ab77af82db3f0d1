// The program's entry: the process made ready for scripts and pipelines,
// then the driver, whose failures become the exit status.
#include "driver.h"
#include "platform/platform.h"
#include "veska.h"

int main(int argc, char* argv[]) {
  platform::PrepareProcess();
  try {
    const int status = RunVeska(argc, argv);
    platform::DiscardAll();
    return status;
  } catch (const RunEnd& end) {
    platform::DiscardAll();  // a failed run leaves the old outputs
    return end.code;
  }
}
