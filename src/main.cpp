// The program's entry: the process made ready for scripts and pipelines,
// then the driver, whose failures become the exit status.
#include <new>
#include <system_error>

#include "driver.h"
#include "platform/platform.h"
#include "veska.h"

namespace {

// Memory or a thread that the system refuses is the program's own
// failure, with its code and message: nothing ends it by std::terminate.
int Run(int argc, char* argv[]) {
  try {
    return RunVeska(argc, argv);
  } catch (const std::bad_alloc&) {
    Error(kOutOfMemory);
  } catch (const std::system_error&) {
    Error(kOutOfMemory);
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  platform::PrepareProcess();
  int status = kOutOfMemory;
  try {
    status = Run(argc, argv);
  } catch (const RunEnd& end) {
    status = end.code;
  } catch (const std::bad_alloc&) {
    // Not even the message could be made.
  }
  platform::DiscardAll();  // after a failure, the old outputs stay
  return status;
}
