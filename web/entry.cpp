// The page's way into the program, beside its main: what a run needs
// before and after main in a page, and the table of options that the
// page builds its controls from.
#include <emscripten.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "cover/cover.h"
#include "options.h"
#include "platform/platform.h"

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

// Before a run of main: the searches take turns on this one thread, as a
// page has no others, and where `fixed` the clock stands at this local
// time (month 1 to 12).
EMSCRIPTEN_KEEPALIVE void veska_prepare(int fixed, int year, int month, int day, int hour, int minute, int second) {
  cover::SetWorkers(1);
  if (fixed == 0) return;
  std::tm now{};
  now.tm_year = year - 1900;
  now.tm_mon = month - 1;
  now.tm_mday = day;
  now.tm_hour = hour;
  now.tm_min = minute;
  now.tm_sec = second;
  platform::SetClockForTest(now);
}

// After it: the console's last bytes to the page.
EMSCRIPTEN_KEEPALIVE void veska_finish() {
  std::fflush(stdout);
  std::fflush(stderr);
}

// Every row of the option table, in --help's order, as a JSON array of
// {letter, name, value, help, withGal, galOnly}.
EMSCRIPTEN_KEEPALIVE const char* veska_options() {
  static const std::string json = [] {
    std::string text = "[";
    for (const OptionRow& row : OptionTable()) {
      if (text.size() > 1) text += ',';
      const char letter[2] = {row.letter, '\0'};
      text += "{\"letter\":";
      AppendQuoted(text, row.letter != '\0' ? letter : nullptr);
      text += ",\"name\":";
      AppendQuoted(text, row.name);
      text += ",\"value\":";
      AppendQuoted(text, row.value);
      text += ",\"help\":";
      AppendQuoted(text, row.help);
      text += ",\"withGal\":";
      text += row.with_gal ? "true" : "false";
      text += ",\"galOnly\":";
      text += row.gal_only ? "true" : "false";
      text += '}';
    }
    return text + "]";
  }();
  return json.c_str();
}

}  // extern "C"
