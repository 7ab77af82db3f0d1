// The platform layer on Linux: text-mode files, the console, file times,
// the clock and the heap accountant.
#include "platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>

namespace platform {

// ---- Text-mode input ---------------------------------------------------

namespace {
constexpr std::size_t kReadBuffer = 1 << 16;
constexpr int kCtrlZ = 0x1A;
}  // namespace

// The bytes are not copied, so the caller must keep them alive as long as the reader. With file_
// and buffer_ left null, Raw reports the end once they run out.
TextIn::TextIn(const char* data, std::size_t size)
    : next_(reinterpret_cast<const unsigned char*>(data)), limit_(next_ + size) {}

TextIn::TextIn(std::FILE* file) : file_(file), buffer_(new unsigned char[kReadBuffer]) {
  // Equal pointers mean nothing is in hand, so the first Raw call fills the buffer.
  next_ = limit_ = buffer_;
}

TextIn::~TextIn() {
  if (file_ != nullptr) std::fclose(file_);
  delete[] buffer_;
}

// The caller owns the returned reader, and deleting it closes the file.
TextIn* TextIn::OpenFile(const char* name) {
  std::FILE* file = std::fopen(name, "rb");
  if (file == nullptr) return nullptr;
  struct stat st {};
  // A directory opens for reading here, but holds no records.
  if (fstat(fileno(file), &st) != 0 || S_ISDIR(st.st_mode)) {
    std::fclose(file);
    return nullptr;
  }
  return new (std::nothrow) TextIn(file);
}

int TextIn::Raw() {
  if (next_ == limit_) {
    if (file_ == nullptr) return kEnd;
    // A read error also gives 0 here and so looks like the end of the file.
    std::size_t got = std::fread(buffer_, 1, kReadBuffer, file_);
    if (got == 0) return kEnd;
    next_ = buffer_;
    limit_ = buffer_ + got;
  }
  // Bytes come out as 0 to 255, so a 0xFF in the data cannot be mistaken for kEnd, which is -1.
  return *next_++;
}

int TextIn::Get() {
  // The pushed character comes before the test of ended_, so one put back after the end was seen
  // is still delivered.
  if (pushed_ != kEnd) {
    int c = pushed_;
    pushed_ = kEnd;
    return c;
  }
  if (ended_) return kEnd;
  for (;;) {
    int c = Raw();
    // Dropped wherever it stands, not just before a line feed.
    if (c == '\r') continue;
    if (c == kCtrlZ || c == kEnd) {
      // Needed for Ctrl-Z: bytes may still follow it in the buffer, and without the flag the next
      // call would return them.
      ended_ = true;
      return kEnd;
    }
    return c;
  }
}

void TextIn::Unget(int c) {
  // Ignoring kEnd lets callers put back whatever Get gave them. A second Unget before a Get
  // replaces the first character.
  if (c != kEnd) pushed_ = c;
}

namespace {

bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

int HexDigit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// On failure value is left as it was. On success it holds 0 to 255, or a negated digit wrapped
// below 0x10000.
bool ScanHex2(TextIn& in, IntTyp& value) {
  int c = in.Get();
  while (IsBlank(c)) c = in.Get();
  if (c == TextIn::kEnd) return false;

  if (c == '+' || c == '-') {
    // The sign takes one of the two characters; one digit must follow.
    bool negative = c == '-';
    int next = in.Get();
    int digit = HexDigit(next);
    if (digit < 0) {
      in.Unget(next);
      return false;
    }
    // The negative value wraps as a 16-bit word: "-1" gives 0xFFFF and "-A" gives 0xFFF6.
    value = static_cast<IntTyp>(negative ? 0x10000 - digit : digit);
    return true;
  }

  int first = HexDigit(c);
  if (first < 0) {
    in.Unget(c);
    return false;
  }
  int next = in.Get();
  // The 0 and the x have used up both characters, so no digit can follow within the field. Neither
  // is put back.
  if (first == 0 && (next == 'x' || next == 'X')) return false;  // a bare "0x"
  int second = HexDigit(next);
  if (second < 0) {
    in.Unget(next);
    value = static_cast<IntTyp>(first);
  } else {
    // "7F" gives 7 * 16 + 15 = 127. With "7G" the branch above gives 7 and leaves the G to be read
    // next.
    value = static_cast<IntTyp>(first * 16 + second);
  }
  return true;
}

// ---- Text-mode output --------------------------------------------------

TextOut::~TextOut() {
  if (file_ != nullptr) {
    // A failed write goes unreported here; a caller who needs the outcome calls Flush and Close
    // first.
    Drain();
    std::fclose(file_);
  }
}

bool TextOut::Open(const char* name, Mode mode) {
  file_ = std::fopen(name, mode == Mode::Create ? "wb" : "ab");
  used_ = 0;
  if (file_ == nullptr) return false;
  std::setvbuf(file_, nullptr, _IONBF, 0);  // the buffer here is the only one
  return true;
}

// The result of fwrite is not looked at: a failure sets the stream's error flag, which Flush reads
// later. The buffer counts as empty either way.
void TextOut::Drain() {
  if (used_ > 0) std::fwrite(buffer_, 1, used_, file_);
  used_ = 0;
}

void TextOut::Put(const char* data, std::size_t size) {
  if (used_ + size > sizeof buffer_) {
    // What is buffered must go out before a large piece is written directly, or the two would
    // change places in the file.
    Drain();
    if (size > sizeof buffer_) {
      std::fwrite(data, 1, size, file_);
      return;
    }
  }
  std::memcpy(buffer_ + used_, data, size);
  used_ += size;
}

// Splits at each "\n": "a\nb" goes out as "a", CR LF, "b". A carriage return already in the text
// passes through unchanged.
void TextOut::Write(std::string_view text) {
  for (;;) {
    std::size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      Put(text.data(), text.size());
      return;
    }
    Put(text.data(), end);
    Put("\r\n", 2);
    text.remove_prefix(end + 1);
  }
}

// Leaves used_ alone, so the room belongs to the caller just until the next write. The two extra
// bytes are for the CR LF that EndLine adds without a test of its own.
char* TextOut::LineSpace(std::size_t size) {
  assert(size + 2 <= sizeof buffer_);
  if (used_ + size + 2 > sizeof buffer_) Drain();
  return buffer_ + used_;
}

// Must follow LineSpace directly, with used no larger than the size asked for there. The
// characters are taken as they are, with no search for "\n".
void TextOut::EndLine(std::size_t used) {
  std::memcpy(buffer_ + used_ + used, "\r\n", 2);
  used_ += used + 2;
}

void TextOut::WriteNumber(unsigned value) {
  char digits[16];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  Write(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

bool TextOut::Flush() {
  Drain();
  bool flushed = std::fflush(file_) == 0;
  // ferror remembers failures of earlier Drain calls, which fflush alone would not show as the
  // stream is unbuffered.
  return flushed && std::ferror(file_) == 0;
}

bool TextOut::Close() {
  Drain();
  int result = std::fclose(file_);
  // Keeps the destructor from closing the stream a second time.
  file_ = nullptr;
  return result == 0;
}

bool CanOpenForReading(const char* name) {
  std::FILE* file = std::fopen(name, "rb");
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

// ---- Process and console -----------------------------------------------

void PrepareProcess() {
  // In order, so that each open takes the lowest free number: the one
  // found closed.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    // EBADF is how fcntl says that the number is not open; streams that are open are left alone.
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened > fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
  // Console writes are never checked, so a closed pipe changes nothing;
  // a write past the limit fails like one on a full disk and is reported.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

// Text may wait in stdout's buffer. ConsoleReadChar reads the descriptor directly and flushes
// nothing, so a prompt needs ConsoleFlush before it.
void ConsoleWrite(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void ConsoleFlush() { std::fflush(stdout); }

int ConsoleReadChar() {
  static bool ended = false;
  while (!ended) {
    unsigned char c = 0;
    ssize_t got = read(STDIN_FILENO, &c, 1);
    if (got == 1) return c;
    // A signal interrupted the read before a byte came, which is not the end of the input.
    if (got < 0 && errno == EINTR) continue;
    ended = true;
  }
  return TextIn::kEnd;
}

// ---- File time and clock -----------------------------------------------

DosStamp PackDos(const std::tm& local) {
  int year = local.tm_year + 1900;
  if (year < 1980) return {static_cast<IntTyp>((1 << 5) | 1), 0};
  if (year > 2107) {
    return {static_cast<IntTyp>((127 << 9) | (12 << 5) | 31),
            static_cast<IntTyp>((23 << 11) | (59 << 5) | 29)};
  }
  // 15 March 1994 packs as 14 << 9 | 3 << 5 | 15 = 7279. The year has seven bits, hence the limit
  // of 1980 + 127 = 2107.
  unsigned date = (static_cast<unsigned>(year - 1980) << 9) | (static_cast<unsigned>(local.tm_mon + 1) << 5) |
                  static_cast<unsigned>(local.tm_mday);
  // Five bits cannot hold 59, so seconds are halved and an odd one is rounded down: 13:45:31 comes
  // back as 13:45:30.
  unsigned time = (static_cast<unsigned>(local.tm_hour) << 11) | (static_cast<unsigned>(local.tm_min) << 5) |
                  (static_cast<unsigned>(local.tm_sec) / 2);
  return {static_cast<IntTyp>(date), static_cast<IntTyp>(time)};
}

CivilTime UnpackDos(DosStamp stamp) {
  CivilTime t{};
  t.day = stamp.date & 0x1Fu;
  t.month = (stamp.date >> 5) & 0x0Fu;
  t.year = 1980u + (stamp.date >> 9);
  t.second = 2u * (stamp.time & 0x1Fu);
  t.minute = (stamp.time >> 5) & 0x3Fu;
  t.hour = stamp.time >> 11;
  return t;
}

DosStamp FileStamp(std::FILE* file) {
  struct stat st {};
  std::tm local{};
  if (file == nullptr || fstat(fileno(file), &st) != 0 || localtime_r(&st.st_mtime, &local) == nullptr) {
    local.tm_year = 0;  // before 1980: the earliest stamp
  }
  return PackDos(local);
}

namespace {

std::optional<std::tm> fixed_clock;

// Both clock functions read through here, so a fixed time governs date and time alike.
std::tm Now() {
  if (fixed_clock) return *fixed_clock;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

}  // namespace

void SetClockForTest(std::optional<std::tm> fixed) { fixed_clock = fixed; }

void ClockDate(unsigned& month, unsigned& day, unsigned& year) {
  std::tm now = Now();
  month = static_cast<unsigned>(now.tm_mon + 1);
  day = static_cast<unsigned>(now.tm_mday);
  year = static_cast<unsigned>(now.tm_year + 1900);
}

void ClockTime(unsigned& hour, unsigned& minute, unsigned& second) {
  std::tm now = Now();
  hour = static_cast<unsigned>(now.tm_hour);
  minute = static_cast<unsigned>(now.tm_min);
  second = static_cast<unsigned>(now.tm_sec);
}

void FormatTimeText(char* text, const CivilTime& t) {
  // The buffer must have 51 characters; ordinary values fill 20 and the closing null.
  std::snprintf(text, 51, "%02u/%02u/%04u  %02u:%02u:%02u", t.month, t.day, t.year, t.hour, t.minute,
                t.second);
}

// ---- Heap --------------------------------------------------------------

namespace {

// The arrays of the largest PROM need about 41 KB at once; the budget
// leaves ample room and keeps the free amount meaningful.
constexpr LdxTyp kHeapBudget = 1u << 20;

// The alignment also rounds up the size of the head, so the entries right behind it are suitably
// aligned.
struct alignas(std::max_align_t) BlockHead {
  LdxTyp bytes;     // what the block counts for, head included
  LdxTyp capacity;  // what it has room for, head included
};

LdxTyp in_use = 0;
LdxTyp limit = 0;

LdxTyp Budget() { return limit != 0 ? limit : kHeapBudget; }

// Valid just for pointers that HeapAllocate or HeapResize returned, since the head lies directly
// before them.
BlockHead* HeadOf(IntTyp* block) { return reinterpret_cast<BlockHead*>(block) - 1; }

LdxTyp BytesFor(LdxTyp entries) {
  return static_cast<LdxTyp>(sizeof(BlockHead)) + entries * static_cast<LdxTyp>(sizeof(IntTyp));
}

}  // namespace

IntTyp* HeapAllocate(LdxTyp entries) {
  LdxTyp bytes = BytesFor(entries);
  // The budget is tested before malloc, so a lowered limit leads callers down the same path as
  // real exhaustion. The entries of a new block are not initialized.
  if (bytes > HeapFree()) return nullptr;
  auto* head = static_cast<BlockHead*>(std::malloc(bytes));
  if (head == nullptr) return nullptr;
  head->bytes = head->capacity = bytes;
  in_use += bytes;
  return reinterpret_cast<IntTyp*>(head + 1);
}

// A block that grows an entry at a time is given room to spare, so that
// most resizes touch only the count; the free amount stays exact.
IntTyp* HeapResize(IntTyp* block, LdxTyp entries) {
  if (block == nullptr) return HeapAllocate(entries);
  BlockHead* head = HeadOf(block);
  LdxTyp old_bytes = head->bytes;
  LdxTyp bytes = BytesFor(entries);
  // Growth is charged by the difference alone, as the old bytes are already in in_use.
  if (bytes > old_bytes && bytes - old_bytes > HeapFree()) return nullptr;
  if (bytes > head->capacity) {
    // A need of 1026 bytes gets 1026 + 513 = 1539. The spare part is not charged to the budget.
    LdxTyp capacity = bytes < 1024 ? 1024 : bytes + bytes / 2;
    auto* moved = static_cast<BlockHead*>(std::realloc(head, capacity));
    // realloc leaves the old block intact when it fails, and no count has changed yet, so the
    // caller still owns a valid block.
    if (moved == nullptr) return nullptr;
    head = moved;
    head->capacity = capacity;
  }
  // Shrinking ends up here too: the count drops while the capacity stays for later growth.
  head->bytes = bytes;
  in_use = in_use - old_bytes + bytes;
  return reinterpret_cast<IntTyp*>(head + 1);
}

void HeapRelease(IntTyp* block) {
  if (block == nullptr) return;
  BlockHead* head = HeadOf(block);
  in_use -= head->bytes;
  std::free(head);
}

// The test keeps the subtraction from going below zero when a limit is set under what is already
// in use.
LdxTyp HeapFree() { return in_use >= Budget() ? 0 : Budget() - in_use; }

void SetHeapLimitForTest(LdxTyp bytes) { limit = bytes; }

}  // namespace platform
