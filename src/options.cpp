// Reads the command line into OptionsTyp.
#include "options.h"

#include <cctype>
#include <string_view>

const char kOptionsHelp[] =
    "Options, before or after the name:\n"
    "\n"
    "  -m, --minimal      fewest product terms found, proven minimal where possible\n"
    "  -b, --binary       NAME is a raw PROM dump read as named, byte i at address i\n"
    "  -g, --gal DEVICE   as -m, plus NAME.GAL and NAME.JED for 16V8, 20V8 or 22V10;\n"
    "                     auto: the first of the three that the PROM fits\n"
    "      --bits LIST    with -g: the data bits that go into the GAL, as 0-3 or 0,2,4-7\n"
    "      --enable LIST  with -g: up to four enable inputs, as /CE1,/CE2 (/: active low);\n"
    "                     the outputs float while any is not active\n"
    "      --pins FILE    with -g: lines of SIGNAL PIN [NAME] that fix where signals go\n"
    "  -h, --help         this text\n"
    "      --version      the program's name and version\n";

namespace {

// ---- The options of -g. ----

// The value of an option given as `--name VALUE` or `--name=VALUE` (or
// `-g VALUE`); nullopt when the word is not this option, and "" flagged
// by `missing` when no value follows it.
std::optional<std::string_view> GalValue(int argc, char* argv[], int& i, const char* short_name,
                                         std::string_view long_name, bool& missing) {
  const std::string_view word = argv[i];
  if (word.size() > long_name.size() && word.starts_with(long_name) && word[long_name.size()] == '=')
    return word.substr(long_name.size() + 1);
  if (word != long_name && (short_name == nullptr || word != short_name)) return std::nullopt;
  if (i + 1 >= argc) {
    missing = true;
    return std::string_view();
  }
  return std::string_view(argv[++i]);
}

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
      bool same = other.name.size() == enable.name.size();
      for (std::size_t c = 0; same && c < other.name.size(); ++c)
        same = std::toupper(static_cast<unsigned char>(other.name[c])) ==
               std::toupper(static_cast<unsigned char>(enable.name[c]));
      if (same) return "--enable: " + enable.name + " is given twice";
    }
    enables.push_back(enable);
    if (enables.size() > 4) return "--enable takes at most four enables";
    if (comma == std::string_view::npos) return {};
    list.remove_prefix(comma + 1);
  }
}

// One of the options of -g at argv[i]: true when it was one (its value
// taken, and `wrong` set for a wrong form). `needs_g` keeps the first
// that wants -g.
bool GalOption(int argc, char* argv[], int& i, OptionsTyp& options, std::string& needs_g) {
  bool missing = false;
  const std::string_view word = argv[i];
  auto wrong = [&](std::string what) {
    if (options.wrong.empty()) options.wrong = std::move(what);
  };
  if (auto value = GalValue(argc, argv, i, "-g", "--gal", missing)) {
    options.minimal = true;
    std::string upper(*value);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    options.gal_auto = upper == "AUTO";
    options.device = options.gal_auto ? std::optional(gal::Device::G16V8) : gal::ParseDevice(*value);
    if (missing) {
      wrong(std::string(word) + " needs a device: 16V8, 20V8, 22V10 or auto");
    } else if (!options.device) {
      wrong(std::string(word.substr(0, 2) == "-g" ? "-g" : "--gal") + ": unknown device \"" +
            std::string(*value) + "\"; the devices are 16V8, 20V8, 22V10 and auto");
    }
    return true;
  }
  if (auto value = GalValue(argc, argv, i, nullptr, "--bits", missing)) {
    if (needs_g.empty()) needs_g = "--bits";
    options.bits = missing ? 0 : BitList(*value);
    if (missing) {
      wrong("--bits needs a list of data bits, as 0-3 or 0,2,4-7");
    } else if (options.bits == 0) {
      wrong("--bits: \"" + std::string(*value) + "\" is not a list of data bits 0 to 7, as 0-3 or 0,2,4-7");
    }
    return true;
  }
  if (auto value = GalValue(argc, argv, i, nullptr, "--enable", missing)) {
    if (needs_g.empty()) needs_g = "--enable";
    if (missing) {
      wrong("--enable needs a list of enables, as /CE1,/CE2");
    } else {
      const std::string what = EnableList(*value, options.enables);
      if (!what.empty()) wrong(what);
    }
    return true;
  }
  if (auto value = GalValue(argc, argv, i, nullptr, "--pins", missing)) {
    if (needs_g.empty()) needs_g = "--pins";
    if (missing || value->empty()) {
      wrong("--pins needs the name of a pin file");
    } else {
      options.pin_file = value->data();
    }
    return true;
  }
  return false;
}

}  // namespace

OptionsTyp ParseOptions(int argc, char* argv[]) {
  OptionsTyp options;
  int names = 0;
  std::string needs_g;
  for (int i = 1; i < argc; ++i) {
    std::string_view word = argv[i];
    if (word == "-h" || word == "--help") {
      options.help = true;
    } else if (word == "--version") {
      options.version = true;
    } else if (word == "-m" || word == "--minimal") {
      options.minimal = true;
    } else if (word == "-b" || word == "--binary") {
      options.binary = true;
    } else if (GalOption(argc, argv, i, options, needs_g)) {
      // -g and its options, in their own block
    } else {
      options.name = argv[i];
      ++names;
    }
  }
  if (!needs_g.empty() && !options.device && options.wrong.empty()) options.wrong = needs_g + " needs -g";
  if (names != 1) {
    options.usage = true;
    options.name = nullptr;
  }
  return options;
}
