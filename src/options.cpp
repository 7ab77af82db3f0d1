// Reads the command line into OptionsTyp, by the one table of options
// that --help is written from.
#include "options.h"

#include <algorithm>
#include <utility>

#include "platform/platform.h"

namespace {

using Value = std::optional<std::string_view>;

// The first error stands and later calls change nothing, so the message names the earliest fault
// met. Callers may therefore go on after an error and report follow-up faults without hiding the
// cause.
void SetError(std::string& error, std::string line) {
  if (error.empty()) error = std::move(line);
}

// Keeps an option's value. The same option again with the same value (as
// parsed: a device in any case, "FF" and "ff" are one) changes nothing;
// with another value the command line is a wrong form.
template <typename Kept>
void KeepOnce(std::optional<Kept>& kept, const Kept& value, std::string_view option, std::string& error) {
  // The comparison is made on the parsed value: --bits 0-3 and --bits 0,1,2,3 both arrive as 0x0F
  // and agree. On a conflict the first value stays and the error is set.
  if (kept && !(*kept == value)) {
    SetError(error, std::string(option) + " is given twice with different values");
    return;
  }
  kept = value;
}

// ---- The files: -o and --fill ----

void SetOutput(OptionsTyp& options, std::string_view, Value base) {
  // A missing value (-o as the last word) and an empty one (--output=) arrive differently, as
  // nullopt and as an empty view, but are refused alike.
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
  // The length is tested first, since text[0] and text[1] may be read only when both exist.
  // HexDigit gives a negative number for a character that is no digit. "FF" becomes 15 * 16 + 15 =
  // 255.
  if (text.size() != 2 || HexDigit(text[0]) < 0 || HexDigit(text[1]) < 0) return std::nullopt;
  return static_cast<IntTyp>(HexDigit(text[0]) * 16 + HexDigit(text[1]));
}

void SetFill(OptionsTyp& options, std::string_view, Value text) {
  // A missing value and a malformed one both end as nullopt here and so share one message. The
  // test is on the optional, not on the byte, so --fill 00 is kept as a value.
  if (std::optional<IntTyp> byte = text ? FillByte(*text) : std::nullopt) {
    KeepOnce(options.fill, *byte, "--fill", options.error);
  } else {
    SetError(options.error, "--fill needs two hexadecimal digits, such as FF");
  }
}

// "256", "256x4": the addresses, a power of two from 1 to 4096, and the
// width, 4 or 8; or what is wrong with the text.
std::string ShapeOf(std::string_view text, PromShape& shape) {
  // Without an x the position is npos, and substr(0, npos) then takes the whole text as the count.
  const std::size_t x = text.find_first_of("xX");
  const std::string_view count = text.substr(0, x);
  LdxTyp n = 0;
  for (char c : count) {
    // The bound is tested before the multiplication, so n stays small however long the digits run:
    // from at most 4096 it grows to at most 40969, and the next character ends the loop. A
    // character that is no digit sets n just past the limit, so that the one test below refuses
    // both cases.
    if (c < '0' || c > '9' || n > kPromSize) {
      n = kPromSize + 1;
      break;
    }
    n = n * 10 + static_cast<LdxTyp>(c - '0');
  }
  // A power of two has a single bit set, so n & (n - 1) is 0: 256 & 255 is 0, but 384 & 383 is
  // 256. Zero would pass that test too and is refused separately.
  if (count.empty() || n == 0 || n > kPromSize || (n & (n - 1)) != 0) {
    return "--size: \"" + std::string(text) + "\" is not a power of two from 1 to 4096, as 256 or 256x4";
  }
  shape.addresses = n;
  shape.width = 8;
  if (x != std::string_view::npos) {
    const std::string_view width = text.substr(x + 1);
    // Once an x is there a width must follow: "256x" has an empty width and is refused. The
    // shape's fields are set by then, so a caller may use the shape only when the returned text is
    // empty.
    if (width != "4" && width != "8") return "--size: \"" + std::string(text) + "\": the width is 4 or 8, as 256x4";
    shape.width = width == "4" ? 4 : 8;
  }
  return {};
}

void SetSize(OptionsTyp& options, std::string_view, Value value) {
  PromShape shape;
  if (!value) {
    SetError(options.error, "--size needs the PROM's number of addresses, as 256 or 256x4");
  } else if (std::string what = ShapeOf(*value, shape); !what.empty()) {
    SetError(options.error, what);
  } else {
    KeepOnce(options.size, shape, "--size", options.error);
  }
}

// ---- -g and its options ----

void SetGal(OptionsTyp& options, std::string_view spelled, Value value) {
  // Set before the value is looked at, since -g implies the minimal mode whichever device is
  // named.
  options.minimal = true;
  const std::string option(spelled);
  if (!value) {
    SetError(options.error, option + " needs a device: " + gal::PartList() + " or auto");
    return;
  }
  // For auto the first device stands in as a starting value, so that options.device is set
  // whenever -g was accepted; gal_auto tells the two apart.
  const bool automatic = gal::SameButCase(*value, "auto");
  const std::optional<gal::Device> device = automatic ? std::optional(gal::FirstDevice()) : gal::ParseDevice(*value);
  if (!device) {
    SetError(options.error,
             option + ": unknown device \"" + std::string(*value) + "\"; the devices are " + gal::PartList() +
                 " and auto");
  } else if (options.device && (options.gal_auto != automatic || *options.device != *device)) {
    SetError(options.error, "-g, --gal is given twice with different values");
  } else {
    options.device = device;
    options.gal_auto = automatic;
  }
}

// "0-3", "0,1,2,3", "0-2,5": the bits named, or 0 for a bad list.
std::uint8_t BitList(std::string_view list) {
  // 0 can stand for a bad list because each accepted item sets at least one bit. "0-2,5" gives
  // 0x07 from the range and 0x20 from the 5, together 0x27. Bits named twice do no harm, being
  // ORed in.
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
      // Empty items end here too, so "0,", ",0" and an empty list are refused, as is a range that
      // runs downwards, such as "3-0".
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
  // The list is filled item by item, so after a failure it holds the items before the bad one;
  // SetEnables fills a local vector and keeps it only when no text comes back.
  enables.clear();
  while (true) {
    const std::size_t comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    gal::Enable enable;
    enable.active_low = item.starts_with('/');
    // The slash is no part of the name. With it removed, the name check sees the bare name, and
    // "/CE1,ce1" is found to name one enable twice.
    if (enable.active_low) item.remove_prefix(1);
    enable.name = std::string(item);
    if (const char* why = gal::NameFault(enable.name))
      return "--enable: \"" + enable.name + "\" cannot be an enable's name: " + why;
    for (const gal::Enable& other : enables) {
      if (gal::SameButCase(other.name, enable.name)) return "--enable: " + enable.name + " is given twice";
    }
    enables.push_back(enable);
    // Tested after the item is added, so four pass and the fifth is refused, before any sixth is
    // read.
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
    // The vectors are compared element by element, so the same enables given again in another
    // order count as a different value.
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

// "FILE" or "A,B": one JEDEC File, or the two of a split.
void SetVerify(OptionsTyp& options, std::string_view, Value value) {
  if (!value || value->empty()) {
    SetError(options.error, "--verify needs the name of a JEDEC File");
    return;
  }
  // A comma separates two files here, so a name that itself holds a comma cannot be given to
  // --verify.
  const std::size_t comma = value->find(',');
  if (comma == std::string_view::npos) {
    KeepOnce(options.verify, std::string(*value), "--verify", options.error);
    return;
  }
  const std::string_view first = value->substr(0, comma), second = value->substr(comma + 1);
  // "A,", ",B" and "A,B,C" are refused before either name is kept.
  if (first.empty() || second.empty() || second.find(',') != std::string_view::npos) {
    SetError(options.error, "--verify: \"" + std::string(*value) + "\" is not one JEDEC File or two as A.JED,B.JED");
    return;
  }
  KeepOnce(options.verify, std::string(first), "--verify", options.error);
  KeepOnce(options.verify_pair, std::string(second), "--verify", options.error);
}

// ---- The table ----

constexpr OptionRow kTable[] = {
    {'m', "minimal", nullptr,
     "fewest product terms found, proven minimal where\n"
     "possible; under a second a PROM as measured; the\n"
     "report's >= N is a bound",
     false, [](OptionsTyp& o, std::string_view, Value) { o.minimal = true; }},
    {'b', "binary", nullptr, "NAME is a raw PROM dump read as named, byte i at address i", false,
     [](OptionsTyp& o, std::string_view, Value) { o.binary = true; }},
    {'g', "gal", "DEVICE",
     "as -m, plus NAME.GAL and NAME.JED for 16V8, 20V8 or 22V10;\n"
     "auto: the first of the three that the PROM fits",
     false, SetGal},
    {'\0', "svg", nullptr, "NAME.svg too, a drawing of the GAL's pins", false,
     [](OptionsTyp& o, std::string_view, Value) { o.svg = true; }, true},
    {'\0', "verify", "FILE",
     "check the fuse map in FILE against the PROM, as -g\n"
     "would place it, writing nothing; A.JED,B.JED: the two\n"
     "of --split together",
     false, SetVerify},
    {'\0', "one-pass", nullptr,
     "every output in one pass through the array,\n"
     "none summed in part in spare cells",
     false, [](OptionsTyp& o, std::string_view, Value) { o.one_pass = true; }, true},
    {'\0', "bits", "LIST", "the data bits that go into the\nGAL, as 0-3 or 0,2,4-7", true, SetBits},
    {'\0', "enable", "LIST",
     "up to four enable inputs, as\n"
     "/CE1,/CE2 (/: active low); the outputs float while\n"
     "any is not active",
     true, SetEnables},
    {'\0', "pins", "FILE", "lines of SIGNAL PIN [NAME] that\nfix where signals go", true, SetPins},
    {'\0', "split", nullptr,
     "a PROM one device cannot hold\n"
     "goes into two, NAME-A and NAME-B, by data bits or by an\n"
     "address line; --verify A.JED,B.JED checks the pair",
     true, [](OptionsTyp& o, std::string_view, Value) { o.split = true; }},
    {'\0', "size", "N",
     "the PROM has N addresses, a power of two from 1 to 4096,\n"
     "whatever the file reaches; NxW, W 4 or 8, gives its width\n"
     "too: with -g or --verify, x4 stands for --bits 0-3",
     false, SetSize},
    {'o', "output", "BASE", "write BASE.PLD, BASE.SI (BASE.GAL, BASE.JED,\n"
     "BASE.svg) instead; a BASE ending in / is a folder, the\n"
     "files named from the PROM File", false, SetOutput},
    {'\0', "fill", "XX", "every address the file leaves out holds the hex byte XX", false, SetFill},
    {'h', "help", nullptr, "this text", false, [](OptionsTyp& o, std::string_view, Value) { o.help = true; }},
    {'\0', "version", nullptr, "the program's name and version", false,
     [](OptionsTyp& o, std::string_view, Value) { o.version = true; }},
};

const OptionRow* ByLetter(char letter) {
  for (const OptionRow& row : kTable) {
    // '\0' marks a row without a short form, so such a row is passed over whatever letter is asked
    // for.
    if (row.letter != '\0' && row.letter == letter) return &row;
  }
  return nullptr;
}

const OptionRow* ByName(std::string_view name) {
  for (const OptionRow& row : kTable) {
    // The whole name must match: "min" does not find "minimal". The empty name, as from "--=x",
    // finds no row.
    if (name == row.name) return &row;
  }
  return nullptr;
}

// The words of the command line, read as getopt_long reads them (options
// and names in any order) but the same on every platform: "-mb" is "-m -b",
// a short option's value is the rest of its word or else the next word
// ("-oBASE", "-o BASE"), a long option's value follows "=" or is the next
// word; a long option must be spelled whole.
class Reader {
 public:
  // argv is kept by pointer, and the name in the result points into it, so argv must outlive the
  // OptionsTyp that Read returns.
  Reader(int argc, char* argv[]) : argc_(argc), argv_(argv) {}

  // Goes through the words once, handing each option to LongOption or ShortOptions, and checks the
  // rules that tie options together only after the last word. A Reader serves for one call, as its
  // results gather in its fields.
  OptionsTyp Read() {
    int names = 0;
    bool only_names = false;  // after "--"
    // The index is a field because NextWord moves it on when an option takes the following word as
    // its value; the loop then does not see that word again.
    for (i_ = 1; i_ < argc_; ++i_) {
      const std::string_view word = argv_[i_];
      // The order of the tests matters: after "--" even a second "--" is a name, and a lone "-"
      // must be caught before it reaches ShortOptions. An empty word is a name too.
      if (only_names || word == "-" || !word.starts_with('-')) {
        options_.name = argv_[i_];
        ++names;
      } else if (word == "--") {
        only_names = true;
      } else if (word.starts_with("--")) {
        LongOption(word);
      } else {
        ShortOptions(word);
      }
    }
    // This has to wait for the end of the loop, since "--bits 0-3 -g 16V8" is as good as the other
    // order. If -g was given with a bad device, its own error is already set and stays.
    if (!needs_g_.empty() && !options_.device && !options_.verify) {
      SetError(options_.error, needs_g_ + " needs -g or --verify");
    }
    if (!needs_only_g_.empty() && !options_.device) SetError(options_.error, needs_only_g_ + " needs -g");
    // Also left to the end: --size may come before or after --bits, -g and --verify, and the
    // default set here depends on all of them.
    if (options_.size && options_.size->width == 4) NarrowToFourBits();
    // With several names the last one would still be in options_.name, so it is cleared. A command
    // line with only --help has no name and gets usage set as well as help.
    if (names != 1) {
      options_.usage = true;
      options_.name = nullptr;
    }
    return options_;
  }

 private:
  // A PROM 4 bits wide: its GAL (made or checked) takes D0 to D3 unless --bits says
  // otherwise, and --bits cannot name a bit it lacks.
  void NarrowToFourBits() {
    if (!options_.bits) {
      // Without -g or --verify the bits stay unset. The default is written directly, not through
      // Apply, so it does not count as a --bits that the user gave.
      if (options_.device || options_.verify) options_.bits = 0x0F;
      return;
    }
    // The lowest bit that is lacking is the one reported: --bits 0-5 is 0x3F, and the message
    // names data bit 4.
    for (unsigned bit = 4; bit < 8; ++bit) {
      if ((*options_.bits >> bit & 1u) == 0) continue;
      SetError(options_.error, "--bits: the PROM is " + std::to_string(options_.size->addresses) +
                                   "x4 (--size) and has no data bit " + std::to_string(bit));
      return;
    }
  }

  // The value that follows as the next word, if there is one.
  Value NextWord() {
    // The next word is taken whatever it looks like: in "-o -m" the base name is "-m", and no -m
    // is applied. At the end of the line nullopt tells the setter to report the missing value.
    if (i_ + 1 >= argc_) return std::nullopt;
    return std::string_view(argv_[++i_]);
  }

  void Apply(const OptionRow& row, const std::string& spelled, Value value) {
    // Only the first such option is remembered, for the message in Read. It is noted under its
    // long name before the setter runs, so the rule holds even where the value turns out bad.
    if (row.with_gal && needs_g_.empty()) needs_g_ = std::string("--") + row.name;
    if (row.gal_only && needs_only_g_.empty()) needs_only_g_ = std::string("--") + row.name;
    row.set(options_, spelled, value);
  }

  void LongOption(std::string_view word) {
    const std::size_t equals = word.find('=');
    // substr takes a length, so the two dashes are subtracted: in "--output=BASE" the = is at 8
    // and the name has 6 characters. Without an =, npos is passed on and means the rest of the
    // word.
    const std::string_view name = word.substr(2, equals == std::string_view::npos ? equals : equals - 2);
    const OptionRow* row = ByName(name);
    if (row == nullptr) {
      // The part from the = on is left out of the message, unless the name is empty, as in "--=x";
      // then the whole word is shown.
      SetError(options_.error, "unknown option " + std::string(name.empty() ? word : word.substr(0, equals)));
      return;
    }
    const std::string spelled = std::string("--") + row->name;
    if (row->value == nullptr) {
      // An = with nothing after it is refused too. The option is applied all the same, but the
      // error stays set.
      if (equals != std::string_view::npos) SetError(options_.error, spelled + " takes no value");
      Apply(*row, spelled, std::nullopt);
    } else {
      // "--output=" gives an empty value and does not reach for the next word, which is why
      // setters test for an empty value as well as a missing one.
      Apply(*row, spelled, equals != std::string_view::npos ? Value(word.substr(equals + 1)) : NextWord());
    }
  }

  // Goes letter by letter until one takes a value: in "-mg16V8", m is applied and g takes "16V8".
  // An = gets no special treatment here, so "-o=BASE" gives the value "=BASE".
  void ShortOptions(std::string_view word) {
    for (std::size_t j = 1; j < word.size(); ++j) {
      const OptionRow* row = ByLetter(word[j]);
      const std::string spelled = std::string("-") + word[j];
      if (row == nullptr) {
        SetError(options_.error, "unknown option " + spelled + (word.size() > 2 ? " in " + std::string(word) : ""));
        return;
      }
      if (row->value == nullptr) {
        Apply(*row, spelled, std::nullopt);
      } else {
        Apply(*row, spelled, j + 1 < word.size() ? Value(word.substr(j + 1)) : NextWord());
        // The remaining letters were the value, or there were none left; going on would read the
        // value's characters as options.
        return;
      }
    }
  }

  int argc_;
  char** argv_;
  int i_ = 0;
  OptionsTyp options_;
  std::string needs_g_;  // the first option given that wants -g or --verify
  std::string needs_only_g_;  // the first given that wants -g itself
};

}  // namespace

// The table is static, so the span stays valid for the whole run of the program.
std::span<const OptionRow> OptionTable() { return kTable; }

OptionsTyp ParseOptions(int argc, char* argv[]) { return Reader(argc, argv).Read(); }

std::string OptionsHelp() {
  constexpr std::size_t kColumn = 21;  // where every help line starts
  std::string text = "Options, before or after the name:\n\n";
  for (const OptionRow& row : kTable) {
    // Both branches are six characters wide, so the long names line up whether or not a row has a
    // letter.
    std::string form = row.letter != '\0' ? std::string("  -") + row.letter + ", " : std::string(6, ' ');
    form += std::string("--") + row.name;
    if (row.value != nullptr) form += std::string(" ") + row.value;
    // At least two blanks part the form from its help. "  -o, --output BASE" has 19 characters and
    // just reaches column 21; a longer form would push its first help line to the right, while the
    // lines after it keep to the column.
    form.resize(std::max(kColumn, form.size() + 2), ' ');
    std::string_view help = row.help;
    if (row.with_gal) form += "with -g or --verify: ";
    if (row.gal_only) form += "with -g: ";
    // Each line break in the help text starts a new output line. The form serves as the prefix of
    // the first line and is then replaced by blanks up to the column.
    while (true) {
      const std::size_t end = help.find('\n');
      text += form + std::string(help.substr(0, end)) + "\n";
      if (end == std::string_view::npos) break;
      help.remove_prefix(end + 1);
      form.assign(kColumn, ' ');
    }
  }
  text +=
      "      --             the words after it are names, even those that begin with -\n"
      "\n"
      "Options without a value combine (-mb is -m -b). A short option's value is\n"
      "the rest of its word or the next word (-oBASE, -o BASE, -gauto); a long\n"
      "option's value follows = or is the next word (--output=BASE, --output BASE).\n"
      "A word that begins with - and is no option is refused (a lone - is a name):\n"
      "a PROM File whose name begins with - is named after --.\n";
  return text;
}
