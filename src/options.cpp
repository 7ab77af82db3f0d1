// Reads the command line into OptionsTyp, by the one table of options
// that --help is written from.
#include "options.h"

#include <algorithm>
#include <utility>

#include "platform/platform.h"

namespace {

using Value = std::optional<std::string_view>;

void SetError(std::string& error, std::string line) {
  if (error.empty()) error = std::move(line);
}

// Keeps an option's value. The same option again with the same value (as
// parsed: "16V8" and "gal16v8", "FF" and "ff" are one) changes nothing;
// with another value the command line is a wrong form.
template <typename Kept>
void KeepOnce(std::optional<Kept>& kept, const Kept& value, std::string_view option, std::string& error) {
  if (kept && !(*kept == value)) {
    SetError(error, std::string(option) + " is given twice with different values");
    return;
  }
  kept = value;
}

// ---- The files: -o and --fill ----

void SetOutput(OptionsTyp& options, std::string_view, Value base) {
  if (!base || base->empty()) {
    SetError(options.error, "-o, --output needs the base name of the files to write");
  } else if (base->size() > kNameLength) {
    SetError(options.error, "-o, --output: the name is longer than a path can be");
  } else {
    KeepOnce(options.output, std::string(*base), "-o, --output", options.error);
  }
}

// "--fill XX": exactly two hexadecimal digits.
std::optional<IntTyp> FillByte(std::string_view text) {
  using platform::HexDigit;
  if (text.size() != 2 || HexDigit(text[0]) < 0 || HexDigit(text[1]) < 0) return std::nullopt;
  return static_cast<IntTyp>(HexDigit(text[0]) * 16 + HexDigit(text[1]));
}

void SetFill(OptionsTyp& options, std::string_view, Value text) {
  if (std::optional<IntTyp> byte = text ? FillByte(*text) : std::nullopt) {
    KeepOnce(options.fill, *byte, "--fill", options.error);
  } else {
    SetError(options.error, "--fill needs two hexadecimal digits, such as FF");
  }
}

// ---- -g and its options ----

void SetGal(OptionsTyp& options, std::string_view spelled, Value value) {
  options.minimal = true;
  const std::string option(spelled);
  if (!value) {
    SetError(options.error, option + " needs a device: 16V8, 20V8, 22V10 or auto");
    return;
  }
  const bool automatic = gal::SameButCase(*value, "auto");
  const std::optional<gal::Device> device = automatic ? std::optional(gal::Device::G16V8) : gal::ParseDevice(*value);
  if (!device) {
    SetError(options.error,
             option + ": unknown device \"" + std::string(*value) + "\"; the devices are 16V8, 20V8, 22V10 and auto");
  } else if (options.device && (options.gal_auto != automatic || *options.device != *device)) {
    SetError(options.error, "-g, --gal is given twice with different values");
  } else {
    options.device = device;
    options.gal_auto = automatic;
  }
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

void SetBits(OptionsTyp& options, std::string_view, Value value) {
  if (!value) {
    SetError(options.error, "--bits needs a list of data bits, as 0-3 or 0,2,4-7");
  } else if (const std::uint8_t bits = BitList(*value); bits == 0) {
    SetError(options.error,
             "--bits: \"" + std::string(*value) + "\" is not a list of data bits 0 to 7, as 0-3 or 0,2,4-7");
  } else {
    KeepOnce(options.bits, bits, "--bits", options.error);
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

void SetEnables(OptionsTyp& options, std::string_view, Value value) {
  std::vector<gal::Enable> enables;
  if (!value || value->empty()) {
    SetError(options.error, "--enable needs a list of enables, as /CE1,/CE2");
  } else if (std::string what = EnableList(*value, enables); !what.empty()) {
    SetError(options.error, what);
  } else {
    KeepOnce(options.enables, enables, "--enable", options.error);
  }
}

void SetPins(OptionsTyp& options, std::string_view, Value value) {
  if (!value || value->empty()) {
    SetError(options.error, "--pins needs the name of a pin file");
  } else {
    KeepOnce(options.pin_file, std::string(*value), "--pins", options.error);
  }
}

// ---- The table ----

constexpr OptionSpec kTable[] = {
    {'m', "minimal", nullptr,
     "fewest product terms found, proven minimal where possible;\n"
     "under a second a PROM as measured; the report's >= N is a bound",
     false, [](OptionsTyp& o, std::string_view, Value) { o.minimal = true; }},
    {'b', "binary", nullptr, "NAME is a raw PROM dump read as named, byte i at address i", false,
     [](OptionsTyp& o, std::string_view, Value) { o.binary = true; }},
    {'g', "gal", "DEVICE",
     "as -m, plus NAME.GAL and NAME.JED for 16V8, 20V8 or 22V10;\n"
     "auto: the first of the three that the PROM fits",
     false, SetGal},
    {'\0', "bits", "LIST", "the data bits that go into the GAL, as 0-3 or 0,2,4-7", true, SetBits},
    {'\0', "enable", "LIST",
     "up to four enable inputs, as /CE1,/CE2 (/: active low);\n"
     "the outputs float while any is not active",
     true, SetEnables},
    {'\0', "pins", "FILE", "lines of SIGNAL PIN [NAME] that fix where signals go", true, SetPins},
    {'o', "output", "BASE", "write BASE.PLD, BASE.SI (BASE.GAL, BASE.JED) instead", false, SetOutput},
    {'\0', "fill", "XX", "every address the file leaves out holds the hex byte XX", false, SetFill},
    {'h', "help", nullptr, "this text", false, [](OptionsTyp& o, std::string_view, Value) { o.help = true; }},
    {'\0', "version", nullptr, "the program's name and version", false,
     [](OptionsTyp& o, std::string_view, Value) { o.version = true; }},
};

// The row that `word` names with its value following, as "-o" or
// "--output", or with its value attached, as "--output=BASE" (`attached`
// then set); nullptr for a word that is no option.
const OptionSpec* Lookup(std::string_view word, Value& attached) {
  for (const OptionSpec& spec : kTable) {
    const std::string full = std::string("--") + spec.name;
    if (word == full || (spec.letter != '\0' && word.size() == 2 && word[0] == '-' && word[1] == spec.letter)) {
      return &spec;
    }
    if (spec.value != nullptr && word.size() > full.size() && word.starts_with(full) && word[full.size()] == '=') {
      attached = word.substr(full.size() + 1);
      return &spec;
    }
  }
  return nullptr;
}

}  // namespace

std::span<const OptionSpec> OptionTable() { return kTable; }

OptionsTyp ParseOptions(int argc, char* argv[]) {
  OptionsTyp options;
  int names = 0;
  bool only_names = false;  // after "--"
  std::string needs_g;      // the first option given that wants -g
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    Value value;
    const OptionSpec* spec = only_names ? nullptr : Lookup(word, value);
    if (!only_names && word == "--") {
      only_names = true;
    } else if (spec == nullptr) {
      options.name = argv[i];
      ++names;
    } else {
      if (spec->value != nullptr && !value && i + 1 < argc) value = argv[++i];
      if (spec->with_gal && needs_g.empty()) needs_g = std::string("--") + spec->name;
      const std::string_view spelled = word.starts_with("--") ? word.substr(0, 2 + std::string_view(spec->name).size())
                                                              : word.substr(0, 2);
      spec->set(options, spelled, value);
    }
  }
  if (!needs_g.empty() && !options.device) SetError(options.error, needs_g + " needs -g");
  if (names != 1) {
    options.usage = true;
    options.name = nullptr;
  }
  return options;
}

std::string OptionsHelp() {
  constexpr std::size_t kColumn = 21;  // where every help line starts
  std::string text = "Options, before or after the name:\n\n";
  for (const OptionSpec& spec : kTable) {
    std::string form = spec.letter != '\0' ? std::string("  -") + spec.letter + ", " : std::string(6, ' ');
    form += std::string("--") + spec.name;
    if (spec.value != nullptr) form += std::string(" ") + spec.value;
    form.resize(std::max(kColumn, form.size() + 2), ' ');
    std::string_view help = spec.help;
    if (spec.with_gal) form += "with -g: ";
    while (true) {
      const std::size_t end = help.find('\n');
      text += form + std::string(help.substr(0, end)) + "\n";
      if (end == std::string_view::npos) break;
      help.remove_prefix(end + 1);
      form.assign(kColumn, ' ');
    }
  }
  text += "      --             the words after it are names, even those that begin with -\n";
  return text;
}
