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
  // The clock is called only where the line shows, so a Terminal with `shows` false may leave its
  // functions empty.
  if (terminal_.shows) start_ = terminal_.seconds();
}

void SearchProgress::Tell(std::size_t done, std::size_t total, std::string_view what) {
  if (!terminal_.shows || terminal_.seconds() - start_ <= kQuietSeconds) return;
  std::string line(" ");
  line.append(what).append(" done ").append(std::to_string(done)).append(" of ").append(std::to_string(total));
  if (line == shown_) return;
  shown_ = line;
  // Spaces over what a longer line before left.
  const std::size_t length = line.size();
  // If 30 characters were drawn and the new line has 28, two spaces cover the rest.
  if (length < drawn_) line.append(drawn_ - length, ' ');
  line.insert(line.begin(), '\r');
  terminal_.write(line);
  // The length without padding, since the padded cells are already blank.
  drawn_ = length;
}

void SearchProgress::Erase() {
  if (drawn_ == 0) return;
  std::string blank(drawn_ + 2, ' ');
  // The first CR goes back to overwrite the text with spaces, the last leaves the cursor at the
  // line's start.
  blank.front() = blank.back() = '\r';
  terminal_.write(blank);
  drawn_ = 0;
  shown_.clear();
}
