// The outputs of a run, replaced all together or not at all. Each regular
// output is written through its one descriptor to a file made once and
// exclusively in a private folder (mode 0700) beside the file it replaces;
// a FIFO, a device or one of the program's own descriptors is kept in
// memory and written in one pass at the commit. The commit makes every
// file ready and checks every old one before the first rename, keeps a
// hard link to each old file in the private folder, and puts them all
// back where a later rename fails. A failure, or a signal that ends the
// run, removes the private folders and leaves every old output as it was.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform.h"

namespace platform {

namespace {

constexpr int kMaxOutputs = 16;
constexpr int kMaxHops = 40;  // links followed from one output name, as the system follows them

// The names inside a private folder: "n<i>" the new file of output i,
// "b<i>" the old one kept for a rollback. Fixed, so that a signal handler
// can remove them without knowing which exist.
struct EntryNames {
  char temp[kMaxOutputs][4];
  char backup[kMaxOutputs][4];
  constexpr EntryNames() : temp{}, backup{} {
    for (int i = 0; i < kMaxOutputs; ++i) {
      temp[i][0] = 'n';
      backup[i][0] = 'b';
      temp[i][1] = backup[i][1] = static_cast<char>(i < 10 ? '0' + i : '1');
      if (i >= 10) temp[i][2] = backup[i][2] = static_cast<char>('0' + i - 10);
    }
  }
};
constexpr EntryNames kEntries;

// The private folders, read by the signal handler: a slot is filled
// before the count takes it in.
char folder_names[kMaxOutputs][32];  // ".veska-XXXXXX"
int folder_fds[kMaxOutputs];
int folder_parents[kMaxOutputs];  // the folder each is made in
volatile std::sig_atomic_t folder_count = 0;

enum class Kind { kRegular, kSpecial, kOwn, kAppend };

struct Output {
  std::string name;  // as the run names it
  Kind kind = Kind::kRegular;
  int dir = -1;  // the folder of the file replaced (O_PATH)
  std::string folder_path;
  std::string base;  // that file's name in it
  bool exists = false;
  struct stat old {};  // the file replaced, where it exists
  int folder = -1;     // its private folder
  int fd = -1;         // the new file; the appended one
  int own = -1;        // the program's descriptor it names
  std::string text;    // a FIFO's, a device's or a descriptor's whole text
  mode_t mode = 0;
  bool failed = false;
  bool done = false;  // committed or given up
};
std::vector<Output> outputs;

// Every signal that ends a run and can be caught; the fault signals are
// left to their defaults and the sanitizers, SIGPIPE and SIGXFSZ to the
// failed writes they are made into.
std::vector<int> EndingSignals() {
  std::vector<int> signals = {SIGINT,    SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,  SIGALRM,
                              SIGVTALRM, SIGPROF, SIGXCPU, SIGPWR,  SIGIO,   SIGSTKFLT};
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) signals.push_back(s);
  return signals;
}

sigset_t EndingSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : EndingSignals()) sigaddset(&set, s);
  return set;
}

// While the folders' registry changes, or the renames run, the signals
// that read it wait.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held = EndingSet();
    sigprocmask(SIG_BLOCK, &held, &saved_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t saved_;
};

// Async-signal-safe: unlinkat, rmdir.
void RemoveFolders() {
  for (int f = 0; f < folder_count; ++f) {
    for (int i = 0; i < kMaxOutputs; ++i) {
      unlinkat(folder_fds[f], kEntries.temp[i], 0);
      unlinkat(folder_fds[f], kEntries.backup[i], 0);
    }
    unlinkat(folder_parents[f], folder_names[f], AT_REMOVEDIR);
  }
}

extern "C" void OnEndingSignal(int signal) {
  RemoveFolders();
  folder_count = 0;
  // Ended by the same signal, so that the shell sees it.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

mode_t NewFileMode() {
  static const mode_t mode = [] {
    mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string UserName(uid_t uid) {
  const struct passwd* entry = getpwuid(uid);
  return entry != nullptr ? entry->pw_name : std::to_string(uid);
}

// The program's own descriptor that a name stands for, or -1.
int OwnDescriptor(const std::string& path) {
  if (path == "/dev/stdin") return 0;
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  for (const std::string& prefix : {std::string("/dev/fd/"), std::string("/proc/self/fd/"),
                                    "/proc/" + std::to_string(getpid()) + "/fd/"}) {
    if (!path.starts_with(prefix)) continue;
    const std::string digits = path.substr(prefix.size());
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
      return -1;
    return std::stoi(digits);
  }
  return -1;
}

// Where the output `name` goes, each link of its last component read
// without following it: the folder and name of the file replaced (or
// made), or a descriptor of the program's own. False, with the line to
// show, where it cannot go.
bool Resolve(Output& out, std::string& why) {
  std::string path = out.name;
  for (int hops = 0;; ++hops) {
    if ((out.own = OwnDescriptor(path)) >= 0) {
      out.kind = Kind::kOwn;
      return true;
    }
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    out.base = slash == std::string::npos ? path : path.substr(slash + 1);
    int dir = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
      if (errno == ELOOP) why = " The links of " + folder + " cannot be followed.\n";
      return false;
    }
    struct stat folder_st {};
    int fd = openat(dir, out.base.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || fstat(dir, &folder_st) != 0) {
      const bool absent = fd < 0 && errno == ENOENT;
      if (fd >= 0) close(fd);
      if (!absent) {
        close(dir);
        return false;
      }
      out.dir = dir;
      out.folder_path = folder;
      out.exists = false;
      out.kind = Kind::kRegular;
      return true;
    }
    if (!S_ISLNK(st.st_mode)) {
      close(fd);
      out.dir = dir;
      out.folder_path = folder;
      out.exists = true;
      out.old = st;
      if (S_ISREG(st.st_mode)) {
        out.kind = Kind::kRegular;
      } else if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
        out.kind = Kind::kSpecial;
      } else {
        why = " " + path + " is neither a file, a FIFO nor a device.\n";
        close(dir);
        return false;
      }
      return true;
    }
    // A link is followed where nobody else can have planted it: the
    // user's own, or one in a folder that only its owner may write.
    const bool planted_by_other = st.st_uid != geteuid() && (folder_st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    char target[PATH_MAX];
    const ssize_t got = planted_by_other ? -1 : readlinkat(fd, "", target, sizeof target);
    close(fd);
    close(dir);
    if (planted_by_other) {
      why = " " + path + " is a link of user " + UserName(st.st_uid) +
            " in a folder that others may write: it is not followed.\n";
      return false;
    }
    if (hops == kMaxHops || got <= 0 || got >= static_cast<ssize_t>(sizeof target)) {
      why = " The link " + path + " goes round in a loop, or further than links are followed.\n";
      return false;
    }
    const std::string to(target, static_cast<std::size_t>(got));
    path = to.front() == '/' || slash == std::string::npos ? to : folder + "/" + to;
  }
}

// Whether the old file may be replaced, and a new one made, by this user:
// the folder writable, and in a sticky folder the file or the folder the
// user's own.
bool Replaceable(const Output& out, std::string& why) {
  if (faccessat(out.dir, ".", W_OK | X_OK, AT_EACCESS) != 0) return false;
  if (!out.exists) return true;
  if (faccessat(out.dir, out.base.c_str(), W_OK, AT_EACCESS) != 0) return false;
  struct stat folder {};
  if (fstat(out.dir, &folder) != 0) return false;
  const uid_t me = geteuid();
  if ((folder.st_mode & S_ISVTX) != 0 && me != 0 && out.old.st_uid != me && folder.st_uid != me) {
    why = " " + out.name + " belongs to user " + UserName(out.old.st_uid) + " in a sticky folder.\n";
    return false;
  }
  return true;
}

// The private folder beside `out`'s file, made at the first output there.
int PrivateFolder(const Output& out) {
  struct stat here {};
  if (fstat(out.dir, &here) != 0) return -1;
  for (int f = 0; f < folder_count; ++f) {
    for (const Output& other : outputs) {
      struct stat there {};
      if (other.folder == f && fstat(other.dir, &there) == 0 && SameFile(here, there)) return f;
    }
  }
  if (folder_count >= kMaxOutputs) return -1;
  std::string pattern = out.folder_path + "/.veska-XXXXXX";
  if (pattern.size() >= PATH_MAX) return -1;
  SignalsHeld held;
  if (mkdtemp(pattern.data()) == nullptr) return -1;
  const std::string leaf = pattern.substr(pattern.rfind('/') + 1);
  // Opened from the folder's descriptor, not followed: the folder the
  // run checked, and the folder it made.
  int fd = openat(out.dir, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  const int parent = fd < 0 ? -1 : fcntl(out.dir, F_DUPFD_CLOEXEC, 3);
  if (parent < 0 || fstat(fd, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 077) != 0 ||
      leaf.size() >= sizeof folder_names[0]) {
    if (fd >= 0) close(fd);
    if (parent >= 0) close(parent);
    return -1;
  }
  const int f = folder_count;
  std::memcpy(folder_names[f], leaf.c_str(), leaf.size() + 1);
  folder_fds[f] = fd;
  folder_parents[f] = parent;
  folder_count = f + 1;
  return f;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

// A FIFO, a device or the program's own descriptor, opened once and
// written whole.
bool WriteSpecial(Output& out, std::string& why) {
  int fd = -1;
  if (out.kind == Kind::kOwn) {
    std::fflush(stdout);
    fd = fcntl(out.own, F_DUPFD_CLOEXEC, 3);
  } else {
    // Without blocking: a FIFO that nobody reads is refused, not waited on.
    fd = openat(out.dir, out.base.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == ENXIO) why = " No process reads the FIFO " + out.name + ".\n";
    struct stat st {};
    if (fd >= 0 && (fstat(fd, &st) != 0 || !SameFile(st, out.old))) {
      close(fd);
      fd = -1;
    }
    if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  }
  if (fd < 0) return false;
  const bool written = WriteAll(fd, out.text);
  return close(fd) == 0 && written;
}

// Whether the new file of `out` is still the one this run made.
bool StillMade(const Output& out) {
  struct stat made {};
  struct stat named {};
  const auto i = static_cast<std::size_t>(&out - outputs.data());
  return fstat(out.fd, &made) == 0 &&
         fstatat(folder_fds[out.folder], kEntries.temp[i], &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         SameFile(made, named);
}

// The new file ready: its owner and mode, and on disk.
bool Ready(Output& out) {
  // The old owner where it may be given (root replacing another's file;
  // an ordinary user's file stays the user's), then the mode, which a
  // change of owner may clear.
  if (out.exists) {
    [[maybe_unused]] int kept = fchown(out.fd, out.old.st_uid, out.old.st_gid);
  }
  return fchmod(out.fd, out.mode) == 0 && fsync(out.fd) == 0;
}

// The old file of output i back in place of the new one, or the new one
// removed where there was none.
void Restore(int i) {
  Output& out = outputs[static_cast<std::size_t>(i)];
  if (out.exists) {
    renameat(folder_fds[out.folder], kEntries.backup[i], out.dir, out.base.c_str());
  } else {
    unlinkat(out.dir, out.base.c_str(), 0);
  }
}

// The renames, with the ending signals held; on a failure every earlier
// one undone. Returns the output that failed, or -1.
int Rename(const std::vector<int>& ids) {
  SignalsHeld held;
  for (std::size_t k = 0; k < ids.size(); ++k) {
    const int i = ids[k];
    Output& out = outputs[static_cast<std::size_t>(i)];
    if (out.kind != Kind::kRegular) continue;
    const int priv = folder_fds[out.folder];
    bool moved = false;
    if (out.exists && linkat(out.dir, out.base.c_str(), priv, kEntries.backup[i], 0) != 0) {
      // Where the system refuses the link, the old file itself waits there.
      moved = renameat(out.dir, out.base.c_str(), priv, kEntries.backup[i]) == 0;
      if (!moved) return static_cast<int>(k);
    }
    if (renameat(priv, kEntries.temp[i], out.dir, out.base.c_str()) != 0) {
      if (moved) renameat(priv, kEntries.backup[i], out.dir, out.base.c_str());
      for (std::size_t j = 0; j < k; ++j) {
        if (outputs[static_cast<std::size_t>(ids[j])].kind == Kind::kRegular) Restore(ids[j]);
      }
      return static_cast<int>(k);
    }
  }
  return -1;
}

void Close(Output& out) {
  if (out.fd >= 0) close(out.fd);
  if (out.dir >= 0) close(out.dir);
  out.fd = out.dir = -1;
  out.done = true;
}

}  // namespace

void CatchEndingSignals() {
  const sigset_t all = EndingSet();
  for (int s : EndingSignals()) {
    struct sigaction now {};
    struct sigaction before {};
    now.sa_handler = OnEndingSignal;
    now.sa_mask = all;
    sigaction(s, nullptr, &before);
    // A signal the caller ignores (a run under nohup) stays ignored.
    if (before.sa_handler != SIG_IGN) sigaction(s, &now, nullptr);
  }
}

int OpenOutput(const std::string& name, OutputFault& fault) {
  fault = {};
  if (outputs.size() >= kMaxOutputs) return -1;
  Output out;
  out.name = name;
  if (!Resolve(out, fault.line)) return -1;
  const int id = static_cast<int>(outputs.size());
  // Two outputs of the run that are one file: the second would take the
  // first one's place.
  struct stat mine {};
  const bool known = out.kind == Kind::kOwn ? fstat(out.own, &mine) == 0 : out.exists;
  if (out.kind != Kind::kOwn && out.exists) mine = out.old;
  for (const Output& other : outputs) {
    if (other.kind == Kind::kAppend) continue;
    struct stat theirs = other.old;
    const bool other_known = other.kind == Kind::kOwn ? fstat(other.own, &theirs) == 0 : other.exists;
    struct stat here {};
    struct stat there {};
    const bool same = known && other_known ? SameFile(mine, theirs)
                                           : !known && !other_known && out.dir >= 0 && other.dir >= 0 &&
                                                 out.base == other.base && fstat(out.dir, &here) == 0 &&
                                                 fstat(other.dir, &there) == 0 && SameFile(here, there);
    if (same) {
      fault.line = " " + name + " is the same file as " + other.name + ".\n";
      if (out.dir >= 0) close(out.dir);
      return -1;
    }
  }
  if (out.kind == Kind::kRegular) {
    if (!Replaceable(out, fault.line) || (out.folder = PrivateFolder(out)) < 0) {
      close(out.dir);
      return -1;
    }
    out.fd = openat(folder_fds[out.folder], kEntries.temp[id],
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out.fd < 0) {
      close(out.dir);
      return -1;
    }
    out.mode = out.exists ? static_cast<mode_t>(out.old.st_mode & 07777) : NewFileMode();
  }
  outputs.push_back(std::move(out));
  return id;
}

int AppendOutput(const std::string& name) {
  if (outputs.size() >= kMaxOutputs) return -1;
  Output out;
  out.name = name;
  out.kind = Kind::kAppend;
  out.fd = open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (out.fd < 0) return -1;
  outputs.push_back(std::move(out));
  return static_cast<int>(outputs.size() - 1);
}

bool OutputWrite(int id, std::string_view bytes) {
  if (id < 0 || static_cast<std::size_t>(id) >= outputs.size()) return false;
  Output& out = outputs[static_cast<std::size_t>(id)];
  if (out.failed || out.done) return false;
  if (out.kind == Kind::kSpecial || out.kind == Kind::kOwn) {
    out.text.append(bytes);
  } else if (!WriteAll(out.fd, bytes)) {
    out.failed = true;
  }
  return !out.failed;
}

int CommitOutputs(const std::vector<int>& ids, OutputFault& fault) {
  fault = {};
  auto at = [](int id) -> Output& { return outputs[static_cast<std::size_t>(id)]; };
  for (std::size_t k = 0; k < ids.size(); ++k) {
    Output& out = at(ids[k]);
    if (out.failed || out.done) return static_cast<int>(k);
    if (out.kind != Kind::kRegular) continue;
    fault.vanished = !StillMade(out);
    if (fault.vanished || !Ready(out)) return static_cast<int>(k);
  }
  for (std::size_t k = 0; k < ids.size(); ++k) {
    Output& out = at(ids[k]);
    if ((out.kind == Kind::kSpecial || out.kind == Kind::kOwn) && !WriteSpecial(out, fault.line))
      return static_cast<int>(k);
  }
  // Every old file checked again just before the first rename.
  for (std::size_t k = 0; k < ids.size(); ++k) {
    Output& out = at(ids[k]);
    if (out.kind != Kind::kRegular) continue;
    struct stat now {};
    const bool there = fstatat(out.dir, out.base.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0;
    if (there != out.exists || (there && !SameFile(now, out.old))) {
      fault.line = " " + out.name + " changed during the run.\n";
      return static_cast<int>(k);
    }
    fault.vanished = !StillMade(out);
    if (fault.vanished || !Replaceable(out, fault.line)) return static_cast<int>(k);
  }
  if (int failed = Rename(ids); failed >= 0) return failed;
  for (int id : ids) {
    Output& out = at(id);
    if (out.kind == Kind::kRegular) unlinkat(folder_fds[out.folder], kEntries.backup[id], 0);
    Close(out);
  }
  for (int f = 0; f < folder_count; ++f)
    unlinkat(folder_parents[f], folder_names[f], AT_REMOVEDIR);  // where empty
  return -1;
}

void DiscardAll() {
  {
    SignalsHeld held;
    RemoveFolders();
    for (int f = 0; f < folder_count; ++f) {
      close(folder_fds[f]);
      close(folder_parents[f]);
    }
    folder_count = 0;
  }
  for (Output& out : outputs) Close(out);
  outputs.clear();
}

}  // namespace platform
