// File times as packed date and time words, the clock, and time texts.
#include "platform.h"

#include <sys/stat.h>

namespace platform {

// Date word: years since 1980 from bit 9, month from bit 5, day below. 15 March 2024 gives 44 *
// 512 + 3 * 32 + 15 = 22639. Years that do not fit are clamped to the earliest or latest stamp.
DosStamp PackDos(const std::tm& local) {
  int year = local.tm_year + 1900;
  if (year < 1980) return {static_cast<IntTyp>((1 << 5) | 1), 0};
  if (year > 2107) {
    // 31 December 2107, 23:59:58, the last moment the two words can hold.
    return {static_cast<IntTyp>((127 << 9) | (12 << 5) | 31),
            static_cast<IntTyp>((23 << 11) | (59 << 5) | 29)};
  }
  unsigned date = (static_cast<unsigned>(year - 1980) << 9) | (static_cast<unsigned>(local.tm_mon + 1) << 5) |
                  static_cast<unsigned>(local.tm_mday);
  // Seconds are stored halved to fit five bits, so an odd second is lost: 31 is kept as 15 and
  // unpacks as 30.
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
  // The order matters: a null file never reaches fileno, and st is filled before its time is
  // converted.
  if (file == nullptr || fstat(fileno(file), &st) != 0 || localtime_r(&st.st_mtime, &local) == nullptr) {
    local.tm_year = 0;  // before 1980: the earliest stamp
  }
  return PackDos(local);
}

namespace {

std::optional<std::tm> fixed_clock;

std::tm Now() {
  if (fixed_clock) return *fixed_clock;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

}  // namespace

// An empty optional returns ClockDate and ClockTime to the system clock.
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

// `text` must have room for 51 bytes. Fields in their usual ranges give 20 characters, such as
// "03/15/2024  13:45:30".
void FormatTimeText(char* text, const CivilTime& t) {
  std::snprintf(text, 51, "%02u/%02u/%04u  %02u:%02u:%02u", t.month, t.day, t.year, t.hour, t.minute,
                t.second);
}

}  // namespace platform
