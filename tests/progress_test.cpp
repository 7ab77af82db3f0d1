// The -m phase's status line: drawn only on a terminal and only after a
// second of searching, redrawn in place, and erased to the last
// character; through the built program, a run whose standard error is a
// pipe leaves it empty.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "progress.h"
#include "support.h"

namespace {

struct Screen {
  std::string written;
  double now = 0;
  SearchProgress::Terminal Terminal(bool shows) {
    return {shows, [this](std::string_view text) { written += text; }, [this] { return now; }};
  }
};

TEST(SearchProgress, DrawsOnlyOnATerminalAfterASecond) {
  struct Case {
    const char* what;
    bool terminal;
    double after;
    std::string shown;
  } cases[] = {
      {"not a terminal", false, 5.0, ""},
      {"a terminal, within the second", true, 0.9, ""},
      {"a terminal, past the second", true, 1.5, "\r searches done 3 of 16\r" + std::string(22, ' ') + "\r"},
  };
  for (const Case& c : cases) {
    Screen screen;
    {
      SearchProgress progress(screen.Terminal(c.terminal));
      screen.now = c.after;
      progress.Tell(3, 16, "searches");
    }
    EXPECT_EQ(screen.written, c.shown) << c.what;
  }
}

TEST(SearchProgress, RedrawsInPlaceAndErasesOnce) {
  Screen screen;
  SearchProgress progress(screen.Terminal(true));
  screen.now = 2;
  progress.Tell(9, 16, "searches");
  progress.Tell(9, 16, "searches");  // the same line: not drawn again
  progress.Tell(10, 16, "searches");
  progress.Tell(1, 2, "longer searches");
  progress.Tell(2, 2, "searches");
  const std::string before = screen.written;
  EXPECT_EQ(before,
            "\r searches done 9 of 16"
            "\r searches done 10 of 16"
            "\r longer searches done 1 of 2"
            "\r searches done 2 of 2       ");
  progress.Erase();
  progress.Erase();
  EXPECT_EQ(screen.written.substr(before.size()), "\r" + std::string(21, ' ') + "\r");
}

TEST(SearchProgress, NothingReachesAPipe) {
  support::TempDir dir;
  support::Spit(dir / "DEMO.HEX", support::kDemoHex);
  support::RunResult run = support::RunProgram({"-m", "DEMO"}, dir.path(), "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
}

}  // namespace
