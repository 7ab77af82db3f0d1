// Reads the command line into OptionsTyp.
#include "options.h"

#include <string_view>
#include <utility>

#include "platform/platform.h"

const char kOptionsHelp[] =
    "Options, before or after the name:\n"
    "\n"
    "  -m, --minimal      fewest product terms found, proven minimal where possible;\n"
    "                     under a second a PROM as measured; the report's >= N is a bound\n"
    "  -b, --binary       NAME is a raw PROM dump read as named, byte i at address i\n"
    "  -g, --gal DEVICE   as -m, plus NAME.GAL and NAME.JED for 16V8, 20V8 or 22V10;\n"
    "                     auto: the first of the three that the PROM fits\n"
    "      --bits LIST    with -g: the data bits that go into the GAL, as 0-3 or 0,2,4-7\n"
    "      --enable LIST  with -g: up to four enable inputs, as /CE1,/CE2 (/: active low);\n"
    "                     the outputs float while any is not active\n"
    "      --pins FILE    with -g: lines of SIGNAL PIN [NAME] that fix where signals go\n"
    "  -o, --output BASE  write BASE.PLD, BASE.SI (BASE.GAL, BASE.JED) instead\n"
    "      --fill XX      every address the file leaves out holds the hex byte XX\n"
    "  -h, --help         this text\n"
    "      --version      the program's name and version\n"
    "      --             the words after it are names, even those that begin with -\n";

namespace {

// ---- Options with a value, and the same option given twice --------------

// The value of an option spelled "-o VALUE", "--output VALUE" or
// "--output=VALUE", taken from argv[i] on (i moves past it); std::nullopt
// when `word` is not that option. A missing value is an empty view
// without data, apart from an empty value given ("--fill=").
std::optional<std::string_view> ValueOf(std::string_view word, const char* brief, const char* full, int& i,
                                        int argc, char* argv[]) {
  const std::string_view name = full;
  if (word.size() > name.size() && word.starts_with(name) && word[name.size()] == '=') {
    return word.substr(name.size() + 1);
  }
  if (word != name && (brief == nullptr || word != brief)) return std::nullopt;
  if (i + 1 >= argc) return std::string_view();
  return std::string_view(argv[++i]);
}

// Keeps an option's value. The same option again with the same value (as
// parsed: "16V8" and "gal16v8", "FF" and "ff" are one) changes nothing;
// with another value the command line is a wrong form.
template <typename Value>
void KeepOnce(std::optional<Value>& kept, const Value& value, std::string_view option, std::string& error) {
  if (kept && !(*kept == value)) {
    if (error.empty()) error = std::string(option) + " is given twice with different values";
    return;
  }
  kept = value;
}

void SetError(std::string& error, std::string line) {
  if (error.empty()) error = std::move(line);
}

// "--fill XX": exactly two hexadecimal digits.
std::optional<IntTyp> FillByte(std::string_view text) {
  using platform::HexDigit;
  if (text.size() != 2 || HexDigit(text[0]) < 0 || HexDigit(text[1]) < 0) return std::nullopt;
  return static_cast<IntTyp>(HexDigit(text[0]) * 16 + HexDigit(text[1]));
}

// -o and --fill; false when `word` is neither.
bool ParseFileOption(std::string_view word, int& i, int argc, char* argv[], OptionsTyp& options) {
  if (auto base = ValueOf(word, "-o", "--output", i, argc, argv)) {
    if (base->empty()) {
      SetError(options.error, "-o, --output needs the base name of the files to write");
    } else if (base->size() > kNameLength) {
      SetError(options.error, "-o, --output: the name is longer than a path can be");
    } else {
      KeepOnce(options.output, std::string(*base), "-o, --output", options.error);
    }
    return true;
  }
  if (auto text = ValueOf(word, nullptr, "--fill", i, argc, argv)) {
    if (std::optional<IntTyp> byte = FillByte(*text)) {
      KeepOnce(options.fill, *byte, "--fill", options.error);
    } else {
      SetError(options.error, "--fill needs two hexadecimal digits, such as FF");
    }
    return true;
  }
  return false;
}

// ---- The options of -g ----

// "0-3", "0,1,2,3", "0-2,5": the bits named, or 0 for a bad list.
std::uint8_t BitList(std::string_view list) {
  unsigned bits = 0;
  while (true) {
    const std::size_t comma = list.find(',');
    const std::string_view item = list.substr(0, comma);
    auto digit = [](char c) { return c >= '0' && c <= '7'; };
    if (item.size() == 1 && digit(item[0])) {
      bits |= 1u << (item[0] - '0');
    } else if (item.size() == 3 && digit(item[0]) && item[1] == '-' && digit(item[2]) && item[0] <= item[2]) {
      for (char c = item[0]; c <= item[2]; ++c) bits |= 1u << (c - '0');
    } else {
      return 0;
    }
    if (comma == std::string_view::npos) return static_cast<std::uint8_t>(bits);
    list.remove_prefix(comma + 1);
  }
}

// "/CE1,/CE2,CE3": the enables, or what is wrong with the list.
std::string EnableList(std::string_view list, std::vector<gal::Enable>& enables) {
  enables.clear();
  while (true) {
    const std::size_t comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    gal::Enable enable;
    enable.active_low = item.starts_with('/');
    if (enable.active_low) item.remove_prefix(1);
    enable.name = std::string(item);
    if (const char* why = gal::NameFault(enable.name))
      return "--enable: \"" + enable.name + "\" cannot be an enable's name: " + why;
    for (const gal::Enable& other : enables) {
      if (gal::SameButCase(other.name, enable.name)) return "--enable: " + enable.name + " is given twice";
    }
    enables.push_back(enable);
    if (enables.size() > 4) return "--enable takes at most four enables";
    if (comma == std::string_view::npos) return {};
    list.remove_prefix(comma + 1);
  }
}

// One of the options of -g at argv[i]: true when it was one (its value
// taken, and `error` set for a wrong form). `needs_g` keeps the first
// that wants -g.
bool GalOption(std::string_view word, int& i, int argc, char* argv[], OptionsTyp& options, std::string& needs_g) {
  if (auto value = ValueOf(word, "-g", "--gal", i, argc, argv)) {
    options.minimal = true;
    const bool automatic = gal::SameButCase(*value, "auto");
    const std::optional<gal::Device> device = automatic ? std::optional(gal::FirstDevice()) : gal::ParseDevice(*value);
    const std::string option(word.substr(0, 2) == "-g" ? "-g" : "--gal");
    if (value->data() == nullptr) {
      SetError(options.error, option + " needs a device: " + gal::PartList() + " or auto");
    } else if (!device) {
      SetError(options.error, option + ": unknown device \"" + std::string(*value) +
                                  "\"; the devices are " + gal::PartList() + " and auto");
    } else if (options.device && (options.gal_auto != automatic || *options.device != *device)) {
      SetError(options.error, "-g, --gal is given twice with different values");
    } else {
      options.device = device;
      options.gal_auto = automatic;
    }
    return true;
  }
  if (auto value = ValueOf(word, nullptr, "--bits", i, argc, argv)) {
    if (needs_g.empty()) needs_g = "--bits";
    const std::uint8_t bits = BitList(*value);
    if (value->data() == nullptr) {
      SetError(options.error, "--bits needs a list of data bits, as 0-3 or 0,2,4-7");
    } else if (bits == 0) {
      SetError(options.error,
               "--bits: \"" + std::string(*value) + "\" is not a list of data bits 0 to 7, as 0-3 or 0,2,4-7");
    } else {
      KeepOnce(options.bits, bits, "--bits", options.error);
    }
    return true;
  }
  if (auto value = ValueOf(word, nullptr, "--enable", i, argc, argv)) {
    if (needs_g.empty()) needs_g = "--enable";
    std::vector<gal::Enable> enables;
    if (value->empty()) {
      SetError(options.error, "--enable needs a list of enables, as /CE1,/CE2");
    } else if (std::string what = EnableList(*value, enables); !what.empty()) {
      SetError(options.error, what);
    } else {
      KeepOnce(options.enables, enables, "--enable", options.error);
    }
    return true;
  }
  if (auto value = ValueOf(word, nullptr, "--pins", i, argc, argv)) {
    if (needs_g.empty()) needs_g = "--pins";
    if (value->empty()) {
      SetError(options.error, "--pins needs the name of a pin file");
    } else {
      KeepOnce(options.pin_file, std::string(*value), "--pins", options.error);
    }
    return true;
  }
  return false;
}

}  // namespace

OptionsTyp ParseOptions(int argc, char* argv[]) {
  OptionsTyp options;
  int names = 0;
  bool only_names = false;  // after "--"
  std::string needs_g;
  for (int i = 1; i < argc; ++i) {
    std::string_view word = argv[i];
    if (only_names) {
      options.name = argv[i];
      ++names;
    } else if (word == "--") {
      only_names = true;
    } else if (word == "-h" || word == "--help") {
      options.help = true;
    } else if (word == "--version") {
      options.version = true;
    } else if (word == "-m" || word == "--minimal") {
      options.minimal = true;
    } else if (word == "-b" || word == "--binary") {
      options.binary = true;
    } else if (GalOption(word, i, argc, argv, options, needs_g)) {
      continue;
    } else if (ParseFileOption(word, i, argc, argv, options)) {
      continue;
    } else {
      options.name = argv[i];
      ++names;
    }
  }
  if (!needs_g.empty() && !options.device) SetError(options.error, needs_g + " needs -g");
  if (names != 1) {
    options.usage = true;
    options.name = nullptr;
  }
  return options;
}
