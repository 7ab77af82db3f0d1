// Helpers shared by the tests, the benchmark and the fuzz target.
#include "support.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "platform/platform.h"
#include "veska.h"

namespace support {

// Gives the tests throwaway folders, child runs of the built program, Intel HEX text, PROM images
// and the console text they expect. A typical test writes a HEX file into a TempDir, runs the
// program there and compares its output, exit status and files. Both runners collect a child's
// output through pipes and wait for it only after the pipes have ended. The image helpers work in
// this process instead: LoadProm and ImageOfHex go through the program's global PROM record, so
// they discard whatever the globals held before.
TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "veska-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so the buffer must be writable and holds the real name only
  // after the call.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The overload with an error code does not throw on a failed removal; an exception leaving a
  // destructor would end the test process.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

namespace {

// Reads until end of file, which comes only when no process holds the pipe's write end any more;
// callers must close their own copy first.
std::string Drain(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
  return text;
}

// Both of a child's pipes to their ends at once, so that a child writing
// much to one while the other is read never blocks on a full pipe.
void DrainBoth(int out, int err, std::string& out_text, std::string& err_text) {
  struct pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
  std::string* texts[2] = {&out_text, &err_text};
  int open = 2;
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      // A signal that interrupts the wait is no failure, so the wait starts again.
      if (errno == EINTR) continue;
      throw std::runtime_error("poll failed");
    }
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, not just POLLIN: a pipe whose writer is gone may report only a
      // hangup, and the read then returns 0.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        texts[i]->append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        // poll skips a negative descriptor and clears its revents. Left in place, an ended pipe
        // would be reported at once on every pass and be counted off twice.
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

}  // namespace

namespace {

// The program and its arguments as execv and posix_spawn take them, made
// before the child starts, which may not allocate.
struct CommandWords {
  // argv points into this object's own strings, so the object must outlive the start of the child
  // and must not be copied. `program` is set before the body runs, since members are initialised
  // ahead of it.
  explicit CommandWords(const std::vector<std::string>& args) : copies(args) {
    argv.push_back(program.data());
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
  }
  std::string program = VESKA_PROGRAM;
  std::vector<std::string> copies;
  std::vector<char*> argv;
};

}  // namespace

std::string CommandLine(const std::vector<std::string>& args) {
  std::string line;
  // Words are joined without quoting: {"-g", "16V8", "ROM"} gives "-g 16V8 ROM".
  for (const std::string& word : args) line += (line.empty() ? "" : " ") + word;
  return line;
}

RunResult RunProgram(const std::vector<std::string>& args, const std::filesystem::path& dir,
                     const std::string& input) {
  // Input goes through a file so that a large one cannot block the pipe.
  char input_name[] = "/tmp/veska-input-XXXXXX";
  int input_fd = mkstemp(input_name);
  if (input_fd < 0) throw std::runtime_error("mkstemp failed");
  if (!input.empty() && write(input_fd, input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
    throw std::runtime_error("cannot write input");
  }
  // The child's descriptor shares this file offset, which the write left at the end; without the
  // rewind the program would read end of file at once.
  lseek(input_fd, 0, SEEK_SET);
  // The name goes at once, but the data stays until the last descriptor on it closes, so no file
  // is left behind.
  unlink(input_name);

  int out_pipe[2];
  int err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");

  CommandWords words(args);
  // Spawned, not forked: a fork copies the page tables of the test
  // process, large under the sanitizers, for every run, and the child of a
  // process with threads may not allocate.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The actions run in the child in the order they are added.
  posix_spawn_file_actions_adddup2(&actions, input_fd, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
  posix_spawn_file_actions_addclose(&actions, err_pipe[0]);
  // Only the child changes folder; the test process keeps its own.
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, words.program.c_str(), &actions, nullptr, words.argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error number, so the text comes from that value and not from errno.
  if (spawned != 0) throw std::runtime_error("cannot start " + words.program + ": " + std::strerror(spawned));
  close(input_fd);
  // The parent's write ends have to close before the draining, or neither pipe would ever reach
  // end of file.
  close(out_pipe[1]);
  close(err_pipe[1]);
  RunResult result;
  // Draining comes before waitpid, since a child blocked on a full pipe would never exit.
  DrainBoth(out_pipe[0], err_pipe[0], result.out, result.err);
  close(out_pipe[0]);
  close(err_pipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

namespace {

// In a child: `fd` as `target`, also where the two are the same number.
void MoveTo(int fd, int target) {
  // Where the numbers are equal, dup2 does nothing and the close after it would shut the very
  // descriptor that is wanted.
  if (fd == target) return;
  dup2(fd, target);
  close(fd);
}

}  // namespace

// The child is forked so that it can reset signals, close descriptors and limit its own file size
// before execv. A failure there shows as exit status 126 or 127, not as an exception.
ScriptResult RunScripted(const std::vector<std::string>& args, const std::filesystem::path& dir,
                         const ScriptSetup& setup) {
  // The whole input is in the pipe before the program starts, so that a
  // program reading ahead would find all of it; a pipe holds 4 KiB at least.
  int in_pipe[2] = {-1, -1};
  // An empty string still makes a pipe, which reads as end of file at once; only std::nullopt
  // leaves standard input closed.
  if (setup.input) {
    // Nobody reads the pipe yet, so a write larger than it holds would block forever.
    if (setup.input->size() > 4096) throw std::invalid_argument("input too large for a pipe");
    if (pipe(in_pipe) != 0) throw std::runtime_error("pipe failed");
    if (write(in_pipe[1], setup.input->data(), setup.input->size()) !=
        static_cast<ssize_t>(setup.input->size()))
      throw std::runtime_error("cannot write input");
    // Closed before the fork, so that the child inherits no write end and sees end of file after
    // the input.
    close(in_pipe[1]);
  }
  int out_pipe[2];
  int err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
  const bool captured = setup.console == ScriptSetup::Console::Captured;
  // Closing the read end before the fork ensures that the child's first write already finds no
  // reader.
  if (!captured) close(out_pipe[0]);

  CommandWords words(args);

  pid_t pid = fork();
  if (pid == 0) {
    // A signal that is ignored stays ignored across execv, so the default has to be put back here.
    std::signal(SIGPIPE, SIG_DFL);
    std::signal(SIGXFSZ, SIG_DFL);
    if (captured) close(out_pipe[0]);
    close(err_pipe[0]);
    MoveTo(err_pipe[1], 2);
    if (setup.console == ScriptSetup::Console::Closed) {
      close(out_pipe[1]);
      close(1);
    } else {
      MoveTo(out_pipe[1], 1);
    }
    if (setup.input) {
      MoveTo(in_pipe[0], 0);
    } else {
      close(0);
    }
    if (setup.file_size_limit) {
      struct rlimit limit = {*setup.file_size_limit, *setup.file_size_limit};
      // _exit leaves without flushing the stdio buffers copied from the parent, which would
      // otherwise be written twice.
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    if (chdir(dir.c_str()) != 0) _exit(127);
    execv(words.program.c_str(), words.argv.data());
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  ScriptResult result;
  if (captured) {
    DrainBoth(out_pipe[0], err_pipe[0], result.out, result.err);
    close(out_pipe[0]);
  } else {
    // Standard output has no reader here, so standard error is the one pipe to collect.
    result.err = Drain(err_pipe[0]);
  }
  close(err_pipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // A child ended by SIGPIPE gives status -1 and signal SIGPIPE; one that exits by itself gives
  // signal 0.
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  if (setup.input) {
    // The parent kept its read end, so the bytes outlive the child: of 10 bytes written, a program
    // that read 4 leaves 6. Reading earlier would take input away from the program.
    result.unread = Drain(in_pipe[0]);  // the program has ended: the pipe has no writer left
    close(in_pipe[0]);
  }
  return result;
}

std::string Slurp(const std::filesystem::path& file) {
  // Binary mode keeps CR LF as it stands in the file.
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void Spit(const std::filesystem::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

// The count and the type take two digits each, so `data` holds at most 255 bytes and `type` is at
// most 0xFF. Only the low 16 bits of the address are used.
std::string Record(unsigned type, unsigned address, const std::vector<std::uint8_t>& data) {
  unsigned sum = static_cast<unsigned>(data.size()) + ((address >> 8) & 0xFF) + (address & 0xFF) + type;
  char field[16];
  std::string text = ":";
  std::snprintf(field, sizeof field, "%02X%04X%02X", static_cast<unsigned>(data.size()), address & 0xFFFF,
                type);
  text += field;
  for (std::uint8_t byte : data) {
    std::snprintf(field, sizeof field, "%02X", byte);
    text += field;
    sum += byte;
  }
  // The checksum brings the sum of all bytes to 0 modulo 256. For 5A 5A 0F F0 at address 0 the sum
  // is 0x1B7, and 0x100 - 0xB7 gives 49. The outer mask turns 0x100 into 00 when the low byte of
  // the sum is 0.
  std::snprintf(field, sizeof field, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
  return text + field + "\n";
}

// A record ends at an undefined byte or at `per_record` bytes, whichever comes first: with 16 per
// record, a run from 0 to 19 gives 16 bytes at 0 and 4 at 16. `per_record` must be at least 1, or
// the scan would not advance.
std::string HexFor(const Image& image, unsigned per_record) {
  std::string text;
  std::size_t a = 0;
  while (a < image.size()) {
    if (!image[a]) {
      ++a;
      continue;
    }
    std::vector<std::uint8_t> data;
    std::size_t start = a;
    while (a < image.size() && image[a] && data.size() < per_record) data.push_back(*image[a++]);
    text += Record(0, static_cast<unsigned>(start), data);
  }
  return text + ":00000001FF\n";
}

void ReleaseTables() { ResetGlobals(); }

void ResetState() {
  ReleaseTables();
  platform::DiscardAll();
  platform::SetInputBoundsForTest(0, 0);
  platform::SetHeapLimitForTest(0);
  platform::SetClockForTest(std::nullopt);
}

void Release(TruTyp& table) {
  // The arrays are released first, since clearing the record loses the pointers to them.
  ReleaseTable(table);
  table = TruTyp{};
}

// Every record gives an address the same value, its low byte times 13, so neither order nor
// repetition changes the result. The returned image is fully defined; the file matches it once all
// 128 records of 76 characters, 9728 in all, are written.
Image WriteRewrites(const std::filesystem::path& file, std::size_t bytes) {
  Image image(4096);
  std::vector<std::string> records;
  for (unsigned a = 0; a < 4096; a += 32) {
    std::vector<std::uint8_t> data(32);
    for (unsigned i = 0; i < 32; ++i) data[i] = static_cast<std::uint8_t>((a + i) * 13);
    records.push_back(Record(0, a, data));
  }
  for (unsigned a = 0; a < 4096; ++a) image[a] = static_cast<std::uint8_t>(a * 13);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  std::size_t written = 0;
  for (std::size_t i = 0; written < bytes; ++i) {
    // 7 has no factor in common with 128, so 128 steps reach every record once: 0, 7, and so on to
    // 126, then 5.
    const std::string& r = records[(i * 7) % records.size()];  // every pass over the table in a new order
    out << r;
    written += r.size();
  }
  out << ":00000001FF\n";
  if (!out) throw std::runtime_error("cannot write " + file.string());
  return image;
}

void WriteWithoutColon(const std::filesystem::path& file, std::size_t bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  const std::string line = std::string(99, 'x') + "\n";
  // Whole lines of 100 bytes are written, so 250 bytes asked for give 300.
  for (std::size_t written = 0; written < bytes; written += line.size()) out << line;
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

void LoadProm(const Image& image) {
  // Releases the arrays that PROM holds before its pointers are overwritten below.
  ResetState();
  NI = 0;
  while ((std::size_t{1} << NI) < image.size()) ++NI;
  // An image of 4096 entries gives NI 12. An empty image is refused here too, since the smallest
  // size tried is 1.
  if ((std::size_t{1} << NI) != image.size()) throw std::invalid_argument("image size is not a power of two");
  PROM.OZ = platform::HeapAllocate(static_cast<LdxTyp>(image.size() + 1));
  PROM.DC = platform::HeapAllocate(static_cast<LdxTyp>(image.size() + 1));
  for (std::size_t a = 0; a < image.size(); ++a) {
    PROM.OZ[a] = image[a].value_or(0);
    // OZ is 0 both for an undefined address and for a defined zero byte; only DC tells them apart.
    PROM.DC[a] = image[a] ? 0x00FF : 0;
  }
  PROM.LG = static_cast<IntTyp>(image.size());
  PROM.OS = 1;
}

// The bytes are copied out of PROM before the second release, which takes its arrays away.
// Addresses that the text leaves out stay std::nullopt.
Image ImageOfHex(const std::string& text) {
  ReleaseTables();
  ParseProm(text.data(), text.size());
  Image image(PROM.LG);
  for (IntTyp a = 0; a < PROM.LG; ++a) {
    if (PROM.DC[a] == kDefined) image[a] = static_cast<std::uint8_t>(PROM.OZ[a]);
  }
  ReleaseTables();
  return image;
}

Image FixtureImage(const std::string& file) {
  return ImageOfHex(Slurp(std::string(VESKA_FIXTURES) + "/producers/" + file));
}

Image SparseImage() {
  Image image(4096);
  // The fixed seed makes the sequence, and so the image, the same on every run.
  std::mt19937 random(1);
  for (int n = 0; n < 400;) {
    auto& entry = image[random() % 4096];
    // An address drawn twice is not counted again, so the loop ends with exactly 400 defined
    // entries.
    if (!entry) {
      entry = static_cast<std::uint8_t>(random());
      ++n;
    }
  }
  return image;
}

unsigned LinesFor(const Image& image) {
  std::size_t top = 0;
  for (std::size_t a = 0; a < image.size(); ++a) {
    // `top` is one past the highest defined address: address 4 gives 5 and so 3 lines. Address 0
    // alone, or no defined address, gives 0 lines.
    if (image[a]) top = a + 1;
  }
  unsigned lines = 0;
  while ((std::size_t{1} << lines) < top) ++lines;
  return lines;
}

std::tm LocalTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  // std::tm counts years from 1900 and months from 0, so January 1994 is year 94, month 0.
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  // -1 lets mktime find out whether daylight saving time holds on that date.
  t.tm_isdst = -1;
  return t;
}

void SetFileTime(const std::filesystem::path& file, std::tm local) {
  // mktime normalises the structure it is given, which is why `local` is taken by value.
  std::time_t stamp = std::mktime(&local);
  struct timespec times[2] = {{stamp, 0}, {stamp, 0}};
  if (utimensat(AT_FDCWD, file.c_str(), times, 0) != 0)
    throw std::runtime_error("cannot set the time of " + file.string());
}

std::string MaskTimes(std::string text) {
  const std::pair<const char*, const char*> stamps[] = {
      {"*  Date and time created: ", "01/15/1994  10:20:30"},
      {"*  File date and time: ", "01/14/1994  16:45:12"}};
  for (const auto& [prefix, golden] : stamps) {
    std::size_t at = text.find(prefix);
    // Each stamp is 20 characters long: a date of 10, two spaces and a time of 8. Only the first
    // match of each prefix is replaced, and text without the prefix stays as it is.
    if (at != std::string::npos) text.replace(at + std::strlen(prefix), 20, golden);
  }
  return text;
}

std::string GoldenPldHeader() {
  std::string golden = Slurp(std::string(VESKA_FIXTURES) + "/golden/DEMO.PLD");
  // The header ends where the first "   D0" begins; without one, the whole file is returned.
  return golden.substr(0, golden.find("   D0"));
}

std::string Banner() {
  return "\n VESKA Version 1.0, PROM to PLD conversion program.\n"
         " Made by the veska project; please report problems on its issue tracker.\n\n";
}

std::string ReadingLine(const std::string& name) { return " Reading PROM File: " + name + ".HEX.....\n"; }

std::string Failure(IntTyp code) { return " X*X*X* Error " + std::to_string(code) + " *X*X*X\n" + ErrorMessage(code); }

const std::string kDemoHex = ":040000005A5A0FF049\r\n:00000001FF\r\n";

std::string PldQuestion(const std::string& base) {
  // The two backspaces put the cursor back on the N between the brackets.
  return " PLD Design File, " + base + ".PLD, already exists. Overwrite? [N]\b\b";
}

std::string SiQuestion(const std::string& base) {
  return " Simulation File, " + base + ".SI, already exists. Overwrite? [N]\b\b";
}

}  // namespace support
