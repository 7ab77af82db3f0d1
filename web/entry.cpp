// The page's way into the program: a run as main makes it, on the files
// the page laid in the in-memory file system, and the table of options
// that the page builds its controls from.
#include <emscripten.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "cover/cover.h"
#include "driver.h"
#include "options.h"
#include "platform/platform.h"
#include "veska.h"

namespace {

void AppendQuoted(std::string& json, const char* text) {
  if (text == nullptr) {
    json += "null";
    return;
  }
  json += '"';
  for (const char* c = text; *c != '\0'; ++c) {
    const unsigned char u = static_cast<unsigned char>(*c);
    if (*c == '"' || *c == '\\') {
      json += '\\';
      json += *c;
    } else if (*c == '\n') {
      json += "\\n";
    } else if (u < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
      json += escaped;
    } else {
      json += *c;
    }
  }
  json += '"';
}

}  // namespace

extern "C" {

// One run of the program with these words after its name; the exit status.
EMSCRIPTEN_KEEPALIVE int veska_main(int argc, char* argv[]) {
  // No threads in a page: the searches take turns on this one.
  cover::SetWorkers(1);
  int status = 0;
  try {
    status = RunVeska(argc, argv);
  } catch (const RunEnd& end) {
    platform::DiscardAll();  // a failed run leaves the old outputs
    status = end.code;
  }
  std::fflush(stdout);
  std::fflush(stderr);
  return status;
}

// The clock of the runs that follow, as a local time (month 1 to 12).
EMSCRIPTEN_KEEPALIVE void veska_fix_clock(int year, int month, int day, int hour, int minute, int second) {
  std::tm fixed{};
  fixed.tm_year = year - 1900;
  fixed.tm_mon = month - 1;
  fixed.tm_mday = day;
  fixed.tm_hour = hour;
  fixed.tm_min = minute;
  fixed.tm_sec = second;
  platform::SetClockForTest(fixed);
}

// Every row of the option table, in --help's order, as a JSON array of
// {letter, name, value, help, withGal}.
EMSCRIPTEN_KEEPALIVE const char* veska_options() {
  static const std::string json = [] {
    std::string text = "[";
    for (const OptionSpec& spec : OptionTable()) {
      if (text.size() > 1) text += ',';
      const char letter[2] = {spec.letter, '\0'};
      text += "{\"letter\":";
      AppendQuoted(text, spec.letter != '\0' ? letter : nullptr);
      text += ",\"name\":";
      AppendQuoted(text, spec.name);
      text += ",\"value\":";
      AppendQuoted(text, spec.value);
      text += ",\"help\":";
      AppendQuoted(text, spec.help);
      text += ",\"withGal\":";
      text += spec.with_gal ? "true" : "false";
      text += '}';
    }
    return text + "]";
  }();
  return json.c_str();
}

}  // extern "C"
