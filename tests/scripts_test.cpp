// The program as scripts and pipelines start it: a console that goes away
// or is closed, a file size limit, answers with more input behind them,
// and a closed standard input. Each run is held to the exit status, the
// console text, what it left of its input, and both files byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "support.h"

namespace {

using support::Banner;
using support::ReadingLine;
using support::ScriptSetup;
using support::Slurp;
using support::Spit;
using Console = ScriptSetup::Console;

using support::kDemoHex;
const std::string kBadHex = ":zz\r\n";

// Sixteen bytes that count up: eight short equations, but a vector for
// every address, so that the Simulation File outgrows the PLD Design File
// and a limit can fall inside its body with the other file whole.
std::string CountHex() {
  support::Image image(16);
  for (unsigned a = 0; a < 16; ++a) image[a] = static_cast<std::uint8_t>(a);
  return support::HexFor(image);
}

// The old PLD Design File begins with a line that would accept the
// overwrite, were the file read in place of a closed standard input.
const std::string kOldPld = "y\r\nan old design\r\n";
const std::string kOldSi = "old vectors\r\n";

const std::string kPldQuestion = support::PldQuestion();
const std::string kSiQuestion = support::SiQuestion();
const std::string kGeneratingPld = " Generating PLD Design File: DEMO.PLD.....\n";
const std::string kGeneratingSi = " Generating Simulation File: DEMO.SI.....\n";
const std::string kDone = kGeneratingPld + kGeneratingSi + "\n Done successfully. \n";
const std::string k108 = support::Failure(kCannotWritePld);
const std::string k109 = support::Failure(kCannotWriteSi);

// A file as a run without trouble writes it, times masked, and where its
// header block and its body end.
struct Written {
  std::string text;
  std::size_t header = 0;  // the header block, with its empty line
  std::size_t body = 0;    // header and body: all but the closing lines
};

Written Pieces(const std::string& file) {
  Written w{support::MaskTimes(file)};
  w.header = w.text.find("*/\r\n\r\n") + 6;
  w.body = w.text.rfind("\r\n/");
  return w;
}

enum class Before { Absent, Old, DevNull };  // DevNull: a link to /dev/null, which takes any size
enum class Kept { Absent, Old, DevNull, Whole };

struct ScriptCase {
  const char* what;
  std::string hex;
  Before pld = Before::Absent;
  Before si = Before::Absent;
  std::optional<std::string> input = std::string();
  Console console = Console::Captured;
  // The file size limit, from the sizes of the undisturbed files.
  std::function<std::uint64_t(const Written& pld, const Written& si)> limit;
  int status = 0;
  std::optional<std::string> shown;  // the console after the reading line; nullopt: not seen
  std::string unread;
  Kept pld_kept = Kept::Whole;
  Kept si_kept = Kept::Whole;
  friend void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.what; }
};

void Prepare(const std::filesystem::path& file, Before before, const std::string& old) {
  if (before == Before::Old) Spit(file, old);
  if (before == Before::DevNull) std::filesystem::create_symlink("/dev/null", file);
}

void ExpectKept(const std::filesystem::path& file, Kept kept, const std::string& old, const Written& clean) {
  SCOPED_TRACE(file.filename().string());
  switch (kept) {
    case Kept::Absent:
      EXPECT_FALSE(std::filesystem::exists(file));
      return;
    case Kept::DevNull:
      EXPECT_TRUE(std::filesystem::is_symlink(file));
      EXPECT_EQ(std::filesystem::read_symlink(file), "/dev/null");
      return;
    case Kept::Old:
      EXPECT_EQ(Slurp(file), old);
      return;
    case Kept::Whole:
      EXPECT_EQ(support::MaskTimes(Slurp(file)), clean.text);
      return;
  }
}

class Scripts : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(Scripts, EndAsWithAnAttentiveUser) {
  const ScriptCase& c = GetParam();

  // What the same PROM File gives with nothing in the way.
  support::TempDir clean_dir;
  Spit(clean_dir / "DEMO.HEX", c.hex);
  support::RunResult clean_run = support::RunProgram({"DEMO"}, clean_dir.path());
  Written pld, si;
  if (clean_run.status == 0) {
    pld = Pieces(Slurp(clean_dir / "DEMO.PLD"));
    si = Pieces(Slurp(clean_dir / "DEMO.SI"));
  }

  support::TempDir dir;
  Spit(dir / "DEMO.HEX", c.hex);
  Prepare(dir / "DEMO.PLD", c.pld, kOldPld);
  Prepare(dir / "DEMO.SI", c.si, kOldSi);
  ScriptSetup setup;
  setup.input = c.input;
  setup.console = c.console;
  if (c.limit) {
    ASSERT_EQ(clean_run.status, 0) << clean_run.out;
    setup.file_size_limit = c.limit(pld, si);
  }

  support::ScriptResult run = support::RunScripted({"DEMO"}, dir.path(), setup);
  EXPECT_EQ(run.signal, 0) << strsignal(run.signal);
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(run.out, c.shown ? Banner() + ReadingLine("DEMO") + *c.shown : "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.unread, c.unread);
  ExpectKept(dir / "DEMO.PLD", c.pld_kept, kOldPld, pld);
  ExpectKept(dir / "DEMO.SI", c.si_kept, kOldSi, si);
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".veska-")) << "left behind: " << entry.path();
  }
}

std::uint64_t InPldHeader(const Written& pld, const Written&) { return pld.header - 10; }
std::uint64_t InPldBody(const Written& pld, const Written&) { return pld.header + 20; }
std::uint64_t InSiHeader(const Written&, const Written& si) { return si.header - 10; }
std::uint64_t InSiBody(const Written&, const Written& si) { return si.body - 40; }

INSTANTIATE_TEST_SUITE_P(
    Runs, Scripts,
    ::testing::Values(
        // A reader that has gone: console writes fail unseen, the run goes on.
        ScriptCase{"a closed console pipe", kDemoHex, Before::Absent, Before::Absent, "", Console::ReaderGone,
                   nullptr, 0, std::nullopt, "", Kept::Whole, Kept::Whole},
        ScriptCase{"a closed console pipe and both questions", kDemoHex, Before::Old, Before::Old, "y\ny\n",
                   Console::ReaderGone, nullptr, 0, std::nullopt, "", Kept::Whole, Kept::Whole},
        ScriptCase{"a closed console pipe and a bad PROM File", kBadHex, Before::Old, Before::Old, "",
                   Console::ReaderGone, nullptr, 102, std::nullopt, "", Kept::Old, Kept::Old},
        ScriptCase{"standard output closed and both questions", kDemoHex, Before::Old, Before::Old, "y\ny\n",
                   Console::Closed, nullptr, 0, std::nullopt, "", Kept::Whole, Kept::Whole},

        // A file size limit is a failed write: the console text whole, the
        // old files as they were.
        ScriptCase{"a file size limit in the PLD header", kDemoHex, Before::Old, Before::Old, "y\ny\n",
                   Console::Captured, InPldHeader, 108, kPldQuestion + kSiQuestion + k108, "", Kept::Old,
                   Kept::Old},
        ScriptCase{"a file size limit in the PLD body", kDemoHex, Before::Old, Before::Old, "y\ny\n",
                   Console::Captured, InPldBody, 108, kPldQuestion + kSiQuestion + kGeneratingPld + k108, "",
                   Kept::Old, Kept::Old},
        // The PLD header is a byte longer than the Simulation File's: only
        // a PLD Design File without a size lets a limit fall in the latter.
        ScriptCase{"a file size limit in the Simulation header", kDemoHex, Before::DevNull, Before::Old,
                   "y\ny\n", Console::Captured, InSiHeader, 109, kPldQuestion + kSiQuestion + k109, "",
                   Kept::DevNull, Kept::Old},
        ScriptCase{"a file size limit in the Simulation body", CountHex(), Before::Old, Before::Old, "y\ny\n",
                   Console::Captured, InSiBody, 109,
                   kPldQuestion + kSiQuestion + kGeneratingPld + kGeneratingSi + k109, "", Kept::Old, Kept::Old},

        // An answer is its whole line, a refusal's too; the rest is left
        // for whatever reads the input next.
        ScriptCase{"two answers and more input", kDemoHex, Before::Old, Before::Old, "y\ny\nREST",
                   Console::Captured, nullptr, 0, kPldQuestion + kSiQuestion + kDone, "REST", Kept::Whole,
                   Kept::Whole},
        ScriptCase{"yes, Y with CR LF, and more input", kDemoHex, Before::Old, Before::Old, "yes\nY\r\nREST",
                   Console::Captured, nullptr, 0, kPldQuestion + kSiQuestion + kDone, "REST", Kept::Whole,
                   Kept::Whole},
        ScriptCase{"a refusal and more input", kDemoHex, Before::Old, Before::Absent, "no\nREST",
                   Console::Captured, nullptr, 108, kPldQuestion + k108, "REST", Kept::Old, Kept::Absent},
        ScriptCase{"input and no question", kDemoHex, Before::Absent, Before::Absent, "REST",
                   Console::Captured, nullptr, 0, kDone, "REST", Kept::Whole, Kept::Whole},

        // A closed standard input is the end of input, whatever file is
        // opened after it.
        ScriptCase{"a closed standard input", kDemoHex, Before::Old, Before::Absent, std::nullopt,
                   Console::Captured, nullptr, 108, kPldQuestion + k108, "", Kept::Old, Kept::Absent}));

}  // namespace
