// What a run leaves on disk, through the built program: every file of the
// folder before and after, the exit status and the console. A run that
// fails, is refused or is interrupted leaves every old output as it was
// and no temporary file; a run that succeeds replaces exactly its outputs.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <stdexcept>
#include <vector>

#include "support.h"
#include "sweep.h"

namespace {

namespace fs = std::filesystem;
using support::Banner;
using support::Failure;
using support::Slurp;
using support::Spit;

using support::kDemoHex;
const std::string kGolden = std::string(VESKA_FIXTURES) + "/golden/";
const std::string kOldPld = "old design\r\n";
const std::string kOldSi = "old vectors\r\n";
constexpr uid_t kNobody = 65534;

// One entry of a folder as a test compares it: what kind of file, its
// bytes or where it points, and its permission bits.
struct Entry {
  char kind = '?';  // 'f' file, 'l' link, 'd' folder, 'p' FIFO
  std::string data;
  unsigned mode = 0;
  bool operator==(const Entry&) const = default;
};
using Snapshot = std::map<std::string, Entry>;

Snapshot Take(const fs::path& dir) {
  Snapshot shot;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
    struct stat st {};
    lstat(it->path().c_str(), &st);
    Entry e;
    e.mode = st.st_mode & 07777;
    if (S_ISLNK(st.st_mode)) {
      e.kind = 'l';
      e.data = fs::read_symlink(it->path()).string();
      e.mode = 0;
    } else if (S_ISDIR(st.st_mode)) {
      e.kind = 'd';
    } else if (S_ISFIFO(st.st_mode)) {
      e.kind = 'p';
    } else {
      e.kind = 'f';
      chmod(it->path().c_str(), 0600);  // a write-only file, read by the test
      e.data = support::MaskTimes(Slurp(it->path()));
      chmod(it->path().c_str(), e.mode);
    }
    shot[it->path().lexically_relative(dir).string()] = e;
  }
  return shot;
}

void Replace(std::string& text, const std::string& from, const std::string& to) {
  std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

// The golden DEMO file of `extension`, as written for the output base
// `base` from the PROM File `prom`; both as the header block shows them.
std::string Golden(const std::string& extension, const std::string& base, const std::string& prom) {
  std::string text = Slurp(kGolden + "DEMO" + extension);
  Replace(text, extension == ".PLD" ? ": DEMO.PLD\r\n" : ": DEMO.SI\r\n", ": " + base + extension + "\r\n");
  Replace(text, "PROM File: DEMO.HEX\r\n", "PROM File: " + prom + "\r\n");
  return text;
}

std::string Reading(const std::string& prom) { return " Reading PROM File: " + prom + ".....\n"; }
std::string Generating(const std::string& base) {
  return " Generating PLD Design File: " + base + ".PLD.....\n Generating Simulation File: " + base + ".SI.....\n";
}
std::string Done(const std::string& base) { return Generating(base) + "\n Done successfully. \n"; }
std::string PldQuestion(const std::string& base) { return support::PldQuestion(base); }
std::string SiQuestion(const std::string& base) { return support::SiQuestion(base); }
const std::string kBoth = PldQuestion("DEMO") + SiQuestion("DEMO");
const std::string kGalQuestion = " GAL Source File, P.GAL, already exists. Overwrite? [N]\b\b";
const std::string kJedQuestion = " JEDEC File, P.JED, already exists. Overwrite? [N]\b\b";

// A file of the folder after the run: regular, with these bytes (times
// masked) and, where given, these permission bits.
struct Written {
  std::string path;
  std::function<std::string()> text;
  std::optional<unsigned> mode;
};

Written DemoPld(const std::string& base = "DEMO", const std::string& prom = "DEMO.HEX") {
  return {base + ".PLD", [=] { return Golden(".PLD", base, prom); }, std::nullopt};
}
Written DemoSi(const std::string& base = "DEMO", const std::string& prom = "DEMO.HEX") {
  return {base + ".SI", [=] { return Golden(".SI", base, prom); }, std::nullopt};
}

struct RunCase {
  const char* what;
  std::function<void(const fs::path&)> setup;
  std::vector<std::string> args;
  std::string input;
  std::optional<std::uint64_t> file_size_limit;
  int status;
  std::string console;           // after the banner
  std::vector<Written> written;  // every other entry stays as it was
  friend void PrintTo(const RunCase& c, std::ostream* os) { *os << c.what; }
};

// DEMO.HEX, and old DEMO.PLD and DEMO.SI.
void OldDemo(const fs::path& dir) {
  Spit(dir / "DEMO.HEX", kDemoHex);
  Spit(dir / "DEMO.PLD", kOldPld);
  Spit(dir / "DEMO.SI", kOldSi);
}

auto With(std::function<void(const fs::path&)> more) {
  return [more](const fs::path& dir) {
    OldDemo(dir);
    more(dir);
  };
}

class Runs : public ::testing::TestWithParam<RunCase> {};

// The folder as a run should leave it: as it is now, with `written`.
Snapshot Expected(const fs::path& dir, const std::vector<Written>& written) {
  Snapshot expected = Take(dir);
  for (const Written& w : written) {
    Entry e{'f', w.text(), w.mode.value_or(0)};
    if (!w.mode) e.mode = expected.count(w.path) ? expected[w.path].mode : 0644;
    expected[w.path] = e;
  }
  return expected;
}

void ExpectFolder(const fs::path& dir, Snapshot expected) {
  Snapshot after = Take(dir);
  for (const auto& [path, entry] : expected) {
    ASSERT_TRUE(after.count(path)) << path << " is gone";
    EXPECT_EQ(after[path].kind, entry.kind) << path;
    EXPECT_EQ(after[path].data, entry.data) << path;
    EXPECT_EQ(after[path].mode, entry.mode) << path;
  }
  for (const auto& [path, entry] : after) EXPECT_TRUE(expected.count(path)) << path << " is new";
}

TEST_P(Runs, ReplaceTheirOutputsOnlyOnSuccess) {
  const RunCase& c = GetParam();
  support::TempDir dir;
  c.setup(dir.path());
  Snapshot expected = Expected(dir.path(), c.written);
  support::ScriptSetup setup;
  setup.input = c.input;
  setup.file_size_limit = c.file_size_limit;
  const mode_t mask = umask(022);
  support::ScriptResult run = support::RunScripted(c.args, dir.path(), setup);
  umask(mask);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(run.out, Banner() + c.console);
  EXPECT_EQ(run.err, "");
  ExpectFolder(dir.path(), expected);
}

const std::string k101 = Failure(kCannotOpenProm);
const std::string k102 = Failure(kNotAPromFile);
const std::string k103 = Failure(kUnexpectedEnd);
const std::string k108 = Failure(kCannotWritePld);
const std::string k109 = Failure(kCannotWriteSi);

// 300 characters, in folders of 100: a cut at 100 would read d...d.HEX.
const std::string kFolders = std::string(100, 'd') + "/" + std::string(99, 'e') + "/";
const std::string kLong = kFolders + std::string(99, 'R');

// Four bytes at 0 to 3 and one at 9: addresses 4 to 8 and 10 to 15 are holes.
const std::string kHoles = ":040000005A5A0FF049\r\n:0100090033C3\r\n:00000001FF\r\n";
std::string Filled() {
  support::Image image(16, std::uint8_t{0xFF});
  const std::uint8_t bytes[] = {0x5A, 0x5A, 0x0F, 0xF0};
  for (unsigned a = 0; a < 4; ++a) image[a] = bytes[a];
  image[9] = 0x33;
  return support::HexFor(image);
}

// The files that a run on the filled PROM File writes, times masked.
std::string WrittenFromFilled(const std::string& extension) {
  support::TempDir dir;
  Spit(dir / "H.HEX", Filled());
  support::RunResult run = support::RunProgram({"H"}, dir.path());
  if (run.status != 0) return "the filled file did not convert: " + run.out;
  return support::MaskTimes(Slurp(dir / ("H" + extension)));
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, Runs,
    ::testing::Values(
        // An answer is its line: "yes" and "Y" with CR LF answer one question each.
        RunCase{"yes at both questions", OldDemo, {"DEMO"}, "yes\nyes\n", {}, 0,
                Reading("DEMO.HEX") + kBoth + Done("DEMO"), {DemoPld(), DemoSi()}},
        RunCase{"Y CR LF at both questions", OldDemo, {"DEMO"}, "Y\r\nY\r\n", {}, 0,
                Reading("DEMO.HEX") + kBoth + Done("DEMO"), {DemoPld(), DemoSi()}},
        RunCase{"yes please, then y", OldDemo, {"DEMO"}, "yes please\ny\n", {}, 0,
                Reading("DEMO.HEX") + kBoth + Done("DEMO"), {DemoPld(), DemoSi()}},
        RunCase{"n at the first question", OldDemo, {"DEMO"}, "n\ny\n", {}, 108,
                Reading("DEMO.HEX") + PldQuestion("DEMO") + k108, {}},
        RunCase{"n at the second question: the PLD Design File unchanged", OldDemo, {"DEMO"}, "y\nn\n", {},
                109, Reading("DEMO.HEX") + kBoth + k109, {}},
        RunCase{"no at the second question after yes", OldDemo, {"DEMO"}, "yes\nno\n", {}, 109,
                Reading("DEMO.HEX") + kBoth + k109, {}},

        // Write failures: the old files unchanged. A device is written in
        // one pass once every file is ready, so the failure comes after the
        // progress lines.
        RunCase{"a Simulation File on /dev/full",
                With([](const fs::path& d) {
                  fs::remove(d / "DEMO.SI");
                  fs::create_symlink("/dev/full", d / "DEMO.SI");
                }),
                {"DEMO"}, "y\ny\n", {}, 109, Reading("DEMO.HEX") + kBoth + Generating("DEMO") + k109, {}},
        RunCase{"a PLD Design File on /dev/full",
                With([](const fs::path& d) {
                  fs::remove(d / "DEMO.PLD");
                  fs::create_symlink("/dev/full", d / "DEMO.PLD");
                }),
                {"DEMO"}, "y\ny\n", {}, 108, Reading("DEMO.HEX") + kBoth + Generating("DEMO") + k108, {}},
        RunCase{"a file size limit in the PLD Design File", OldDemo, {"DEMO"}, "y\ny\n", 600, 108,
                Reading("DEMO.HEX") + kBoth + " Generating PLD Design File: DEMO.PLD.....\n" + k108, {}},

        // Every existing name is asked about; a link's target is replaced.
        RunCase{"a write-only PLD Design File",
                With([](const fs::path& d) { fs::permissions(d / "DEMO.PLD", fs::perms::owner_write); }),
                {"DEMO"}, "y\ny\n", {}, 0, Reading("DEMO.HEX") + kBoth + Done("DEMO"),
                {{"DEMO.PLD", [] { return Golden(".PLD", "DEMO", "DEMO.HEX"); }, 0200}, DemoSi()}},
        RunCase{"a dangling link as the PLD Design File",
                With([](const fs::path& d) {
                  fs::remove(d / "DEMO.PLD");
                  fs::create_symlink("new.PLD", d / "DEMO.PLD");
                }),
                {"DEMO"}, "y\ny\n", {}, 0, Reading("DEMO.HEX") + kBoth + Done("DEMO"),
                {{"new.PLD", [] { return Golden(".PLD", "DEMO", "DEMO.HEX"); }, std::nullopt}, DemoSi()}},
        RunCase{"a dangling link refused",
                With([](const fs::path& d) {
                  fs::remove(d / "DEMO.PLD");
                  fs::create_symlink("new.PLD", d / "DEMO.PLD");
                }),
                {"DEMO"}, "n\n", {}, 108, Reading("DEMO.HEX") + PldQuestion("DEMO") + k108, {}},
        RunCase{"a link to a file elsewhere: its target replaced, its mode kept",
                With([](const fs::path& d) {
                  fs::create_directory(d / "keep");
                  Spit(d / "keep/real.SI", kOldSi);
                  fs::permissions(d / "keep/real.SI", fs::perms::owner_read | fs::perms::owner_write |
                                                          fs::perms::group_read);
                  fs::remove(d / "DEMO.SI");
                  fs::create_symlink("keep/real.SI", d / "DEMO.SI");
                }),
                {"DEMO"}, "y\ny\n", {}, 0, Reading("DEMO.HEX") + kBoth + Done("DEMO"),
                {DemoPld(), {"keep/real.SI", [] { return Golden(".SI", "DEMO", "DEMO.HEX"); }, 0640}}},

        // Links read without following them, and outputs that are one file.
        RunCase{"a link to itself: not replaced",
                With([](const fs::path& d) {
                  fs::remove(d / "DEMO.PLD");
                  fs::create_symlink("DEMO.PLD", d / "DEMO.PLD");
                }),
                {"DEMO"}, "y\ny\n", {}, 108,
                Reading("DEMO.HEX") + kBoth + k108 +
                    " The link DEMO.PLD goes round in a loop, or further than links are followed.\n",
                {}},
        RunCase{"a loop of two links",
                With([](const fs::path& d) {
                  fs::remove(d / "DEMO.SI");
                  fs::create_symlink("loop.SI", d / "DEMO.SI");
                  fs::create_symlink("DEMO.SI", d / "loop.SI");
                }),
                {"DEMO"}, "y\ny\n", {}, 109,
                Reading("DEMO.HEX") + kBoth + k109 +
                    " The link DEMO.SI goes round in a loop, or further than links are followed.\n",
                {}},
        RunCase{"NAME.SI a link to NAME.PLD",
                With([](const fs::path& d) {
                  fs::remove(d / "DEMO.SI");
                  fs::create_symlink("DEMO.PLD", d / "DEMO.SI");
                }),
                {"DEMO"}, "y\ny\n", {}, 109,
                Reading("DEMO.HEX") + kBoth + k109 + " DEMO.SI is the same file as DEMO.PLD.\n", {}},
        RunCase{"a relative link in another folder: its target replaced",
                With([](const fs::path& d) {
                  fs::create_directory(d / "out");
                  fs::create_symlink("../DEMO.PLD", d / "out/DEMO.PLD");
                }),
                {"DEMO", "-o", "out/DEMO"}, "y\n", {}, 0,
                Reading("DEMO.HEX") + PldQuestion("out/DEMO") + Done("out/DEMO"),
                {{"DEMO.PLD", [] { return Golden(".PLD", "out/DEMO", "DEMO.HEX"); }, std::nullopt},
                 DemoSi("out/DEMO")}},
        RunCase{"a FIFO that no process reads: refused, without waiting",
                With([](const fs::path& d) {
                  fs::remove(d / "DEMO.SI");
                  if (mkfifo((d / "DEMO.SI").c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
                }),
                {"DEMO"}, "y\ny\n", {}, 109,
                Reading("DEMO.HEX") + kBoth + Generating("DEMO") + k109 + " No process reads the FIFO DEMO.SI.\n",
                {}},

        // Names taken whole.
        RunCase{"a 300-character name",
                [](const fs::path& d) {
                  fs::create_directories(d / kFolders);
                  Spit(d / (kLong + ".HEX"), kDemoHex);
                  Spit(d / (std::string(100, 'd') + ".HEX"), ":0100000000FF\r\n:00000001FF\r\n");
                },
                {kLong}, "", {}, 0, Reading(kLong + ".HEX") + Done(kLong),
                {DemoPld(kLong, kLong + ".HEX"), DemoSi(kLong, kLong + ".HEX")}},
        RunCase{"a name longer than a path can be: refused, not cut",
                OldDemo,
                {std::string(kNameLength + 1, 'n')}, "", {}, 101,
                Reading(std::string(kNameLength + 1, 'n') + ".HEX") + k101, {}},
        RunCase{"rom.hex", [](const fs::path& d) { Spit(d / "rom.hex", kDemoHex); }, {"rom"}, "", {}, 0,
                Reading("rom.hex") + Done("rom"), {DemoPld("rom", "rom.hex"), DemoSi("rom", "rom.hex")}},
        RunCase{"ROM.Hex in a folder", [](const fs::path& d) {
                  fs::create_directory(d / "in");
                  Spit(d / "in/ROM.Hex", kDemoHex);
                },
                {"in/ROM.bin"}, "", {}, 0, Reading("in/ROM.Hex") + Done("in/ROM"),
                {DemoPld("in/ROM", "in/ROM.Hex"), DemoSi("in/ROM", "in/ROM.Hex")}},
        RunCase{"two case forms and no NAME.HEX",
                [](const fs::path& d) {
                  Spit(d / "rom.hex", kDemoHex);
                  Spit(d / "rom.Hex", kDemoHex);
                },
                {"rom"}, "", {}, 101, Reading("rom.HEX") + k101, {}},
        RunCase{"NAME.HEX before another case form",
                [](const fs::path& d) {
                  Spit(d / "rom.HEX", kDemoHex);
                  Spit(d / "rom.hex", ":zz\r\n");
                },
                {"rom"}, "", {}, 0, Reading("rom.HEX") + Done("rom"),
                {DemoPld("rom", "rom.HEX"), DemoSi("rom", "rom.HEX")}},
        RunCase{"a name with */", [](const fs::path& d) {
                  fs::create_directory(d / "a*");
                  Spit(d / "a*/DEMO.HEX", kDemoHex);
                },
                {"a*/DEMO"}, "", {}, 0, Reading("a*/DEMO.HEX") + Done("a*/DEMO"),
                {{"a*/DEMO.PLD", [] { return Golden(".PLD", "a* /DEMO", "a* /DEMO.HEX"); }, std::nullopt},
                 {"a*/DEMO.SI", [] { return Golden(".SI", "a* /DEMO", "a* /DEMO.HEX"); }, std::nullopt}}},
        RunCase{"-- and a name that begins with -", [](const fs::path& d) { Spit(d / "-m.HEX", kDemoHex); },
                {"--", "-m"}, "", {}, 0, Reading("-m.HEX") + Done("-m"),
                {DemoPld("-m", "-m.HEX"), DemoSi("-m", "-m.HEX")}},

        // The inputs dumps come in.
        RunCase{"-b on an Intel HEX file", OldDemo, {"-b", "DEMO.HEX"}, "y\ny\n", {}, 102,
                Reading("DEMO.HEX") + k102 + " The file is Intel HEX: run without -b.\n", {}},
        RunCase{"-b on an Intel HEX file larger than a PROM: 102 before the size test",
                [](const fs::path& d) {
                  fs::copy_file(std::string(VESKA_FIXTURES) + "/producers/FONT.HEX", d / "FONT.HEX");
                },
                {"-b", "FONT.HEX"}, "", {}, 102,
                Reading("FONT.HEX") + k102 + " The file is Intel HEX: run without -b.\n", {}},
        RunCase{"--fill FF on a file with holes", [](const fs::path& d) { Spit(d / "H.HEX", kHoles); },
                {"--fill", "FF", "H"}, "", {}, 0, Reading("H.HEX") + Done("H"),
                {{"H.PLD", [] { return WrittenFromFilled(".PLD"); }, std::nullopt},
                 {"H.SI", [] { return WrittenFromFilled(".SI"); }, std::nullopt}}},
        RunCase{"-o into another folder", With([](const fs::path& d) { fs::create_directory(d / "out"); }),
                {"DEMO", "-o", "out/7f"}, "", {}, 0,
                Reading("DEMO.HEX") + Done("out/7f"), {DemoPld("out/7f"), DemoSi("out/7f")}},
        RunCase{"-o with -b", [](const fs::path& d) { Spit(d / "82s123.7f", std::string("\x5A\x5A\x0F\xF0")); },
                {"--output=7f", "-b", "82s123.7f"}, "", {}, 0, Reading("82s123.7f") + Done("7f"),
                {DemoPld("7f", "82s123.7f"), DemoSi("7f", "82s123.7f")}},
        RunCase{"-o DIR/: the PROM File's own name in that folder",
                With([](const fs::path& d) { fs::create_directory(d / "out"); }), {"-o", "out/", "DEMO"}, "", {}, 0,
                Reading("DEMO.HEX") + Done("out/DEMO"), {DemoPld("out/DEMO"), DemoSi("out/DEMO")}},
        RunCase{"-o DIR/ with -b: the dump's name to its first dot",
                [](const fs::path& d) {
                  fs::create_directories(d / "roms");
                  fs::create_directories(d / "out");
                  Spit(d / "roms/82s123.7f", std::string("\x5A\x5A\x0F\xF0"));
                },
                {"-b", "roms/82s123.7f", "--output=out/"}, "", {}, 0, Reading("roms/82s123.7f") + Done("out/82s123"),
                {DemoPld("out/82s123", "roms/82s123.7f"), DemoSi("out/82s123", "roms/82s123.7f")}},
        RunCase{"-o DIR without the slash: a base name beside the folder",
                With([](const fs::path& d) { fs::create_directory(d / "out"); }), {"-o", "out", "DEMO"}, "", {}, 0,
                Reading("DEMO.HEX") + Done("out"), {DemoPld("out"), DemoSi("out")}},

        // With -g every question comes first: a refusal at the last leaves
        // all four old files.
        RunCase{"-g with the JEDEC File refused: all four old files stay",
                [](const fs::path& d) {
                  Spit(d / "P.bin", Slurp(std::string(VESKA_EXAMPLES) + "/COLOUR.bin"));
                  for (const char* name : {"P.PLD", "P.SI", "P.GAL", "P.JED"}) Spit(d / name, kOldPld);
                },
                {"-g", "16V8", "-b", "P.bin"}, "y\ny\ny\nn\n", {}, kCannotWriteJed,
                Reading("P.bin") + PldQuestion("P") + SiQuestion("P") + kGalQuestion + kJedQuestion +
                    Failure(kCannotWriteJed),
                {}},

        RunCase{"Z.HEX on /dev/zero", [](const fs::path& d) { fs::create_symlink("/dev/zero", d / "Z.HEX"); },
                {"Z"}, "", {}, 103, Reading("Z.HEX") + k103, {}}));

// Runs whose standard streams are not a script's pipes: standard input
// a file or a device, standard output appended to a file. The console and
// every entry of the folder are checked as in Runs, times masked.
struct StreamCase {
  const char* what;
  std::function<void(const fs::path&)> setup;
  std::vector<std::string> args;
  std::string answers;    // on a pipe, where `input` is empty
  std::string input;      // standard input opened from this file
  std::string append_to;  // standard output appended to this file; else captured
  int status;
  std::string out;  // standard output whole
  std::string err;
  std::vector<Written> written;
  friend void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.what; }
};

std::string Drain(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
  close(fd);
  return text;
}

class Streams : public ::testing::TestWithParam<StreamCase> {};

TEST_P(Streams, AreUsedAsTheyAre) {
  const StreamCase& c = GetParam();
  support::TempDir dir;
  c.setup(dir.path());
  Snapshot expected = Expected(dir.path(), c.written);
  int answers[2];
  int out[2];
  int err[2];
  ASSERT_EQ(pipe(answers), 0);
  ASSERT_EQ(pipe(out), 0);
  ASSERT_EQ(pipe(err), 0);
  ASSERT_EQ(write(answers[1], c.answers.data(), c.answers.size()), static_cast<ssize_t>(c.answers.size()));
  close(answers[1]);
  std::vector<std::string> args = c.args;
  args.insert(args.begin(), VESKA_PROGRAM);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const mode_t mask = umask(022);
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(127);
    const int input = c.input.empty() ? answers[0] : open(c.input.c_str(), O_RDONLY);
    const int output = c.append_to.empty() ? out[1] : open(c.append_to.c_str(), O_WRONLY | O_APPEND);
    if (input < 0 || output < 0 || dup2(input, 0) != 0 || dup2(output, 1) != 1 || dup2(err[1], 2) != 2) _exit(126);
    close(out[0]);
    close(err[0]);
    execv(VESKA_PROGRAM, argv.data());
    _exit(127);
  }
  umask(mask);
  close(answers[0]);
  close(out[1]);
  close(err[1]);
  const std::string console = Drain(out[0]);
  const std::string errors = Drain(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), c.status);
  EXPECT_EQ(support::MaskTimes(console), c.out);
  EXPECT_EQ(errors, c.err);
  ExpectFolder(dir.path(), expected);
}

// The PLD Design File of DEMO as the console shows it, times masked, and
// the run's console around it.
std::string DemoOnTheConsole() {
  return Banner() + Reading("DEMO.HEX") + kBoth + Generating("DEMO") + Golden(".PLD", "DEMO", "DEMO.HEX") +
         "\n Done successfully. \n";
}

void PldOnStandardOutput(const fs::path& d) {
  OldDemo(d);
  fs::remove(d / "DEMO.PLD");
  fs::create_symlink("/dev/stdout", d / "DEMO.PLD");
}

const std::string kFromTheProm = " The PROM File is read from standard input, so no answer can come from it.\n";

INSTANTIATE_TEST_SUITE_P(
    Outputs, Streams,
    ::testing::Values(
        // An answer is bounded: no endless line is read to its end.
        StreamCase{"/dev/zero as standard input: refused at once", OldDemo, {"DEMO"}, "", "/dev/zero", "", 108,
                   Banner() + Reading("DEMO.HEX") + PldQuestion("DEMO") + k108, "", {}},
        StreamCase{"an answer line of 4096 bytes, its end included", OldDemo, {"DEMO"},
                   "y" + std::string(4094, 'e') + "\ny\n", "", "", 0,
                   Banner() + Reading("DEMO.HEX") + kBoth + Done("DEMO"), "", {DemoPld(), DemoSi()}},
        StreamCase{"an answer line of 4097 bytes: refused", OldDemo, {"DEMO"},
                   "y" + std::string(4095, 'e') + "\ny\n", "", "", 108,
                   Banner() + Reading("DEMO.HEX") + PldQuestion("DEMO") + k108, "", {}},
        StreamCase{"a NUL byte in the answer: refused", OldDemo, {"DEMO"}, std::string("y\0s\n", 4) + "y\n", "",
                   "", 108, Banner() + Reading("DEMO.HEX") + PldQuestion("DEMO") + k108, "", {}},

        // The PROM File's own stream holds no answers.
        StreamCase{"-b /dev/stdin with an existing output",
                   With([](const fs::path& d) { Spit(d / "rom.bin", std::string("\x5A\x5A\x0F\xF0")); }),
                   {"-b", "/dev/stdin", "-o", "DEMO"}, "", "rom.bin", "", 108,
                   Banner() + Reading("/dev/stdin") + PldQuestion("DEMO") + k108 + kFromTheProm, "", {}},
        StreamCase{"the PROM File also given as standard input", OldDemo, {"DEMO"}, "", "DEMO.HEX", "", 108,
                   Banner() + Reading("DEMO.HEX") + PldQuestion("DEMO") + k108 + kFromTheProm, "", {}},
        StreamCase{"-b /dev/fd/0 and no old outputs: converted",
                   [](const fs::path& d) { Spit(d / "rom.bin", std::string("\x5A\x5A\x0F\xF0")); },
                   {"-b", "/dev/fd/0", "-o", "DEMO"}, "", "rom.bin", "", 0,
                   Banner() + Reading("/dev/fd/0") + Done("DEMO"), "",
                   {DemoPld("DEMO", "/dev/fd/0"), DemoSi("DEMO", "/dev/fd/0")}},

        // Standard output as an output: written through the program's own
        // descriptor, never replaced.
        StreamCase{"the PLD Design File on /dev/stdout, a pipe", PldOnStandardOutput, {"DEMO"}, "y\ny\n", "", "", 0,
                   DemoOnTheConsole(), "", {DemoSi()}},
        StreamCase{"the PLD Design File on /dev/stdout, appended to a log",
                   [](const fs::path& d) {
                     PldOnStandardOutput(d);
                     Spit(d / "log.txt", "log\n");
                   },
                   {"DEMO"}, "y\ny\n", "", "log.txt", 0, "", "",
                   {{"log.txt", [] { return "log\n" + DemoOnTheConsole(); }, std::nullopt}, DemoSi()}},
        StreamCase{"both files on /dev/stdout: the same file",
                   [](const fs::path& d) {
                     PldOnStandardOutput(d);
                     fs::remove(d / "DEMO.SI");
                     fs::create_symlink("/dev/fd/1", d / "DEMO.SI");
                   },
                   {"DEMO"}, "y\ny\n", "", "", 109,
                   Banner() + Reading("DEMO.HEX") + kBoth + k109 + " DEMO.SI is the same file as DEMO.PLD.\n", "",
                   {}},

        StreamCase{"-o DIR/ whose folder and name are longer than a path: a wrong form", OldDemo,
                   {"-o", std::string(4094, 'd') + "/", "DEMO"}, "", "", "", 2, "",
                   "veska: -o, --output: the name is longer than a path can be (see veska --help)\n", {}},
        StreamCase{"-o '': a wrong form", OldDemo, {"-o", "", "DEMO"}, "", "", "", 2, "",
                   "veska: -o, --output needs the base name of the files to write (see veska --help)\n", {}}));

// -o names the GAL files too, and gives the design its name and signature.
TEST(Output, NamesTheGalFilesAndTheDesign) {
  support::TempDir dir;
  Spit(dir / "82s123.7f", std::string("\x5A\x5A\x0F\xF0"));
  fs::create_directory(dir / "out");
  support::RunResult run = support::RunProgram({"-g", "16V8", "-b", "82s123.7f", "-o", "out/v7f"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find(" Generating GAL Source File: out/v7f.GAL.....\n"), std::string::npos) << run.out;
  EXPECT_NE(Slurp(dir / "out/v7f.JED").find(", design v7f, from PROM File 82s123.7f"), std::string::npos);
  EXPECT_NE(Slurp(dir / "out/v7f.GAL").find("v7f"), std::string::npos);
  for (const char* ext : {".PLD", ".SI", ".GAL", ".JED"}) {
    EXPECT_TRUE(fs::exists(dir / ("out/v7f" + std::string(ext)))) << ext;
    EXPECT_FALSE(fs::exists(dir / ("82s123" + std::string(ext)))) << ext;
  }
}

// Root replacing another user's file leaves it that user's, with its mode.
TEST(Output, AReplacedFileKeepsItsOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  support::TempDir dir;
  Spit(dir / "DEMO.HEX", kDemoHex);
  Spit(dir / "DEMO.PLD", kOldPld);
  ASSERT_EQ(chown((dir / "DEMO.PLD").c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod((dir / "DEMO.PLD").c_str(), 02664), 0);
  support::RunResult run = support::RunProgram({"DEMO"}, dir.path(), "y\n");
  ASSERT_EQ(run.status, 0) << run.out;
  struct stat st {};
  ASSERT_EQ(stat((dir / "DEMO.PLD").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 02664u);
  EXPECT_EQ(support::MaskTimes(Slurp(dir / "DEMO.PLD")), Slurp(kGolden + "DEMO.PLD"));
}

// Starts the program in `dir` with `args`, `answers` on its standard
// input, its console on `console` (or /dev/null) and `signal` set to
// `disposition`, as a shell would leave it.
pid_t Start(const fs::path& dir, const std::string& answers, int signal, void (*disposition)(int),
            std::vector<const char*> args, int console = -1) {
  pid_t pid = fork();
  if (pid == 0) {
    int pipe_ends[2];
    const auto size = static_cast<ssize_t>(answers.size());
    if (pipe(pipe_ends) != 0 || write(pipe_ends[1], answers.data(), answers.size()) != size) _exit(126);
    close(pipe_ends[1]);
    dup2(pipe_ends[0], 0);
    dup2(console >= 0 ? console : open("/dev/null", O_WRONLY), 1);
    std::signal(signal, disposition);
    if (chdir(dir.c_str()) != 0) _exit(127);
    args.insert(args.begin(), VESKA_PROGRAM);
    args.push_back(nullptr);
    execv(VESKA_PROGRAM, const_cast<char* const*>(args.data()));
    _exit(127);
  }
  return pid;
}

// The private folder a run holds in `dir`, waited for up to `tries`
// milliseconds; empty when none comes.
fs::path PrivateFolder(const fs::path& dir, int tries) {
  for (int waited = 0; waited < tries; ++waited) {
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (entry.path().filename().string().starts_with(".veska-")) return entry.path();
    }
    usleep(1000);
  }
  return {};
}

// 4096 random bytes: a PLD Design File of some 600 KB and a Simulation
// File of some 200 KB, each far more than a pipe holds.
std::string RandomHex(unsigned seed) {
  std::mt19937 random(seed);
  support::Image image(4096);
  for (auto& byte : image) byte = static_cast<std::uint8_t>(random());
  return support::HexFor(image);
}

// A run held at its commit: one output is a FIFO whose reader, open
// before the run starts, reads nothing until Release. The run writes its
// regular files, makes them ready, then blocks in writing the FIFO once
// the pipe is full, before the last checks and the renames.
class HeldRun {
 public:
  HeldRun(const fs::path& dir, const std::string& fifo, const std::string& answers, std::vector<const char*> args,
          int signal = SIGINT, void (*disposition)(int) = SIG_DFL) {
    const std::string path = (dir / fifo).string();
    if (mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    reader_ = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (reader_ < 0) throw std::runtime_error("cannot open the FIFO");
    start_ = [=, this] {
      int console[2];
      if (pipe(console) != 0) throw std::runtime_error("pipe failed");
      pid_ = Start(dir, answers, signal, disposition, args, console[1]);
      close(console[1]);
      console_ = console[0];
    };
  }
  // Starts the run: apart, so that a test can look at the folder first.
  void Go() { start_(); }
  ~HeldRun() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(reader_);
    close(console_);
  }
  HeldRun(const HeldRun&) = delete;
  HeldRun& operator=(const HeldRun&) = delete;

  // Whether the run reached its FIFO: bytes wait in it.
  bool Held() {
    for (int waited = 0; waited < 20000; ++waited) {
      int pending = 0;
      if (ioctl(reader_, FIONREAD, &pending) == 0 && pending > 0) return true;
      if (waitpid(pid_, nullptr, WNOHANG) != 0) {
        pid_ = -1;
        return false;
      }
      usleep(1000);
    }
    return false;
  }
  pid_t pid() const { return pid_; }
  // Reads the FIFO to its end, then waits for the run.
  std::string Release(int& status) {
    fcntl(reader_, F_SETFL, fcntl(reader_, F_GETFL) & ~O_NONBLOCK);
    std::string text;
    char buffer[65536];
    for (ssize_t got; (got = read(reader_, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return text;
  }
  std::string Console() {
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read(console_, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
    return text;
  }

 private:
  std::function<void()> start_;
  pid_t pid_ = -1;
  int reader_ = -1;
  int console_ = -1;
};

// A file as a run of `hex` with nothing in the way writes it, times masked.
std::string CleanRun(const std::string& hex, const std::string& extension) {
  support::TempDir clean;
  Spit(clean / "R.HEX", hex);
  if (support::RunProgram({"R"}, clean.path()).status != 0) return "the clean run failed";
  return support::MaskTimes(Slurp(clean / ("R" + extension)));
}

// A new file removed from the private folder mid-run: the run ends with
// that output's open code, and its old file stays.
TEST(Held, ANewFileRemovedMidRunIsItsOpenCode) {
  struct {
    const char* fifo;
    const char* regular;
    const char* entry;  // the regular output's new file: the PLD Design File's is made first
    int code;
  } cases[] = {{"R.SI", "R.PLD", "n0", kCannotCreatePld}, {"R.PLD", "R.SI", "n1", kCannotCreateSi}};
  const std::string hex = RandomHex(106);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.regular);
    support::TempDir dir;
    Spit(dir / "R.HEX", hex);
    Spit(dir / c.regular, kOldPld);
    HeldRun run(dir.path(), c.fifo, "y\ny\n", {"R"});
    const Snapshot before = Take(dir.path());
    run.Go();
    ASSERT_TRUE(run.Held());
    const fs::path folder = PrivateFolder(dir.path(), 1);
    ASSERT_FALSE(folder.empty());
    ASSERT_TRUE(fs::remove(folder / c.entry));
    int status = 0;
    run.Release(status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.code);
    const std::string console = run.Console();
    EXPECT_EQ(console.substr(console.size() - Failure(static_cast<IntTyp>(c.code)).size()),
              Failure(static_cast<IntTyp>(c.code)));
    EXPECT_EQ(Take(dir.path()), before);
  }
}

// A FIFO gets the whole file in one pass, from one open, and the run ends.
TEST(Held, AFifoReadByAnotherProcessGetsTheWholeFile) {
  const std::string hex = RandomHex(7);
  support::TempDir dir;
  Spit(dir / "R.HEX", hex);
  HeldRun run(dir.path(), "R.SI", "y\n", {"R"});
  const Snapshot expected = Expected(dir.path(), {{"R.PLD", [&] { return CleanRun(hex, ".PLD"); }, 0644}});
  const mode_t mask = umask(022);
  run.Go();
  umask(mask);
  ASSERT_TRUE(run.Held());
  int status = 0;
  const std::string text = run.Release(status);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(run.Console(), Banner() + Reading("R.HEX") + support::SiQuestion("R") + Done("R"));
  EXPECT_EQ(support::MaskTimes(text), CleanRun(hex, ".SI"));
  ExpectFolder(dir.path(), expected);
}

// Every catchable signal that ends a process, the real-time ones by the
// first, one between and the last.
const int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1,   SIGUSR2,      SIGALRM,  SIGVTALRM,
                              SIGPROF, SIGXCPU, SIGPWR, SIGIO,   SIGSTKFLT, SIGRTMIN, SIGRTMIN + 5, SIGRTMAX};

// Every catchable signal that ends a process, at the last moment before
// the renames: every old file as it was, no private folder left, and the
// run ended by that signal.
TEST(Held, EveryEndingSignalLeavesTheOldFilesAndNothingElse) {
  const std::string hex = RandomHex(26);
  for (int signal : kEndingSignals) {
    SCOPED_TRACE(strsignal(signal));
    support::TempDir dir;
    Spit(dir / "R.HEX", hex);
    Spit(dir / "R.PLD", kOldPld);
    HeldRun run(dir.path(), "R.SI", "y\ny\n", {"R"}, signal, SIG_DFL);
    const Snapshot before = Take(dir.path());
    run.Go();
  ASSERT_TRUE(run.Held());
    kill(run.pid(), signal);
    int status = 0;
    run.Release(status);
    ASSERT_TRUE(WIFSIGNALED(status)) << "ended with status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_EQ(Take(dir.path()), before);
  }
}

// A signal the caller ignores, as under nohup, stays ignored: the run
// goes on to its end.
TEST(Held, AnIgnoredHangupStaysIgnored) {
  const std::string hex = RandomHex(1);
  support::TempDir dir;
  Spit(dir / "R.HEX", hex);
  HeldRun run(dir.path(), "R.SI", "y\n", {"R"}, SIGHUP, SIG_IGN);
  run.Go();
  ASSERT_TRUE(run.Held());
  kill(run.pid(), SIGHUP);
  int status = 0;
  const std::string text = run.Release(status);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(support::MaskTimes(text), CleanRun(hex, ".SI"));
  EXPECT_EQ(support::MaskTimes(Slurp(dir / "R.PLD")), CleanRun(hex, ".PLD"));
}

// A run as another user than the test's: as `nobody` where the test runs
// as root, else as the test's own user. That user may not reach the build
// tree (a clone in a private folder): it runs a copy of the program from a
// folder of its own.
struct OtherUserRun {
  int status = -1;
  std::string console;
};
OtherUserRun RunAsNobody(const fs::path& dir, std::vector<std::string> args, const std::string& answers) {
  support::TempDir bin;
  fs::permissions(bin.path(), fs::perms::all);
  const fs::path program = bin / "veska";
  fs::copy_file(VESKA_PROGRAM, program);
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  args.insert(args.begin(), program.string());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int input[2];
    const auto size = static_cast<ssize_t>(answers.size());
    if (pipe(input) != 0 || write(input[1], answers.data(), answers.size()) != size) _exit(126);
    close(input[1]);
    dup2(input[0], 0);
    dup2(out[1], 1);
    close(out[0]);
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(125);
    if (chdir(dir.c_str()) != 0) _exit(127);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  OtherUserRun run;
  char buffer[512];
  for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;)
    run.console.append(buffer, static_cast<std::size_t>(got));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// A file the user may not write is refused after a yes, though the rename
// of a new file over it would succeed. Run as a user without rights to it:
// root may write any file.
TEST(Output, AFileThatMayNotBeWrittenIsRefusedAfterAYes) {
  support::TempDir dir;
  Spit(dir / "DEMO.HEX", kDemoHex);
  Spit(dir / "DEMO.PLD", kOldPld);
  fs::permissions(dir / "DEMO.PLD", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(dir.path(), fs::perms::all);
  Snapshot before = Take(dir.path());
  OtherUserRun run = RunAsNobody(dir.path(), {"DEMO"}, "y\n");
  EXPECT_EQ(run.status, 108);
  EXPECT_EQ(run.console, Banner() + Reading("DEMO.HEX") + PldQuestion("DEMO") + k108);
  EXPECT_EQ(Take(dir.path()), before);
}

// What another user's files and folders refuse: nothing is written where
// no new file can be made beside an old one, and in a sticky folder
// another user's old file stops the run before the first rename.
TEST(Output, FoldersThatRefuseANewFileOrTheReplacementLeaveEverything) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give the files to a second user";
  struct {
    const char* what;
    fs::perms folder;
    uid_t folder_owner;
    uid_t si_owner;
    int status;
    std::string console;
  } cases[] = {
      {"a read-only folder with writable old outputs", fs::perms::owner_read | fs::perms::owner_exec |
       fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec,
       kNobody, kNobody, 108, Reading("DEMO.HEX") + kBoth + k108},
      {"a sticky folder whose NAME.SI is another user's", fs::perms::all | fs::perms::sticky_bit, 0, 0, 109,
       Reading("DEMO.HEX") + kBoth + k109 + " DEMO.SI belongs to user root in a sticky folder.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    support::TempDir top;
    fs::permissions(top.path(), fs::perms::all);
    const fs::path dir = top / "shared";
    fs::create_directory(dir);
    OldDemo(dir);
    ASSERT_EQ(chown((dir / "DEMO.PLD").c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chown((dir / "DEMO.SI").c_str(), c.si_owner, c.si_owner), 0);
    ASSERT_EQ(chmod((dir / "DEMO.SI").c_str(), 0666), 0);  // writable: only the folder refuses
    ASSERT_EQ(chown(dir.c_str(), c.folder_owner, c.folder_owner), 0);
    fs::permissions(dir, c.folder);
    Snapshot before = Take(dir);
    OtherUserRun run = RunAsNobody(dir, {"DEMO"}, "y\ny\n");
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.console, Banner() + c.console);
    EXPECT_EQ(Take(dir), before);
    fs::permissions(dir, fs::perms::all);
  }
}

// A link to the runner's file, planted by another user in a folder that
// others may write, is not followed: the file it points to stays.
TEST(Output, ALinkPlantedByAnotherUserIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a link to a second user";
  support::TempDir dir;
  fs::permissions(dir.path(), fs::perms::all);
  OldDemo(dir.path());
  Spit(dir / "precious", "the runner's own\n");
  fs::remove(dir / "DEMO.PLD");
  fs::create_symlink("precious", dir / "DEMO.PLD");
  ASSERT_EQ(lchown((dir / "DEMO.PLD").c_str(), kNobody, kNobody), 0);
  Snapshot before = Take(dir.path());
  support::RunResult run = support::RunProgram({"DEMO"}, dir.path(), "y\ny\n");
  EXPECT_EQ(run.status, 108);
  EXPECT_EQ(run.out, Banner() + Reading("DEMO.HEX") + kBoth + k108 +
                         " DEMO.PLD is a link of user nobody in a folder that others may write: it is not followed.\n");
  EXPECT_EQ(Take(dir.path()), before);
}

// The attack on the old design: another user who swaps a temporary file
// for a link between two steps. A root run is held at its commit in a
// folder anyone may write; the other user can neither enter the private
// folder, nor remove, replace or add to what it holds. The run then ends
// as it would have, and so does a second one.
TEST(Output, AnotherUserCannotReachTheNewFiles) {
  if (geteuid() != 0) GTEST_SKIP() << "the attack needs a second user";
  const std::string hex = RandomHex(26);
  support::TempDir dir;
  fs::permissions(dir.path(), fs::perms::all);
  Spit(dir / "R.HEX", hex);
  Spit(dir / "R.PLD", kOldPld);
  Spit(dir / "victim", "not to be written\n");
  HeldRun run(dir.path(), "R.SI", "y\ny\n", {"R"});
  run.Go();
  ASSERT_TRUE(run.Held());
  const fs::path folder = PrivateFolder(dir.path(), 1);
  ASSERT_FALSE(folder.empty());
  struct stat st {};
  ASSERT_EQ(lstat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(st.st_uid, 0u);
  pid_t attacker = fork();
  if (attacker == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(125);
    const std::string entry = (folder / "n0").string();
    int refused = 0;
    refused += unlink(entry.c_str()) != 0 && errno == EACCES;
    refused += symlink("../victim", entry.c_str()) != 0 && errno == EACCES;
    refused += symlink("../victim", (folder / "n9").c_str()) != 0 && errno == EACCES;
    refused += open(entry.c_str(), O_WRONLY) < 0 && errno == EACCES;
    refused += opendir(folder.c_str()) == nullptr && errno == EACCES;
    _exit(refused);
  }
  int attacked = 0;
  waitpid(attacker, &attacked, 0);
  EXPECT_TRUE(WIFEXITED(attacked));
  EXPECT_EQ(WEXITSTATUS(attacked), 5) << "every step of the attack refused";
  int status = 0;
  run.Release(status);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(support::MaskTimes(Slurp(dir / "R.PLD")), CleanRun(hex, ".PLD"));
  EXPECT_EQ(Slurp(dir / "victim"), "not to be written\n");
  fs::remove(dir / "R.SI");
  support::RunResult again = support::RunProgram({"R"}, dir.path(), "y\n");
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(support::MaskTimes(Slurp(dir / "R.SI")), CleanRun(hex, ".SI"));
  EXPECT_EQ(Slurp(dir / "victim"), "not to be written\n");
  EXPECT_TRUE(PrivateFolder(dir.path(), 1).empty()) << "left behind";
}

// The signals while the sixteen -m searches of 4096 random bytes work on
// every core (a few tenths of a second, far longer under the sanitizers):
// the handler may run on any thread, and leaves everything as it was.
TEST(Signals, InterruptingASlowMinimalRunLosesNothing) {
  const std::string hex = RandomHex(4096);
  for (int signal : kEndingSignals) {
    SCOPED_TRACE(strsignal(signal));
    support::TempDir dir;
    Spit(dir / "SYM.HEX", hex);
    Spit(dir / "SYM.PLD", kOldPld);
    Spit(dir / "SYM.SI", kOldSi);
    Snapshot before = Take(dir.path());
    pid_t pid = Start(dir.path(), "y\ny\n", signal, SIG_DFL, {"-m", "SYM"});
    PrivateFolder(dir.path(), 2000);
    kill(pid, signal);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before the signal, with status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_EQ(Take(dir.path()), before);
  }
}

// A run whose standard input stays open: the test answers, watches the
// console and may stop it, as a user at a terminal would.
class LiveRun {
 public:
  LiveRun(const fs::path& dir, std::vector<std::string> args) {
    int in[2];
    int out[2];
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe failed");
    args.insert(args.begin(), VESKA_PROGRAM);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(dir.c_str()) != 0 || dup2(in[0], 0) != 0 || dup2(out[1], 1) != 1) _exit(126);
      close(in[1]);
      close(out[0]);
      execv(VESKA_PROGRAM, argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    answers_ = in[1];
    console_ = out[0];
  }
  ~LiveRun() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(answers_);
    close(console_);
  }
  LiveRun(const LiveRun&) = delete;
  LiveRun& operator=(const LiveRun&) = delete;

  void Answer(const std::string& text) {
    ASSERT_EQ(write(answers_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  // The console up to and with `piece`; false where the run ends first.
  bool WaitFor(const std::string& piece) {
    char buffer[4096];
    while (console_text_.find(piece) == std::string::npos) {
      const ssize_t got = read(console_, buffer, sizeof buffer);
      if (got <= 0) return false;
      console_text_.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
  }
  int Stop(int signal) {
    kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }
  // Everything the run wrote to its console, once it has ended.
  std::string Console() {
    console_text_ += Drain(console_);
    console_ = -1;
    return console_text_;
  }

 private:
  pid_t pid_ = -1;
  int answers_ = -1;
  int console_ = -1;
  std::string console_text_;
};

// With -g, a run stopped once every answer is in leaves all four old files:
// the JEDEC File cut at its write (a full device), or Ctrl-C at the GAL
// Source File's question. The PLD Design File and the Simulation File,
// ready by then, are not put in place either.
TEST(Output, AGalRunStoppedLateLeavesAllFourOldFiles) {
  const std::string colour = Slurp(std::string(VESKA_EXAMPLES) + "/COLOUR.bin");
  auto old_four = [&](const fs::path& d) {
    Spit(d / "P.bin", colour);
    for (const char* name : {"P.PLD", "P.SI", "P.GAL", "P.JED"}) Spit(d / name, kOldPld);
  };
  {
    SCOPED_TRACE("the JEDEC File on a full device");
    support::TempDir dir;
    old_four(dir.path());
    fs::remove(dir / "P.JED");
    fs::create_symlink("/dev/full", dir / "P.JED");
    const Snapshot before = Take(dir.path());
    support::RunResult run = support::RunProgram({"-g", "16V8", "-b", "P.bin"}, dir.path(), "y\ny\ny\ny\n");
    EXPECT_EQ(run.status, kCannotWriteJed);
    const std::string failure = Failure(kCannotWriteJed);
    EXPECT_EQ(run.out.substr(run.out.size() - failure.size()), failure);
    EXPECT_NE(run.out.find(" Generating JEDEC File: P.JED.....\n"), std::string::npos);
    EXPECT_EQ(Take(dir.path()), before);
  }
  {
    SCOPED_TRACE("SIGINT at the GAL Source File's question");
    support::TempDir dir;
    old_four(dir.path());
    const Snapshot before = Take(dir.path());
    LiveRun run(dir.path(), {"-g", "16V8", "-b", "P.bin"});
    run.Answer("y\ny\n");
    ASSERT_TRUE(run.WaitFor(kGalQuestion));
    const int status = run.Stop(SIGINT);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    EXPECT_EQ(run.Console(), Banner() + Reading("P.bin") + PldQuestion("P") + SiQuestion("P") + kGalQuestion);
    EXPECT_EQ(Take(dir.path()), before);
  }
}

// Under an address-space limit the -m searches meet a refused allocation
// or a thread that cannot start: the run ends 100 with its message and
// every old file as it was, or it completes on the threads it has, with
// the files any run writes. Nothing else is left either way.
TEST(Output, ALowAddressSpaceLimitEndsIn100OrACompleteRun) {
#if defined(VESKA_SANITIZED)
  GTEST_SKIP() << "the address sanitizer cannot run under an address-space limit";
#endif
  const std::string hex = RandomHex(4096);
  support::TempDir clean;
  Spit(clean / "R.HEX", hex);
  ASSERT_EQ(support::RunProgram({"-m", "R"}, clean.path()).status, 0);
  const Snapshot complete = Take(clean.path());
  // Quick: the lowest limit and one of the higher ones.
  const std::vector<rlim_t> limits =
      sweep::Full() ? std::vector<rlim_t>{40, 80, 120, 200, 400} : std::vector<rlim_t>{40, 200};
  for (rlim_t megabytes : limits) {
    SCOPED_TRACE(std::to_string(megabytes) + " MB");
    support::TempDir dir;
    Spit(dir / "R.HEX", hex);
    const Snapshot before = Take(dir.path());
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    if (pid == 0) {
      const struct rlimit limit = {megabytes << 20, megabytes << 20};
      if (dup2(out[1], 1) != 1 || setrlimit(RLIMIT_AS, &limit) != 0 || chdir(dir.path().c_str()) != 0) _exit(126);
      execl(VESKA_PROGRAM, VESKA_PROGRAM, "-m", "R", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    const std::string console = Drain(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    if (WEXITSTATUS(status) == kOutOfMemory) {
      const std::string failure = Failure(kOutOfMemory);
      EXPECT_EQ(console.substr(console.size() - std::min(console.size(), failure.size())), failure);
      EXPECT_EQ(Take(dir.path()), before);
    } else {
      EXPECT_EQ(WEXITSTATUS(status), 0) << console;
      EXPECT_EQ(Take(dir.path()), complete);
    }
  }
}

// "-o /" names the root folder, so the files are /NAME.PLD and /NAME.SI,
// never the hidden /.PLD. Run as a user who may not write there, the run
// is refused and nothing is made, in the root folder or beside the PROM.
TEST(Output, ASlashAloneNamesTheRootFolder) {
  if (geteuid() != 0 && access("/", W_OK) == 0) GTEST_SKIP() << "the test's user may write the root folder";
  auto root = [] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator("/")) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  support::TempDir dir;
  fs::permissions(dir.path(), fs::perms::all);
  Spit(dir / "veska-root-test.HEX", kDemoHex);
  const Snapshot before = Take(dir.path());
  const std::vector<std::string> root_before = root();
  OtherUserRun run = RunAsNobody(dir.path(), {"-o", "/", "veska-root-test"}, "");
  EXPECT_EQ(run.status, 108);
  EXPECT_EQ(run.console, Banner() + Reading("veska-root-test.HEX") + k108);
  EXPECT_EQ(Take(dir.path()), before);
  EXPECT_EQ(root(), root_before);
}

}  // namespace
