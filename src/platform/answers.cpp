// Answers on standard input, the same for every build: a line at most
// kAnswerBound long, read a byte at a time, and whether a file that the
// run opened is standard input itself.
#include <sys/stat.h>
#include <unistd.h>

#include "platform.h"

namespace platform {

std::optional<std::string> ConsoleReadAnswer() {
  std::string line;
  bool refused = false;
  for (int c = ConsoleReadChar(); c != '\n' && c != TextIn::kEnd; c = ConsoleReadChar()) {
    if (line.size() + 1 == kAnswerBound) return std::nullopt;  // its end not within the bound
    refused = refused || c == '\0';
    line += static_cast<char>(c);
  }
  if (refused) return std::nullopt;
  return line;
}

bool IsStandardInput(std::FILE* file) {
  struct stat in {};
  struct stat st {};
  return file != nullptr && fstat(STDIN_FILENO, &in) == 0 && fstat(fileno(file), &st) == 0 &&
         in.st_dev == st.st_dev && in.st_ino == st.st_ino;
}

}  // namespace platform
