// Reads the command line into OptionsTyp.
#include "options.h"

#include <cstring>
#include <string_view>

const char kOptionsHelp[] =
    "Options, before or after the name:\n"
    "\n"
    "  -m, --minimal      fewest product terms found, proven minimal where possible\n"
    "  -b, --binary       NAME is a raw PROM dump read as named, byte i at address i\n"
    "  -g, --gal DEVICE   as -m, plus NAME.GAL and NAME.JED for 16V8, 20V8 or 22V10\n"
    "  -o, --output BASE  write BASE.PLD, BASE.SI (BASE.GAL, BASE.JED) instead\n"
    "      --fill XX      every address the file leaves out holds the hex byte XX\n"
    "  -h, --help         this text\n"
    "      --version      the program's name and version\n"
    "      --             the words after it are names, even those that begin with -\n";

namespace {

// ---- Options with a value, and the same option given twice --------------

// The value of an option spelled "-o VALUE", "--output VALUE" or
// "--output=VALUE", taken from argv[i] on (i moves past it); std::nullopt
// when `word` is not that option. A missing value is an empty one.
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

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "--fill XX": exactly two hexadecimal digits.
std::optional<IntTyp> FillByte(std::string_view text) {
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

}  // namespace

OptionsTyp ParseOptions(int argc, char* argv[]) {
  OptionsTyp options;
  int names = 0;
  bool only_names = false;  // after "--"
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
    } else if (word == "-g" || word == "--gal" || word.starts_with("--gal=")) {
      std::string_view device;
      if (word.starts_with("--gal=")) {
        device = word.substr(6);
      } else if (i + 1 < argc) {
        device = argv[++i];
      } else {
        options.usage = true;
        continue;
      }
      std::optional<gal::Device> parsed = gal::ParseDevice(device);
      if (parsed) {
        KeepOnce(options.device, *parsed, "-g, --gal", options.error);
      } else {
        options.usage = true;
      }
      options.minimal = true;
    } else if (ParseFileOption(word, i, argc, argv, options)) {
      continue;
    } else {
      options.name = argv[i];
      ++names;
    }
  }
  if (names != 1) {
    options.usage = true;
    options.name = nullptr;
  }
  return options;
}
