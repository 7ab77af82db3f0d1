// Text-mode files: CR dropped and Ctrl-Z read as the end on input, CR LF
// written for every line end on output, and the two-character hex field.
#include "platform.h"

#include <sys/stat.h>

#include <cassert>
#include <algorithm>
#include <charconv>
#include <cstring>
#include <new>

namespace platform {

namespace {
constexpr std::size_t kReadBuffer = 1 << 16;
constexpr int kCtrlZ = 0x1A;
}  // namespace

namespace {
// Both bounds count raw bytes, so a CR that Get drops uses up room too. The first runs from the
// last Mark, the second from the start of the input.
std::uint64_t mark_bound = TextIn::kMarkBound;
std::uint64_t total_bound = TextIn::kTotalBound;
}  // namespace

// Zero puts a default back. A reader already open keeps its old `stop_` until the next Mark or
// Refill.
void SetInputBoundsForTest(std::uint64_t mark, std::uint64_t total) {
  mark_bound = mark == 0 ? TextIn::kMarkBound : mark;
  total_bound = total == 0 ? TextIn::kTotalBound : total;
}

// The bytes are read in place, not copied, so they must outlive the reader.
TextIn::TextIn(const char* data, std::size_t size)
    : next_(reinterpret_cast<const unsigned char*>(data)), limit_(next_ + size), chunk_(next_) {
  SetStop();
}

TextIn::TextIn(std::FILE* file) : file_(file), buffer_(new unsigned char[kReadBuffer]) {
  // With all four pointers equal, the first Raw finds nothing left and goes to Refill.
  next_ = limit_ = chunk_ = stop_ = buffer_;
}

TextIn::~TextIn() {
  if (file_ != nullptr) std::fclose(file_);
  delete[] buffer_;
}

std::FILE* OpenInput(const char* name) {
  // Binary mode, so that CR and Ctrl-Z reach Get unchanged.
  std::FILE* file = std::fopen(name, "rb");
  if (file == nullptr) return nullptr;
  struct stat st {};
  // A directory opens for reading here, but holds no data.
  if (fstat(fileno(file), &st) != 0 || S_ISDIR(st.st_mode)) {
    std::fclose(file);
    return nullptr;
  }
  return file;
}

TextIn* TextIn::OpenFile(const char* name) {
  std::FILE* file = OpenInput(name);
  if (file == nullptr) return nullptr;
  return new (std::nothrow) TextIn(file);
}

// The bounds cost nothing per character: the scan stops early at `stop_`,
// the nearer of the chunk's end and the point where a bound is passed.
std::uint64_t TextIn::Position() const { return consumed_ + static_cast<std::uint64_t>(next_ - chunk_); }

void TextIn::SetStop() {
  const std::uint64_t deadline = std::min(mark_ + mark_bound, total_bound);
  const std::uint64_t position = Position();
  // With a mark at 100, a mark bound of 50 and a position of 120, the deadline is 150 and 30 bytes
  // remain; a chunk with 80 left then stops 30 bytes on. Past the deadline the room is 0, since
  // the unsigned subtraction would wrap.
  const std::uint64_t room = deadline > position ? deadline - position : 0;
  stop_ = static_cast<std::uint64_t>(limit_ - next_) <= room ? limit_ : next_ + room;
}

void TextIn::Mark() {
  mark_ = Position();
  SetStop();
}

// Apart from Raw, so that the one test of every character stays small
// enough to be inlined into Get.
int TextIn::Refill() {
  // Stopping short of `limit_` can only mean a bound. At the chunk's end the position decides,
  // before any read, so input that ends exactly on the bound also counts as exhausted.
  if (next_ != limit_ || Position() >= std::min(mark_ + mark_bound, total_bound)) {
    exhausted_ = true;
    return kEnd;
  }
  if (file_ == nullptr) return kEnd;
  std::size_t got = std::fread(buffer_, 1, kReadBuffer, file_);
  if (got == 0) return kEnd;
  // The finished chunk is counted before the pointers that measure it are reset. The position
  // stays below the deadline, so SetStop leaves room for the byte returned below.
  consumed_ += static_cast<std::uint64_t>(limit_ - chunk_);
  next_ = chunk_ = buffer_;
  limit_ = buffer_ + got;
  SetStop();
  return *next_++;
}

int TextIn::Raw() {
  if (next_ == stop_) return Refill();
  return *next_++;
}

int TextIn::Get() {
  // kEnd marks the empty slot. The pushed-back character comes before the `ended_` test, so it is
  // still delivered after the end was met.
  if (pushed_ != kEnd) {
    int c = pushed_;
    pushed_ = kEnd;
    return c;
  }
  if (ended_) return kEnd;
  for (;;) {
    int c = Raw();
    if (c == '\r') continue;
    if (c == kCtrlZ || c == kEnd) {
      // The end is remembered: nothing after a Ctrl-Z is read, and a later Mark does not reopen
      // the input.
      ended_ = true;
      return kEnd;
    }
    return c;
  }
}

// There is one slot, so a second Unget before a Get replaces the first.
void TextIn::Unget(int c) {
  if (c != kEnd) pushed_ = c;
}

namespace {

bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

int HexDigit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Leading blanks, line ends included, are skipped. On failure `value` is untouched, but the blanks
// and any sign stay consumed.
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
    // "-3" gives 0x10000 - 3 = 0xFFFD, the 16-bit two's complement form.
    value = static_cast<IntTyp>(negative ? 0x10000 - digit : digit);
    return true;
  }

  int first = HexDigit(c);
  if (first < 0) {
    in.Unget(c);
    return false;
  }
  int next = in.Get();
  // Without this test "0x" would read as 0 with the x put back.
  if (first == 0 && (next == 'x' || next == 'X')) return false;  // a bare "0x"
  int second = HexDigit(next);
  if (second < 0) {
    in.Unget(next);
    value = static_cast<IntTyp>(first);
  } else {
    // "1F" gives 1 * 16 + 15 = 31; "7G" takes the branch above, giving 7 and leaving the G.
    value = static_cast<IntTyp>(first * 16 + second);
  }
  return true;
}

// ---- Text-mode output --------------------------------------------------

TextOut::~TextOut() {
  // A failure here goes unreported; callers who need the result use Flush or Close first.
  if (output_ >= 0) Drain();
  if (file_ != nullptr) {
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

bool TextOut::Attach(int output) {
  output_ = output;
  used_ = 0;
  failed_ = false;
  return output >= 0;
}

void TextOut::Drain() {
  if (used_ > 0) Send(buffer_, used_);
  used_ = 0;
}

void TextOut::Send(const char* data, std::size_t size) {
  if (output_ >= 0) {
    if (!OutputWrite(output_, std::string_view(data, size))) failed_ = true;
  } else {
    std::fwrite(data, 1, size, file_);
  }
}

void TextOut::Put(const char* data, std::size_t size) {
  if (used_ + size > sizeof buffer_) {
    // Earlier bytes leave first, so a block too large for the buffer can go out directly and still
    // be in order.
    Drain();
    if (size > sizeof buffer_) {
      Send(data, size);
      return;
    }
  }
  std::memcpy(buffer_ + used_, data, size);
  used_ += size;
}

// Each LF becomes CR LF whatever precedes it, so a CR already in the text is kept and doubled.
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

// The caller fills at most `size` bytes at the returned pointer, then calls EndLine with the
// number used. Nothing else may be written in between, as `used_` has not moved yet. The two extra
// bytes are for CR LF.
char* TextOut::LineSpace(std::size_t size) {
  assert(size + 2 <= sizeof buffer_);
  if (used_ + size + 2 > sizeof buffer_) Drain();
  return buffer_ + used_;
}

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
  if (output_ >= 0) return !failed_;
  bool flushed = std::fflush(file_) == 0;
  // The stream's error flag stays set, so this also reports an earlier short write that Send did
  // not check.
  return flushed && std::ferror(file_) == 0;
}

bool TextOut::Close() {
  Drain();
  if (output_ >= 0) {
    output_ = -1;
    // The staged output is only detached here; CommitOutputs puts it in place.
    return !failed_;
  }
  int result = std::fclose(file_);
  file_ = nullptr;
  return result == 0;
}

std::optional<std::string> ReadWhole(const char* name, std::size_t limit) {
  std::FILE* file = OpenInput(name);
  if (file == nullptr) return std::nullopt;
  // One byte over the limit is requested, so the caller can tell a file that is too long: with a
  // limit of 10, a 25-byte file returns 11 bytes.
  std::string text(limit + 1, '\0');
  text.resize(std::fread(text.data(), 1, text.size(), file));
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return std::nullopt;
  return text;
}

bool WriteWhole(const char* name, std::string_view bytes) {
  std::FILE* file = std::fopen(name, "wb");
  if (file == nullptr) return false;
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // The call stands before `&&` so that flush and close run even after a failed write.
  written = std::fflush(file) == 0 && written;
  return std::fclose(file) == 0 && written;
}

}  // namespace platform
