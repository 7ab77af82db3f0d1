// The program's entry: the process made ready for scripts and pipelines,
// then the driver, whose failures become the exit status.
#include "driver.h"
#include "platform/platform.h"
#include "veska.h"

int main(int argc, char* argv[]) {
  platform::PrepareProcess();
  try {
    return RunVeska(argc, argv);
  } catch (const RunEnd& end) {
    return end.code;
  }
}
