// Outputs replaced only on success: each output that is, or will be, a
// regular file is written to a temporary file in its own folder and
// renamed over the old one when the run commits it. A failure, or one of
// the signals that end a run from outside, removes the temporary files and
// leaves every old output as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "platform.h"

namespace platform {

namespace {

// The handler may read only what is complete: a slot is filled before the
// count takes it in, and emptied after the count lets it go.
constexpr int kSlots = 8;
char temp_paths[kSlots][PATH_MAX];
volatile std::sig_atomic_t temp_count = 0;

struct Pending {
  std::string output;  // the name the run was asked to write
  std::string target;  // the file the rename replaces: the output, or where its link points
  std::string temp;    // where it is written meanwhile; empty when written in place
  mode_t mode = 0;     // the old file's, or a new file's
  bool owned = false;  // the old file's owner and group are to be kept
  uid_t uid = 0;
  gid_t gid = 0;
};
std::vector<Pending> pending;

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// While the registry changes, the signals that read it wait.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int s : kEndingSignals) sigaddset(&held, s);
    sigprocmask(SIG_BLOCK, &held, &saved_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t saved_;
};

void RemoveTemps() {
  for (int i = 0; i < temp_count; ++i) unlink(temp_paths[i]);
}

extern "C" void OnEndingSignal(int signal) {
  RemoveTemps();
  temp_count = 0;
  // Ended by the same signal, so that the shell sees it.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

std::string Folder(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The name a chain of symbolic links ends in, whether or not that file
// exists; the name itself when it is no link. A relative link is taken
// from the folder of the link.
std::string FollowLinks(std::string name) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
    std::vector<char> link(PATH_MAX + 1);
    ssize_t got = readlink(name.c_str(), link.data(), PATH_MAX);
    if (got < 0) return name;
    std::string to(link.data(), static_cast<std::size_t>(got));
    name = to.front() == '/' || name.find('/') == std::string::npos ? to : Folder(name) + "/" + to;
  }
  return name;
}

mode_t NewFileMode() {
  static const mode_t mode = [] {
    mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

// A new empty temporary file in `folder`, which only its owner may touch
// until the commit gives it its mode; empty when none can be made there.
std::string MakeTemp(const std::string& folder) {
  std::string path = folder + "/.veska-XXXXXX";
  if (path.size() >= PATH_MAX || temp_count >= kSlots) return {};
  SignalsHeld held;
  int fd = mkstemp(path.data());
  if (fd < 0) return {};
  close(fd);
  std::memcpy(temp_paths[temp_count], path.c_str(), path.size() + 1);
  temp_count = temp_count + 1;
  return path;
}

void ForgetTemp(const std::string& path) {
  SignalsHeld held;
  for (int i = 0; i < temp_count; ++i) {
    if (path != temp_paths[i]) continue;
    for (int j = i + 1; j < temp_count; ++j) std::memcpy(temp_paths[j - 1], temp_paths[j], PATH_MAX);
    temp_count = temp_count - 1;
    return;
  }
}

}  // namespace

void CatchEndingSignals() {
  for (int s : kEndingSignals) {
    struct sigaction now {};
    struct sigaction before {};
    now.sa_handler = OnEndingSignal;
    sigemptyset(&now.sa_mask);
    for (int other : kEndingSignals) sigaddset(&now.sa_mask, other);
    sigaction(s, nullptr, &before);
    // A signal the caller ignores (a run under nohup) stays ignored.
    if (before.sa_handler != SIG_IGN) sigaction(s, &now, nullptr);
  }
}

std::optional<std::string> Stage(const std::string& name) {
  for (const Pending& p : pending) {
    if (p.output == name) return p.temp.empty() ? p.output : p.temp;
  }
  const std::string target = FollowLinks(name);
  struct stat st {};
  const bool exists = stat(target.c_str(), &st) == 0;
  // A device, a FIFO or a directory is opened in place, as ever: there is
  // nothing to rename over, and the open decides.
  if (exists && !S_ISREG(st.st_mode)) {
    pending.push_back({name, target, {}, 0, false, 0, 0});
    return name;
  }
  if (exists && access(target.c_str(), W_OK) != 0) return std::nullopt;
  std::string temp = MakeTemp(Folder(target));
  if (temp.empty()) {
    // A folder that takes no new file: a file there that may be written
    // is written in place, as before.
    if (!exists) return std::nullopt;
    pending.push_back({name, target, {}, 0, false, 0, 0});
    return name;
  }
  pending.push_back({name, target, temp, exists ? static_cast<mode_t>(st.st_mode & 07777) : NewFileMode(), exists,
                     st.st_uid, st.st_gid});
  return temp;
}

std::string StagedPath(const std::string& name) {
  for (const Pending& p : pending) {
    if (p.output == name && !p.temp.empty()) return p.temp;
  }
  return name;
}

bool Commit(const std::string& name) {
  for (auto p = pending.begin(); p != pending.end(); ++p) {
    if (p->output != name) continue;
    bool renamed = true;
    if (!p->temp.empty()) {
      // The old owner where it may be given (root replacing another's
      // file; an ordinary user's file stays the user's), then the mode,
      // which a change of owner may clear.
      [[maybe_unused]] int owner_kept = p->owned ? chown(p->temp.c_str(), p->uid, p->gid) : 0;
      renamed = chmod(p->temp.c_str(), p->mode) == 0 && std::rename(p->temp.c_str(), p->target.c_str()) == 0;
      if (!renamed) unlink(p->temp.c_str());
      ForgetTemp(p->temp);
    }
    pending.erase(p);
    return renamed;
  }
  return true;
}

void DiscardAll() {
  {
    SignalsHeld held;
    RemoveTemps();
    temp_count = 0;
  }
  pending.clear();
}

bool WriteStaged(const std::string& name, std::string_view bytes) {
  std::optional<std::string> path = Stage(name);
  return path && WriteWhole(path->c_str(), bytes);
}

}  // namespace platform
