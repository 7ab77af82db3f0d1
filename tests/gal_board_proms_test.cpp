// Every generated PROM of the shapes boards use, through the built
// program with -g auto as a user would run it (--bits 0-3 for a 4-bit
// one): where it fits, the map simulated by the tests' own reader is the
// PROM; where it does not, nothing is written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board_check.h"
#include "board_proms.h"
#include "support.h"

namespace {

TEST(BoardPromsOnOneDevice, EveryOneThatFitsIsThePromOnTheDevice) {
  for (const boardproms::BoardProm& prom : boardproms::BenchmarkSet()) {
    EXPECT_EQ(boardcheck::FitsAsWritten(prom, {}), "")
        << prom.name << " (" << prom.kind << ", " << prom.Shape() << ")";
  }
}

}  // namespace
