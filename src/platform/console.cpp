// The console and the process: standard output, answers read a byte at
// a time from standard input, a status line on standard error, and what
// a script or pipeline may leave.
#include "platform.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>

namespace platform {

void PrepareProcess() {
  // In order, so that each open takes the lowest free number: the one
  // found closed.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened > fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
  // Console writes are never checked, so a closed pipe changes nothing;
  // a write past the limit fails like one on a full disk and is reported.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  CatchEndingSignals();
}

void ConsoleWrite(std::string_view text) {
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stdout);  // an empty view may have no data
}

void ErrorWrite(std::string_view text) {
  std::fflush(stdout);
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stderr);
}

void ConsoleFlush() { std::fflush(stdout); }

int ConsoleReadChar() {
  static bool ended = false;
  while (!ended) {
    unsigned char c = 0;
    ssize_t got = read(STDIN_FILENO, &c, 1);
    if (got == 1) return c;
    if (got < 0 && errno == EINTR) continue;
    ended = true;
  }
  return TextIn::kEnd;
}

bool StatusIsTerminal() { return isatty(STDERR_FILENO) == 1; }

void StatusWrite(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace platform
