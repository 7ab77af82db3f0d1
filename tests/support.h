// Helpers shared by the tests: temporary directories, running the built
// program, Intel HEX text from byte images, and the global state.
#ifndef VESKA_TESTS_SUPPORT_H
#define VESKA_TESTS_SUPPORT_H

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "evaluator.h"
#include "veska.h"

namespace support {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

struct RunResult {
  std::string out;  // standard output
  std::string err;  // standard error: only the one line of a wrong form
  int status = -1;  // exit status, or -1 when killed by a signal
};

// Runs the built program with these arguments in `dir`, feeding `input`
// on standard input and then closing it.
RunResult RunProgram(const std::vector<std::string>& args, const std::filesystem::path& dir,
                     const std::string& input = "");
// The arguments joined by spaces: the name of a case of a table of
// command lines, which its bytes would not give.
std::string CommandLine(const std::vector<std::string>& args);

// How a script or a pipeline may start the program. The signals that
// end a process on a broken pipe or past a file size limit are left as a
// shell leaves them, whatever the test process does with them.
struct ScriptSetup {
  // Written to a pipe that is then closed, so that what the program does
  // not read stays in it; std::nullopt: standard input closed.
  std::optional<std::string> input = std::string();
  // Captured; on a pipe whose reader is gone before the program starts;
  // or closed.
  enum class Console { Captured, ReaderGone, Closed } console = Console::Captured;
  std::optional<std::uint64_t> file_size_limit;  // bytes, for every file the program writes
};

struct ScriptResult : RunResult {
  std::string unread;  // the input that the program left in the pipe
  int signal = 0;      // the signal that ended it, if one did
};

ScriptResult RunScripted(const std::vector<std::string>& args, const std::filesystem::path& dir,
                         const ScriptSetup& setup);

std::string Slurp(const std::filesystem::path& file);
void Spit(const std::filesystem::path& file, const std::string& text);

// One Intel HEX record with its checksum, and "\n".
std::string Record(unsigned type, unsigned address, const std::vector<std::uint8_t>& data);

using evaluator::Image;

// Data records of at most `per_record` bytes for the defined runs of the
// image, then the end record.
std::string HexFor(const Image& image, unsigned per_record = 16);

// Releases every array the phases hold and zeroes the globals.
void ReleaseTables();
// ReleaseTables, no output staged, and the real clock and an uncapped heap
// again.
void ResetState();

// Releases a table's two arrays and clears the record, as the driver
// releases PRODUCT after each equation.
void Release(TruTyp& table);

// Hostile PROM Files: valid records that rewrite addresses 0 to 4095 over
// and over until the file holds `bytes` bytes (returns the image they
// leave), and text without a colon.
Image WriteRewrites(const std::filesystem::path& file, std::size_t bytes);
void WriteWithoutColon(const std::filesystem::path& file, std::size_t bytes);

// The image that the program's own reader takes from Intel HEX text.
Image ImageOfHex(const std::string& text);
// A producer fixture's image, by its file name.
Image FixtureImage(const std::string& file);
// 400 random bytes at random addresses of 4096, the same on every call.
Image SparseImage();

// Every address of `lines` lines defined, with the low byte of byte(a).
template <typename F>
Image FullImage(unsigned lines, F byte) {
  Image image(std::size_t{1} << lines);
  for (std::size_t a = 0; a < image.size(); ++a) image[a] = static_cast<std::uint8_t>(byte(static_cast<unsigned>(a)));
  return image;
}

// The address lines a PROM File of this image gets: enough for its
// highest defined address.
unsigned LinesFor(const Image& image);

// Puts an image, whose size is a power of two, straight into PROM and NI.
void LoadProm(const Image& image);

// A local time, and a file's modification time set to one.
std::tm LocalTime(int year, int month, int day, int hour, int minute, int second);
void SetFileTime(const std::filesystem::path& file, std::tm local);

// Both time texts of a header block replaced by those of the golden files.
std::string MaskTimes(std::string text);

// The golden PLD Design File's header block alone.
std::string GoldenPldHeader();

// The console text of a run up to (and with) the reading line.
std::string Banner();
std::string ReadingLine(const std::string& name);

// The two lines of a failure, the message taken from the program's table.
std::string Failure(IntTyp code);

// The example: four bytes, 5A 5A 0F F0, at addresses 0 to 3.
extern const std::string kDemoHex;

// The overwrite questions for the files of `base`.
std::string PldQuestion(const std::string& base = "DEMO");
std::string SiQuestion(const std::string& base = "DEMO");

}  // namespace support

#endif
