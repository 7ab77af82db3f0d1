// The console, the process and the outputs replaced on success, for the
// page's build. It runs on the browser's in-memory file system, in a
// fresh module for every run: there are no signals to catch, no other
// process to see a file half written, and no terminal. Standard input is
// whatever the page gives (nothing: every question is answered "no"),
// and the status line goes to the page, where it wants one.
#include <emscripten.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform.h"

namespace platform {

namespace {

// The page's listener for the status line, if it has one.
EM_JS(int, PageShowsStatus, (), { return Module["onStatus"] ? 1 : 0; });
EM_JS(void, PageStatus, (const char* text, int size), {
  Module["onStatus"](UTF8ToString(text, size));
});

struct Staged {
  std::string output;  // the name the run was asked to write
  std::string temp;    // where it is written meanwhile; empty when written in place
};
std::vector<Staged> staged;
unsigned made = 0;  // temporary names given out, each used once

// The folder part of a path, with its slash; empty for a bare name.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

void PrepareProcess() {}
void CatchEndingSignals() {}

void ConsoleWrite(std::string_view text) {
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stdout);
}

void ErrorWrite(std::string_view text) {
  std::fflush(stdout);
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stderr);
}

void ConsoleFlush() { std::fflush(stdout); }

int ConsoleReadChar() {
  const int c = std::fgetc(stdin);
  return c == EOF ? TextIn::kEnd : c;
}

bool StatusIsTerminal() { return PageShowsStatus() != 0; }

void StatusWrite(std::string_view text) { PageStatus(text.data(), static_cast<int>(text.size())); }

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::optional<std::string> Stage(const std::string& name) {
  for (const Staged& s : staged) {
    if (s.output == name) return s.temp.empty() ? s.output : s.temp;
  }
  struct stat st {};
  const bool exists = stat(name.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    staged.push_back({name, {}});
    return name;
  }
  if (exists && access(name.c_str(), W_OK) != 0) return std::nullopt;
  std::string temp;
  do {
    temp = FolderOf(name) + ".veska-" + std::to_string(made++);
  } while (NameExists(temp.c_str()));
  // The folder must take a new file, as the rename will need.
  if (!WriteWhole(temp.c_str(), {})) return std::nullopt;
  staged.push_back({name, temp});
  return temp;
}

std::string StagedPath(const std::string& name) {
  for (const Staged& s : staged) {
    if (s.output == name && !s.temp.empty()) return s.temp;
  }
  return name;
}

bool Commit(const std::string& name) {
  for (auto s = staged.begin(); s != staged.end(); ++s) {
    if (s->output != name) continue;
    bool renamed = s->temp.empty() || std::rename(s->temp.c_str(), s->output.c_str()) == 0;
    if (!renamed) unlink(s->temp.c_str());
    staged.erase(s);
    return renamed;
  }
  return true;
}

void DiscardAll() {
  for (const Staged& s : staged) {
    if (!s.temp.empty()) unlink(s.temp.c_str());
  }
  staged.clear();
}

bool WriteStaged(const std::string& name, std::string_view bytes) {
  std::optional<std::string> path = Stage(name);
  return path && WriteWhole(path->c_str(), bytes);
}

}  // namespace platform
