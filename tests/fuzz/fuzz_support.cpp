#include "fuzz_support.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support.h"
#include "veska.h"

namespace fuzz {
namespace {

std::string folder;

// A child process that outlives this one by a moment: it waits on a pipe
// that only this process holds open, and once the pipe closes (at any end,
// even an _Exit of the fuzzer or a kill) it removes the folder. It runs
// nothing but the wait and rm: the parent may have threads.
void RemoveFolderAtAnyEnd() {
  int pipe_ends[2];
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) Fail("no pipe for the folder's removal");
  const pid_t child = fork();
  if (child < 0) Fail("no process for the folder's removal");
  if (child == 0) {
    // An interrupt at the terminal reaches the whole group: outlive it.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) signal(sig, SIG_IGN);
    close(pipe_ends[1]);
    char byte;
    while (read(pipe_ends[0], &byte, 1) != 0) {
    }
    execl("/bin/rm", "rm", "-rf", "--", folder.c_str(), static_cast<char*>(nullptr));
    _exit(1);
  }
  close(pipe_ends[0]);  // the write end stays open until this process ends
}

}  // namespace

const std::string& Base(const char* target) {
  static const std::string base = [target] {
    const char* tmp = std::getenv("TMPDIR");
    std::string name = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/veska-fuzz-" + target + "-XXXXXX";
    if (mkdtemp(name.data()) == nullptr) Fail("no scratch folder");
    folder = name;
    RemoveFolderAtAnyEnd();
    if (std::freopen("/dev/null", "w", stdout) == nullptr) Fail("no /dev/null");
    return folder + "/F";
  }();
  return base;
}

void Fail(const char* what) {
  std::fprintf(stderr, "fuzz: %s\n", what);
  std::abort();
}

evaluator::Image LoadedImage() {
  if (NI > 12 || PROM.LG != (1u << NI)) Fail("table size does not follow NI");
  evaluator::Image image(PROM.LG);
  for (IntTyp a = 0; a < PROM.LG; ++a) {
    if (PROM.DC[a] == kDefined) {
      if (PROM.OZ[a] > 0xFF) Fail("a stored byte above 255");
      image[a] = static_cast<std::uint8_t>(PROM.OZ[a]);
    } else if (PROM.DC[a] != 0 || PROM.OZ[a] != 0) {
      Fail("an undefined entry that is not zero");
    }
  }
  return image;
}

void ConvertAndCheck(const std::string& base, const evaluator::Image& image, bool minimal) {
  std::snprintf(Filename, sizeof Filename, "%s", base.c_str());
  std::fclose(std::fopen((base + ".PLD").c_str(), "wb"));
  std::fclose(std::fopen((base + ".SI").c_str(), "wb"));
  try {
    for (BB = 0; BB < 8; ++BB) {
      if (minimal) {
        MinCover();
      } else {
        Minimize();
      }
      OutPLD();
      support::Release(PRODUCT);
    }
    OutSI();
  } catch (const RunEnd&) {
    Fail("a failure after the reader accepted");
  }
  const std::string fault = evaluator::Check(image, support::Slurp(base + ".PLD"), support::Slurp(base + ".SI"));
  if (!fault.empty()) Fail(fault.c_str());
}

}  // namespace fuzz
