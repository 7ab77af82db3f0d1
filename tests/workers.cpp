// The tests' searches in the process run on one worker thread, so that a
// test holds one core and CTest can run as many side by side as there are
// cores. The tests of the pool set their own counts, and the program they
// start takes one a core the process may run on; those declare it to
// CTest (tests/CMakeLists.txt).
#include "cover/cover.h"

namespace {

const bool workers_set = (cover::SetWorkers(1), true);

}  // namespace
