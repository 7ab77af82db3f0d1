// The -m phase's status line: while its searches run longer than a
// second, and only where standard error is a terminal, one line there,
// redrawn in place, says how many have ended; it is erased once they
// all have. The clock decides only whether to draw.
#ifndef VESKA_PROGRESS_H
#define VESKA_PROGRESS_H

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

class SearchProgress {
 public:
  // Where the line goes and the clock, for tests; the platform's own
  // standard error and steady clock otherwise.
  struct Terminal {
    bool shows = false;
    std::function<void(std::string_view)> write;
    std::function<double()> seconds;
  };
  SearchProgress();
  explicit SearchProgress(Terminal terminal);
  ~SearchProgress() { Erase(); }
  SearchProgress(const SearchProgress&) = delete;
  SearchProgress& operator=(const SearchProgress&) = delete;

  // `done` of `total` searches ended; `what` names them ("searches",
  // "longer searches").
  void Tell(std::size_t done, std::size_t total, std::string_view what);
  // Takes the line away, if one is drawn.
  void Erase();

 private:
  Terminal terminal_;
  double start_ = 0;
  std::size_t drawn_ = 0;  // characters on the line
  std::string shown_;      // its text
};

#endif
