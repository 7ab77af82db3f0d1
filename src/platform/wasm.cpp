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

// One output of the run. A run's new files are held here whole until the
// commit, which writes each beside the file it replaces and then renames
// them all: nothing else can see a file half written, and a run that
// fails has written nothing.
struct Output {
  std::string name;
  std::string text;
  std::FILE* appended = nullptr;  // AppendOutput's: written as it comes
  bool failed = false;
  bool done = false;
};
std::vector<Output> outputs;
std::vector<std::string> temps;  // written by a commit not yet complete

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

void RemoveTemps() {
  for (const std::string& temp : temps) unlink(temp.c_str());
  temps.clear();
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

// A page has one thread: the searches take turns on it.
unsigned UsableCores() { return 1; }

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int OpenOutput(const std::string& name, OutputFault& fault) {
  fault = {};
  struct stat st {};
  const bool exists = stat(name.c_str(), &st) == 0;
  if ((exists && !S_ISREG(st.st_mode)) || (exists && access(name.c_str(), W_OK) != 0)) return -1;
  for (const Output& other : outputs) {
    if (other.appended == nullptr && other.name == name) {
      fault.line = " " + name + " is the same file as " + other.name + ".\n";
      return -1;
    }
  }
  outputs.push_back({name, {}, nullptr, false, false});
  return static_cast<int>(outputs.size() - 1);
}

int AppendOutput(const std::string& name) {
  std::FILE* file = std::fopen(name.c_str(), "ab");
  if (file == nullptr) return -1;
  outputs.push_back({name, {}, file, false, false});
  return static_cast<int>(outputs.size() - 1);
}

bool OutputWrite(int id, std::string_view bytes) {
  if (id < 0 || static_cast<std::size_t>(id) >= outputs.size()) return false;
  Output& out = outputs[static_cast<std::size_t>(id)];
  if (out.failed || out.done) return false;
  if (out.appended == nullptr) {
    out.text.append(bytes);
  } else if (!bytes.empty() && (std::fwrite(bytes.data(), 1, bytes.size(), out.appended) != bytes.size() ||
                                std::fflush(out.appended) != 0)) {
    out.failed = true;
  }
  return !out.failed;
}

int CommitOutputs(const std::vector<int>& ids, OutputFault& fault) {
  fault = {};
  for (std::size_t k = 0; k < ids.size(); ++k) {
    Output& out = outputs[static_cast<std::size_t>(ids[k])];
    if (out.failed || out.done) return static_cast<int>(k);
    std::string temp;
    for (unsigned n = 0; temp.empty() || NameExists(temp.c_str()); ++n) {
      temp = FolderOf(out.name) + ".veska-" + std::to_string(ids[k]) + "-" + std::to_string(n);
    }
    temps.push_back(temp);
    if (!WriteWhole(temp.c_str(), out.text)) {
      RemoveTemps();
      return static_cast<int>(k);
    }
  }
  for (std::size_t k = 0; k < ids.size(); ++k) {
    Output& out = outputs[static_cast<std::size_t>(ids[k])];
    if (std::rename(temps[k].c_str(), out.name.c_str()) != 0) {
      // Only a folder taken away during the run fails here; what is left
      // of the run's files goes.
      RemoveTemps();
      return static_cast<int>(k);
    }
    out.done = true;
    out.text.clear();
  }
  temps.clear();
  return -1;
}

void DiscardAll() {
  RemoveTemps();
  for (Output& out : outputs) {
    if (out.appended != nullptr) std::fclose(out.appended);
  }
  outputs.clear();
}

}  // namespace platform
