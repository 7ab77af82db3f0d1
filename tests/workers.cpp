// The tests' runs in the process take as many threads as the program's
// would: one a core the process may run on, not one a core of the machine.
#include "cover/cover.h"
#include "platform/platform.h"

namespace {

const bool workers_set = (cover::SetWorkers(platform::UsableCores()), true);

}  // namespace
