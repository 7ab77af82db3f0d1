// The services the phases expect of their operating system: text-mode
// files with CR LF line ends, hexadecimal field input, packed file times,
// the clock, and a heap whose free amount can be measured.
#ifndef VESKA_PLATFORM_H
#define VESKA_PLATFORM_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "basics.h"

namespace platform {

// ---- Text-mode input ---------------------------------------------------

// A character source in text mode: carriage returns are dropped and a
// Ctrl-Z reads as the end of the file, for good. So does an input that
// never ends: more than kMarkBound bytes since the last Mark() (the
// reader marks each record's colon), or more than kTotalBound in all,
// reads as the end, and Exhausted() tells that end from a real one.
class TextIn {
 public:
  static constexpr int kEnd = -1;

  TextIn(const char* data, std::size_t size);  // reads a buffer
  ~TextIn();
  TextIn(const TextIn&) = delete;
  TextIn& operator=(const TextIn&) = delete;

  // Opens a regular file for reading; nullptr when it cannot be opened
  // or names a directory.
  static TextIn* OpenFile(const char* name);

  static constexpr std::uint64_t kMarkBound = std::uint64_t{1} << 20;  // 1 MiB
  static constexpr std::uint64_t kTotalBound = std::uint64_t{1} << 30; // 1 GiB

  int Get();
  void Unget(int c);  // one character of push-back
  std::FILE* Stream() const { return file_; }
  bool Exhausted() const { return exhausted_; }
  void Mark();  // a record starts here

 private:
  explicit TextIn(std::FILE* file);
  int Raw();
  [[gnu::noinline]] int Refill();
  std::uint64_t Position() const;  // bytes taken so far
  void SetStop();

  std::FILE* file_ = nullptr;
  const unsigned char* next_ = nullptr;
  const unsigned char* limit_ = nullptr;
  unsigned char* buffer_ = nullptr;
  int pushed_ = kEnd;
  bool ended_ = false;
  bool exhausted_ = false;
  const unsigned char* chunk_ = nullptr;  // where the bytes in hand begin
  const unsigned char* stop_ = nullptr;   // limit_, or sooner where a bound is passed
  std::uint64_t consumed_ = 0;            // bytes before chunk_
  std::uint64_t mark_ = 0;                // position of the last mark
};

// Tests lower the two bounds of TextIn; 0 and 0 restore them.
void SetInputBoundsForTest(std::uint64_t mark, std::uint64_t total);

// The value of a hexadecimal digit of either case, or -1.
int HexDigit(int c);

// One "%2x" field: blanks skipped, then at most two characters, with a
// sign or a 0x prefix counting towards them. Returns false on a failed
// conversion (no digit where one is due, or the end of the input). The
// character that ends the field early stays in the input.
bool ScanHex2(TextIn& in, IntTyp& value);

// ---- Text-mode output --------------------------------------------------

// An output stream that writes every "\n" as CR LF.
class TextOut {
 public:
  enum class Mode { Create, Append };

  TextOut() = default;
  ~TextOut();
  TextOut(const TextOut&) = delete;
  TextOut& operator=(const TextOut&) = delete;

  bool Open(const char* name, Mode mode);
  // Writes to a run's output (OpenOutput); false for no output.
  bool Attach(int output);
  void Write(std::string_view text);
  // A line formatted in place, sparing a copy: room for `size` characters,
  // of which EndLine takes the first `used` and adds the line end. Any
  // other write first gives up a room not ended.
  char* LineSpace(std::size_t size);
  void EndLine(std::size_t used);
  void WriteNumber(unsigned value);
  // Pushes everything to the file and reports whether all writes so far
  // succeeded; a full disk often shows only here.
  bool Flush();
  bool Close();  // false when the close itself fails
  // Flush, then close: false when either shows a failed write.
  bool Finish() { return Flush() && Close(); }

 private:
  void Drain();
  void Send(const char* data, std::size_t size);
  void Put(const char* data, std::size_t size);

  std::FILE* file_ = nullptr;
  int output_ = -1;
  bool failed_ = false;
  char buffer_[1 << 16];  // large writes: a 600 KB file in a dozen system calls
  std::size_t used_ = 0;
};

// True when the name exists as any kind of file, a symbolic link
// included, whether or not it points anywhere or can be read.
bool NameExists(const char* name);

// The one name in the folder of `base` that is `base` followed by
// `extension` in some mix of cases ("rom.hex", "rom.Hex" for ".HEX");
// std::nullopt where there is none, or more than one.
std::optional<std::string> OnlyCaseOf(const std::string& base, std::string_view extension);

// A regular file opened for reading in binary; nullptr when it cannot be
// opened or names a directory.
std::FILE* OpenInput(const char* name);

// The file's bytes, as OpenInput opens it, up to `limit` and one more, so
// that an endless or huge file costs no more than `limit`; nullopt when it
// cannot be opened or read.
std::optional<std::string> ReadWhole(const char* name, std::size_t limit);

// Creates or cuts the file and writes exactly these bytes, no line end
// turned into another; false when any of it fails.
bool WriteWhole(const char* name, std::string_view bytes);

// ---- The outputs of a run, replaced all together -----------------------

// Why an output cannot be opened or put in place: the line to show after
// its error (empty for none), and whether its new file vanished.
struct OutputFault {
  std::string line;
  bool vanished = false;
};

// Makes `name` ready to be written: for a regular file, or a name not yet
// there, a new file made exclusively in a private folder beside the file
// it replaces (the file that the name's links lead to, where they may be
// followed); for a FIFO, a character device or one of the program's own
// descriptors (/dev/stdout, /dev/fd/N), a text kept for the commit. The
// output's number, or -1 and the fault: no file can be made there, the old
// one may not be replaced, a link not followed or that loops, the same
// file as an earlier output.
int OpenOutput(const std::string& name, OutputFault& fault);
// `name` itself opened to append, as a phase alone (a test) writes it;
// nothing puts it anywhere.
int AppendOutput(const std::string& name);
// Writes to the output through its one descriptor (or into its text);
// false once any write to it has failed.
bool OutputWrite(int output, std::string_view bytes);
// Puts these outputs in place together: every new file given the old
// one's owner and mode and flushed to disk, every FIFO and device written
// in one pass, every old file checked, then the renames, with the ending
// signals held, each old file kept until all have succeeded. Returns -1,
// or the position in `outputs` of the one that failed, every old file
// then as it was.
int CommitOutputs(const std::vector<int>& outputs, OutputFault& fault);
// Removes every private folder and what it holds: the old outputs stay.
void DiscardAll();

// Every catchable signal that ends a process (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPWR,
// SIGIO, SIGSTKFLT, the real-time ones) removes the private folders, then
// ends the process by the same signal. One the caller ignores stays ignored.
void CatchEndingSignals();

// ---- Process and console -----------------------------------------------

// The first thing a run does, for scripts and pipelines: a closed standard
// stream is opened onto /dev/null, so that no file opened later takes its
// number, and a console reader that goes away or a file size limit makes
// a failed write instead of a signal that ends the process. The signals
// that end a run from outside are caught (CatchEndingSignals).
void PrepareProcess();

void ConsoleWrite(std::string_view text);
void ErrorWrite(std::string_view text);
void ConsoleFlush();
// One byte of standard input, or TextIn::kEnd at its end (for good, also
// on a terminal) or on a read error. Nothing is read ahead: an answer
// takes only its own characters, and the rest stays for whatever reads
// the input next.
int ConsoleReadChar();
// One answer: its line from standard input, the line end dropped, read a
// byte at a time as ConsoleReadChar reads. No more than kAnswerBound bytes,
// its end included, are read for it, so that an endless input (/dev/zero)
// ends at once: std::nullopt for a longer line, or one that holds a NUL
// byte, which can answer nothing.
constexpr std::size_t kAnswerBound = 4096;
std::optional<std::string> ConsoleReadAnswer();
// Whether this open file is the one standard input reads (the same
// device and inode), as /dev/stdin and /dev/fd/0 give it.
bool IsStandardInput(std::FILE* file);

// Standard error, for a status line that only a terminal shows: whether
// it is a terminal, and text written to it at once.
bool StatusIsTerminal();
void StatusWrite(std::string_view text);
// Seconds on a steady clock since some fixed moment: for deciding
// whether to show a status line, never anything that a run writes.
double SteadySeconds();

// ---- File time and clock -----------------------------------------------

struct DosStamp {
  IntTyp date;  // day 0-4, month 5-8, year-1980 9-15
  IntTyp time;  // seconds/2 0-4, minutes 5-10, hours 11-15
};

struct CivilTime {
  unsigned month, day, year, hour, minute, second;
};

// Packs a local time into the date and time words. Times before 1980
// become 01/01/1980 00:00:00, times after 2107 become 12/31/2107 23:59:58:
// the words can hold nothing outside those years.
DosStamp PackDos(const std::tm& local);
CivilTime UnpackDos(DosStamp stamp);

// Last modification of an open file, in local time. A file whose time
// cannot be read gives the earliest stamp, 01/01/1980 00:00:00.
DosStamp FileStamp(std::FILE* file);

// The current date, then the current time, in local time.
void ClockDate(unsigned& month, unsigned& day, unsigned& year);
void ClockTime(unsigned& hour, unsigned& minute, unsigned& second);

// "%02u/%02u/%04u  %02u:%02u:%02u" into a 51-character buffer.
void FormatTimeText(char* text, const CivilTime& t);

// Tests fix the clock here; std::nullopt returns to the real one.
void SetClockForTest(std::optional<std::tm> fixed);

// ---- Heap --------------------------------------------------------------

// Every truth-table array lives here, so that the driver can tell whether
// all of them were released. Failures return nullptr; the block given to
// HeapResize then stays as it was.
IntTyp* HeapAllocate(LdxTyp entries);
IntTyp* HeapResize(IntTyp* block, LdxTyp entries);
void HeapRelease(IntTyp* block);
LdxTyp HeapFree();  // bytes still available

// Tests cap the heap to reach the out-of-memory path; 0 removes the cap.
void SetHeapLimitForTest(LdxTyp bytes);

}  // namespace platform

#endif
