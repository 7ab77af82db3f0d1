// The cores this process may run on: the affinity mask, which taskset, a
// container's cpuset or a batch system narrow, where the thread library's
// count still names every core of the machine.
#include <sched.h>

#include <thread>

#include "platform.h"

namespace platform {

unsigned UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  const unsigned all = std::thread::hardware_concurrency();
  return all == 0 ? 1 : all;
}

}  // namespace platform
