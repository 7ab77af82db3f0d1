// The status line of the -m phase's searches (see progress.h).
#include "progress.h"

#include <utility>

#include "platform/platform.h"

namespace {

constexpr double kQuietSeconds = 1.0;

}  // namespace

SearchProgress::SearchProgress()
    : SearchProgress(Terminal{platform::StatusIsTerminal(), platform::StatusWrite, platform::SteadySeconds}) {}

SearchProgress::SearchProgress(Terminal terminal) : terminal_(std::move(terminal)) {
  if (terminal_.shows) start_ = terminal_.seconds();
}

void SearchProgress::Tell(std::size_t done, std::size_t total, std::string_view what) {
  if (!terminal_.shows || terminal_.seconds() - start_ <= kQuietSeconds) return;
  std::string line = " " + std::string(what) + " done " + std::to_string(done) + " of " + std::to_string(total);
  if (line == shown_) return;
  shown_ = line;
  // Spaces over what a longer line before left.
  const std::size_t length = line.size();
  if (length < drawn_) line.append(drawn_ - length, ' ');
  terminal_.write("\r" + line);
  drawn_ = length;
}

void SearchProgress::Erase() {
  if (drawn_ == 0) return;
  terminal_.write("\r" + std::string(drawn_, ' ') + "\r");
  drawn_ = 0;
  shown_.clear();
}
