// Where the signals go: the pin file's lines checked and honoured, the
// default pinout, the moved one, and the mode of the 16V8 and 20V8; the
// rules are in gal.h.
#include <algorithm>
#include <cctype>

#include "facts.h"
#include "gal.h"

namespace gal {

namespace {

using facts::Facts;

// Signals by number: A0..A11, then D0..D7, then the enables.
constexpr unsigned kData = 12;
constexpr unsigned kEnable = 20;
constexpr unsigned kSignals = 24;
constexpr unsigned kNoPin = 0;

// The 22V10's cells by term rows, most first, ties by lower pin.
constexpr std::array<unsigned, 10> k22V10CellsBySize{18, 19, 17, 20, 16, 21, 15, 22, 14, 23};

bool IsInput(unsigned signal) { return signal < kData || signal >= kEnable; }

// "A7" -> 7 for a prefix of 'A' and 0..limit-1, written without a
// leading zero.
std::optional<unsigned> Indexed(std::string_view word, char prefix, unsigned limit) {
  if (word.size() < 2 || word.size() > 3 || std::toupper(static_cast<unsigned char>(word[0])) != prefix)
    return std::nullopt;
  if (word.size() == 3 && word[1] == '0') return std::nullopt;
  unsigned value = 0;
  for (char c : word.substr(1)) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value < limit ? std::optional<unsigned>(value) : std::nullopt;
}

struct Wanted {
  unsigned signal;
  unsigned pin;
};

struct Fault {
  unsigned line;
  std::string why;
  bool needs_complex = false;  // an input on a pin that only complex mode reads
};

struct Context {
  const Design& design;
  const Facts& f;
  std::array<unsigned, 8> rows{};
  std::uint16_t used = 0;
  std::array<std::string, kSignals> names;  // after the pin file's renames
  std::vector<Wanted> wanted;               // the pin file's assignments

  explicit Context(const Design& d) : design(d), f(facts::Of(d.device)) {
    for (unsigned b = 0; b < 8; ++b) {
      if ((d.bits >> b & 1u) == 0) continue;
      const facts::Written w = facts::Normalise(d.outputs[b], d.lines);
      rows[b] = facts::RowsOf(w);
      for (const cover::Cube& t : w.terms) used = static_cast<std::uint16_t>(used | t.care);
    }
  }

  std::string DefaultName(unsigned s) const {
    if (s < kData) return SignalName('A', s);
    if (s < kEnable) return SignalName('D', s - kData);
    return design.enables[s - kEnable].name;
  }

  bool Exists(unsigned s) const {
    if (s < kData) return s < design.lines;
    if (s < kEnable) return (design.bits >> (s - kData) & 1u) != 0;
    return s - kEnable < design.enables.size();
  }

  void ResetNames() {
    for (unsigned s = 0; s < kSignals; ++s) names[s] = s >= kEnable && !Exists(s) ? "" : DefaultName(s);
  }
};

std::optional<unsigned> SignalOf(const Design& d, std::string_view word) {
  if (auto k = Indexed(word, 'A', 12)) return *k;
  if (auto b = Indexed(word, 'D', 8)) return kData + *b;
  for (unsigned e = 0; e < d.enables.size(); ++e)
    if (SameButCase(word, d.enables[e].name)) return kEnable + e;
  return std::nullopt;
}

std::optional<unsigned> PinNumber(std::string_view word, unsigned pins) {
  if (word.empty() || word.size() > 2 || word[0] == '0') return std::nullopt;
  unsigned value = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value <= pins ? std::optional<unsigned>(value) : std::nullopt;
}

// Every line of the pin file in `mode`: the first that cannot be
// honoured, or none, with c.wanted and c.names filled.
std::optional<Fault> CheckFile(Context& c, Mode mode) {
  const Design& d = c.design;
  const Facts& f = c.f;
  c.wanted.clear();
  c.ResetNames();
  std::array<unsigned, kSignals> signal_line{};
  std::array<unsigned, 25> pin_line{};
  for (const PinLine& l : d.pin_file) {
    auto fault = [&](std::string why) { return Fault{l.line, std::move(why)}; };
    if (l.words.size() < 2 || l.words.size() > 3) return fault("a line is SIGNAL PIN, or SIGNAL PIN NAME");
    const std::string& word = l.words[0];
    const std::optional<unsigned> s = SignalOf(d, word);
    if (!s) return fault(word + " is no signal: A0 to A11, D0 to D7 or an enable's name");
    const std::string signal = c.DefaultName(*s);
    if (*s < kData && !c.Exists(*s)) {
      return fault(signal + " is no address line of the PROM, " +
                   (d.lines == 0 ? std::string("which has none")
                                 : "whose lines are A0 to A" + std::to_string(d.lines - 1)));
    }
    if (!c.Exists(*s)) return fault(signal + " is left out by --bits");
    const std::optional<unsigned> pin = PinNumber(l.words[1], f.pins);
    if (!pin) return fault(std::string("the ") + DeviceName(d.device) + " has no pin " + l.words[1]);
    const std::string at = "pin " + std::to_string(*pin);
    if (*pin == f.gnd) return fault(at + " is GND");
    if (*pin == f.vcc) return fault(at + " is VCC");
    if (signal_line[*s] != 0)
      return fault(signal + " is given on line " + std::to_string(signal_line[*s]) + " already");
    if (pin_line[*pin] != 0)
      return fault(at + " is given on line " + std::to_string(pin_line[*pin]) + " already");
    signal_line[*s] = l.line;
    pin_line[*pin] = l.line;
    if (l.words.size() == 3 && l.words[2] != signal) {
      const std::string& name = l.words[2];
      if (const char* why = NameFault(name)) return fault(name + " cannot be a name: " + why);
      for (unsigned t = 0; t < kSignals; ++t) {
        if (t != *s && !c.names[t].empty() && SameButCase(c.names[t], name))
          return fault(name + " is the name of " + c.DefaultName(t) + " already");
      }
      c.names[*s] = name;
    }
    const facts::Cell* cell = facts::CellAt(f, *pin);
    if (!IsInput(*s) && cell == nullptr) return fault(at + " is an input pin, and " + signal + " an output");
    if (IsInput(*s) && cell != nullptr) {
      if (*s < kData && (c.used >> *s & 1u) == 0)
        return fault(signal + " is read by no cover: only a dedicated input pin can take it");
      if (facts::Column(f, mode, *pin) == facts::kNoColumn) {
        Fault x =
            fault(at + " cannot be an input in " + (mode == Mode::kSimple ? "simple" : "complex") + " mode");
        x.needs_complex = mode == Mode::kSimple && facts::Column(f, Mode::kComplex, *pin) != facts::kNoColumn;
        return x;
      }
    }
    c.wanted.push_back({*s, *pin});
  }
  return std::nullopt;
}

Placement Base(const Context& c, Mode mode) {
  Placement p;
  p.rows = c.rows;
  p.used_lines = c.used;
  p.mode = mode;
  for (unsigned k = 0; k < 12; ++k) p.address_name[k] = c.names[k];
  for (unsigned b = 0; b < 8; ++b) p.data_name[b] = c.names[kData + b];
  for (unsigned e = 0; e < 4; ++e) p.enable_name[e] = c.names[kEnable + e];
  return p;
}

// One placement in `mode`, the outputs on their default pins or moved.
Placement Attempt(const Context& c, Mode mode, bool moved) {
  const Design& d = c.design;
  const Facts& f = c.f;
  Placement p = Base(c, mode);
  p.default_pinout = !moved;
  std::array<int, 25> holder{};
  holder.fill(-1);
  std::array<bool, 25> reserved{};
  std::array<unsigned, kSignals> pin{};
  auto put = [&](unsigned s, unsigned at) {
    holder[at] = static_cast<int>(s);
    pin[s] = at;
    if (s < kData) {
      p.address_pin[s] = at;
    } else if (s < kEnable) {
      p.data_pin[s - kData] = at;
    } else {
      p.enable_pin[s - kEnable] = at;
    }
  };
  for (const Wanted& w : c.wanted) put(w.signal, w.pin);

  // Lines keep their own pins; an unused one keeps its pin empty.
  std::vector<unsigned> pending;
  for (unsigned k = 0; k < d.lines; ++k) {
    if (pin[k] != kNoPin) continue;
    const bool used = (c.used >> k & 1u) != 0;
    if (k < f.line_pins && holder[f.line_pin[k]] < 0) {
      if (used) {
        put(k, f.line_pin[k]);
      } else {
        reserved[f.line_pin[k]] = true;
      }
    } else if (used) {
      pending.push_back(k);
    }
  }

  std::vector<unsigned> outputs;
  for (unsigned b = 0; b < 8; ++b)
    if ((d.bits >> b & 1u) != 0 && pin[kData + b] == kNoPin) outputs.push_back(b);
  auto fail = [&](std::string why) {
    p.why = std::move(why);
    return p;
  };
  if (!moved) {
    for (unsigned b : outputs) {
      const unsigned own = f.data_pin[b];
      if (holder[own] >= 0)
        return fail(SignalName('D', b) + "'s own pin " + std::to_string(own) + " carries " +
                    c.DefaultName(static_cast<unsigned>(holder[own])));
      put(kData + b, own);
    }
  } else {
    std::vector<unsigned> cells;
    if (d.device == Device::G22V10) {
      std::stable_sort(outputs.begin(), outputs.end(),
                       [&](unsigned a, unsigned b) { return c.rows[a] > c.rows[b]; });
      for (unsigned at : k22V10CellsBySize)
        if (holder[at] < 0) cells.push_back(at);
    } else {
      // Output-only pins first, so that the pins with feedback stay free
      // for inputs.
      for (int pass = 0; pass < 2; ++pass)
        for (unsigned at = 1; at <= f.pins; ++at)
          if (facts::CellAt(f, at) != nullptr && holder[at] < 0 &&
              (facts::Column(f, mode, at) == facts::kNoColumn) == (pass == 0))
            cells.push_back(at);
    }
    for (std::size_t i = 0; i < outputs.size(); ++i) {
      if (i >= cells.size()) return fail("no cell is left for D" + std::to_string(outputs[i]));
      put(kData + outputs[i], cells[i]);
    }
  }

  for (unsigned e = 0; e < d.enables.size(); ++e)
    if (pin[kEnable + e] == kNoPin) pending.push_back(kEnable + e);
  for (unsigned s : pending) {
    unsigned found = kNoPin;
    for (unsigned i = 0; i < f.dedicated_count && found == kNoPin; ++i) {
      const unsigned at = f.dedicated[i];
      if (holder[at] < 0 && !reserved[at]) found = at;
    }
    for (unsigned at = 1; at <= f.pins && found == kNoPin; ++at) {
      if (facts::CellAt(f, at) != nullptr && holder[at] < 0 && facts::Column(f, mode, at) != facts::kNoColumn)
        found = at;
    }
    if (found != kNoPin) {
      put(s, found);
    } else if (p.why.empty()) {
      p.why = "no pin is left for " + c.names[s];
    }
  }
  p.lines_fit = p.why.empty();

  for (unsigned b = 0; b < 8; ++b) {
    if (p.data_pin[b] == kNoPin) continue;
    p.capacity[b] = facts::TermCapacity(f, mode, *facts::CellAt(f, p.data_pin[b]));
    if (p.rows[b] > p.capacity[b] && p.why.empty())
      p.why = SignalName('D', b) + " takes " + std::to_string(p.rows[b]) + " terms, its cell holds " +
              std::to_string(p.capacity[b]);
  }
  p.fits = p.why.empty();
  return p;
}

}  // namespace

const char* NameFault(std::string_view name) {
  if (name.empty() || name.size() > 8) return "1 to 8 letters and digits";
  if (std::isalpha(static_cast<unsigned char>(name[0])) == 0) return "it must begin with a letter";
  for (char ch : name)
    if (std::isalnum(static_cast<unsigned char>(ch)) == 0) return "letters and digits only";
  const std::string upper = Upper(name);
  for (const char* reserved : {"NC", "GND", "VCC", "AR", "SP"})
    if (upper == reserved) return "a reserved word of the source";
  if (Indexed(upper, 'A', 12) || Indexed(upper, 'D', 8)) return "the name of an address line or data bit";
  return nullptr;
}

Placement Place(const Design& design) {
  if (design.lines > 12) {
    Placement p;
    p.why = std::to_string(design.lines) + " address lines, more than any PROM has";
    return p;
  }
  Context c(design);
  std::vector<Mode> modes;
  if (design.device == Device::G22V10) {
    modes = {Mode::kSimple};
  } else if (!design.enables.empty()) {
    modes = {Mode::kComplex};
  } else {
    const std::optional<Fault> simple = CheckFile(c, Mode::kSimple);
    const bool complex_ok = !CheckFile(c, Mode::kComplex);
    if (!simple) {
      modes = {Mode::kSimple};
      if (complex_ok) modes.push_back(Mode::kComplex);
    } else if (simple->needs_complex) {
      modes = {Mode::kComplex};
    } else {
      modes = {Mode::kSimple};
    }
  }
  if (std::optional<Fault> fault = CheckFile(c, modes[0])) {
    Placement p = Base(c, modes[0]);
    p.pin_file_fault = true;
    p.fault_line = fault->line;
    p.why = fault->why;
    return p;
  }

  std::optional<Placement> first;
  for (bool moved : {false, true}) {
    for (Mode mode : modes) {
      CheckFile(c, mode);
      Placement p = Attempt(c, mode, moved);
      if (p.fits) return p;
      if (!first) first = std::move(p);
    }
  }
  return *first;
}

std::vector<PinLine> ParsePinFile(std::string_view text) {
  std::vector<PinLine> lines;
  // Editors on some systems begin a UTF-8 file with a byte-order mark.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  unsigned number = 0;
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    ++number;
    line = line.substr(0, line.find('#'));
    PinLine parsed{number, {}};
    std::string word;
    for (char ch : line) {
      if (ch == ' ' || ch == '\t' || ch == '\r') {
        if (!word.empty()) parsed.words.push_back(std::move(word));
        word.clear();
      } else {
        word += ch;
      }
    }
    if (!word.empty()) parsed.words.push_back(std::move(word));
    // A pin number may come with leading zeros, as "012" from a table.
    if (parsed.words.size() >= 2) {
      std::string& pin = parsed.words[1];
      if (std::all_of(pin.begin(), pin.end(), [](char d) { return d >= '0' && d <= '9'; })) {
        const std::size_t first = std::min(pin.find_first_not_of('0'), pin.size() - 1);
        pin.erase(0, first);
      }
    }
    if (!parsed.words.empty()) lines.push_back(std::move(parsed));
    start = end + 1;
  }
  return lines;
}

}  // namespace gal
