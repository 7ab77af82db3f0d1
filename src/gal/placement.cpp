// Where the signals go: the pin file's lines checked and honoured, the
// default pinout, the moved one, and the mode of the 16V8 and 20V8; the
// rules are in gal.h.
#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>

#include "account.h"
#include "expanders.h"
#include "facts.h"
#include "gal.h"

namespace gal {

namespace {

// Signals by number: A0..A11, then D0..D7, then the enables.
constexpr unsigned kData = 12;
// Data bits take 12 to 19 and the enables 20 to 23, so there is room for four enables. D3, for
// example, is signal 15 and the second enable is 21.
constexpr unsigned kEnable = 20;
constexpr unsigned kSignals = 24;
// Pins count from 1, which leaves 0 free to mean unplaced; zero-initialised pin arrays rely on
// this.
constexpr unsigned kNoPin = 0;

bool IsInput(unsigned signal) { return signal < kData || signal >= kEnable; }

// "A7" -> 7 for a prefix of 'A' and 0..limit-1, written without a
// leading zero.
std::optional<unsigned> Indexed(std::string_view word, char prefix, unsigned limit) {
  // With one or two digits after the prefix the value stays below 100, so the sum below cannot
  // overflow. A lower-case word matches too, provided that the caller passes a capital prefix.
  if (word.size() < 2 || word.size() > 3 || std::toupper(static_cast<unsigned char>(word[0])) != prefix)
    return std::nullopt;
  if (word.size() == 3 && word[1] == '0') return std::nullopt;
  unsigned value = 0;
  for (char c : word.substr(1)) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  // With a limit of 12, "A11" gives 11 and "A12" gives nothing.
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
  const DeviceFacts& f;
  std::array<Written, 8> written{};
  std::array<unsigned, 8> rows{};
  std::uint16_t used = 0;
  std::array<std::string, kSignals> names;  // after the pin file's renames
  std::vector<Wanted> wanted;               // the pin file's assignments

  explicit Context(const Design& d) : design(d), f(FactsOf(d.device)) {
    for (unsigned b = 0; b < 8; ++b) {
      if ((d.bits >> b & 1u) == 0) continue;
      written[b] = facts::Normalise(d.outputs[b], d.lines);
      rows[b] = facts::RowsOf(written[b]);
      for (const cover::Cube& t : written[b].terms) used = static_cast<std::uint16_t>(used | t.care);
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

  // An enable that does not exist gets an empty name, because DefaultName would index past the end
  // of the enables. CheckFile skips empty names when it looks for duplicates.
  void ResetNames() {
    for (unsigned s = 0; s < kSignals; ++s) names[s] = s >= kEnable && !Exists(s) ? "" : DefaultName(s);
  }
};

std::optional<unsigned> SignalOf(const Design& d, std::string_view word) {
  if (auto k = Indexed(word, 'A', 12)) {
    for (unsigned e = 0; e < d.enables.size(); ++e)
      if (d.enables[e].line == static_cast<int>(*k)) return kEnable + e;
    return *k;
  }
  if (auto b = Indexed(word, 'D', 8)) return kData + *b;
  for (unsigned e = 0; e < d.enables.size(); ++e)
    if (SameButCase(word, d.enables[e].name)) return kEnable + e;
  return std::nullopt;
}

std::optional<unsigned> PinNumber(std::string_view word, unsigned pins) {
  // Refusing a leading zero also refuses pin 0, so kNoPin never comes out of a file. The bound by
  // the device's pins keeps the result inside the arrays indexed by pin.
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
  const DeviceFacts& f = c.f;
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
        if (t == *s || c.names[t].empty() || !SameButCase(c.names[t], name)) continue;
        // An enable that keeps its own name would read "CE is the name of CE".
        const bool own = t >= kEnable && c.names[t] == c.DefaultName(t);
        return fault(name + " is the name of " + (own ? "the enable " : "") + c.DefaultName(t) + " already");
      }
      c.names[*s] = name;
    }
    const CellFacts* cell = facts::CellAt(f, *pin);
    if (!IsInput(*s) && cell == nullptr) return fault(at + " is an input pin, and " + signal + " an output");
    if (IsInput(*s) && cell != nullptr) {
      if (*s < kData && (c.used >> *s & 1u) == 0)
        return fault(signal + " is read by no cover: only a dedicated input pin can take it");
      if (facts::Column(f, mode, *pin) == kNoColumn) {
        Fault x =
            fault(at + " cannot be an input in " + (mode == Mode::kSimple ? "simple" : "complex") + " mode");
        x.needs_complex = mode == Mode::kSimple && facts::Column(f, Mode::kComplex, *pin) != kNoColumn;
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
  p.written = c.written;
  p.used_lines = c.used;
  p.mode = mode;
  for (unsigned k = 0; k < 12; ++k) p.address_name[k] = c.names[k];
  for (unsigned b = 0; b < 8; ++b) p.data_name[b] = c.names[kData + b];
  for (unsigned e = 0; e < 4; ++e) p.enable_name[e] = c.names[kEnable + e];
  return p;
}

// The pins of one attempt as they are taken, and the placement they make.
struct Board {
  Placement p;
  std::array<int, 25> holder;       // the signal on each pin, -1: none
  std::array<bool, 25> reserved{};  // the own pin of a line no cover reads, kept empty
  std::array<unsigned, kSignals> pin{};

  explicit Board(Placement base) : p(std::move(base)) { holder.fill(-1); }

  bool Free(unsigned at) const { return holder[at] < 0; }

  void Put(unsigned s, unsigned at) {
    holder[at] = static_cast<int>(s);
    pin[s] = at;
    if (s < kData) {
      p.address_pin[s] = at;
    } else if (s < kEnable) {
      p.data_pin[s - kData] = at;
    } else {
      p.enable_pin[s - kEnable] = at;
    }
  }
};

// Lines keep their own pins; an unused one keeps its pin empty. The
// used lines left without a pin, for PlaceInputs.
std::vector<unsigned> PlaceLines(const Context& c, Board& board) {
  const DeviceFacts& f = c.f;
  std::vector<unsigned> pending;
  for (unsigned k = 0; k < c.design.lines; ++k) {
    if (board.pin[k] != kNoPin) continue;
    const bool used = (c.used >> k & 1u) != 0;
    if (k < f.line_pins && board.Free(f.line_pin[k])) {
      if (used) {
        board.Put(k, f.line_pin[k]);
      } else {
        board.reserved[f.line_pin[k]] = true;
      }
    } else if (used) {
      pending.push_back(k);
    }
  }
  return pending;
}

// Why a design does not fit, one offender more.
void Offend(Placement& p, std::string why) {
  if (p.why.empty()) {
    p.why = why;
  } else {
    p.why += "; " + why;
  }
}

// The placed data bits the pin file leaves, each on its own pin; each
// whose pin another signal holds is named, and the others still placed.
void PutOutputsOnOwnPins(const Context& c, Board& board, const std::vector<unsigned>& outputs) {
  for (unsigned b : outputs) {
    const unsigned own = c.f.data_pin[b];
    if (board.Free(own)) {
      board.Put(kData + b, own);
      continue;
    }
    const std::string holder = c.names[static_cast<unsigned>(board.holder[own])];
    board.p.no_cell[b] = "pin " + std::to_string(own) + " carries " + holder;
    Offend(board.p, SignalName('D', b) + "'s own pin " + std::to_string(own) + " carries " +
                        c.DefaultName(static_cast<unsigned>(board.holder[own])));
  }
}

// The same bits moved: the largest cells first, and among cells alike
// the output-only ones, so that the pins with feedback stay free for
// inputs; then the lower pin. Where cells differ, the largest covers go
// first.
void MoveOutputs(const Context& c, Board& board, Mode mode, std::vector<unsigned> outputs) {
  const DeviceFacts& f = c.f;
  std::vector<unsigned> cells;
  for (unsigned at = 1; at <= f.pins; ++at)
    if (facts::CellAt(f, at) != nullptr && board.Free(at)) cells.push_back(at);
  auto rank = [&](unsigned at) {
    return std::pair(facts::TermCapacity(f, mode, *facts::CellAt(f, at)),
                     facts::Column(f, mode, at) == kNoColumn);
  };
  std::stable_sort(cells.begin(), cells.end(), [&](unsigned a, unsigned b) { return rank(a) > rank(b); });
  if (!facts::CellsAlike(f))
    std::stable_sort(outputs.begin(), outputs.end(),
                     [&](unsigned a, unsigned b) { return c.rows[a] > c.rows[b]; });
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    if (i < cells.size()) {
      board.Put(kData + outputs[i], cells[i]);
      continue;
    }
    board.p.no_cell[outputs[i]] = "no cell left";
    Offend(board.p, "no cell is left for D" + std::to_string(outputs[i]));
  }
}

// The inputs without a pin, in order: the free dedicated input pins
// first, then, where `lend`, the own pins of lines no cover reads, then
// the free cell pins that feed back in `mode`, lowest first (where
// `smallest`, the smallest cells first, which leaves the large ones to
// the outputs).
void PlaceInputs(const Context& c, Board& board, Mode mode, const std::vector<unsigned>& pending, bool lend,
                 bool smallest = false) {
  const DeviceFacts& f = c.f;
  std::vector<unsigned> cells;
  for (unsigned at = 1; at <= f.pins; ++at)
    if (facts::CellAt(f, at) != nullptr && facts::Column(f, mode, at) != kNoColumn) cells.push_back(at);
  if (smallest)
    std::stable_sort(cells.begin(), cells.end(), [&](unsigned a, unsigned b) {
      return facts::TermCapacity(f, mode, *facts::CellAt(f, a)) <
             facts::TermCapacity(f, mode, *facts::CellAt(f, b));
    });
  for (unsigned s : pending) {
    unsigned found = kNoPin;
    for (bool reserved : {false, true}) {
      for (unsigned i = 0; i < f.dedicated_count && found == kNoPin && (lend || !reserved); ++i) {
        const unsigned at = f.dedicated[i];
        if (board.Free(at) && board.reserved[at] == reserved) found = at;
      }
    }
    if (found != kNoPin && board.reserved[found]) {
      for (unsigned k = 0; k < f.line_pins; ++k)
        if (f.line_pin[k] == found) board.p.lent.push_back({k, found, c.names[s]});
    }
    for (unsigned at : cells)
      if (found == kNoPin && board.Free(at)) found = at;
    if (found != kNoPin) {
      board.Put(s, found);
    } else {
      Offend(board.p, "no pin is left for " + c.names[s]);
    }
  }
}

// Each placed cover against the terms its cell holds.
void CheckCells(const Context& c, Placement& p) {
  for (unsigned b = 0; b < 8; ++b) {
    if (p.data_pin[b] == kNoPin) continue;
    p.capacity[b] = facts::TermCapacity(c.f, p.mode, *facts::CellAt(c.f, p.data_pin[b]));
    if (p.rows[b] > p.capacity[b])
      Offend(p, SignalName('D', b) + " takes " + std::to_string(p.rows[b]) + " terms, its cell holds " +
                    std::to_string(p.capacity[b]));
  }
}

// How far an attempt may leave the default pinout: the outputs moved,
// and the own pins of lines no cover reads lent to other inputs.
struct Leeway {
  bool moved = false;  // every output the pin file leaves
  bool lend = false;
  std::uint8_t moving = 0;  // where not `moved`: these outputs alone
};

// One placement in `mode`, the outputs on their default pins or moved:
// the pin file's signals, the lines, the outputs, the other inputs, and
// then whether each cover fits its cell.
Placement Attempt(const Context& c, Mode mode, Leeway leeway) {
  const Design& d = c.design;
  Board board(Base(c, mode));
  for (const Wanted& w : c.wanted) board.Put(w.signal, w.pin);
  // An address line that enables sits where the line would.
  for (unsigned e = 0; e < d.enables.size(); ++e) {
    const int k = d.enables[e].line;
    if (k < 0 || board.pin[kEnable + e] != kNoPin || static_cast<unsigned>(k) >= c.f.line_pins) continue;
    if (board.Free(c.f.line_pin[k])) board.Put(kEnable + e, c.f.line_pin[k]);
  }
  std::vector<unsigned> pending = PlaceLines(c, board);

  std::vector<unsigned> staying, moving;
  for (unsigned b = 0; b < 8; ++b) {
    if ((d.bits >> b & 1u) == 0 || board.pin[kData + b] != kNoPin) continue;
    (leeway.moved || (leeway.moving >> b & 1u) != 0 ? moving : staying).push_back(b);
  }
  PutOutputsOnOwnPins(c, board, staying);
  if (leeway.moved || !moving.empty()) MoveOutputs(c, board, mode, moving);
  if (!leeway.moved) board.p.moved = moving;
  const bool moved = leeway.moved || !moving.empty();

  for (unsigned e = 0; e < d.enables.size(); ++e)
    if (board.pin[kEnable + e] == kNoPin) pending.push_back(kEnable + e);
  const bool outputs_fit = board.p.why.empty();
  PlaceInputs(c, board, mode, pending, leeway.lend);
  board.p.default_pinout = !moved && board.p.lent.empty();
  board.p.lines_fit = outputs_fit && board.p.why.empty();
  CheckCells(c, board.p);
  board.p.fits = board.p.why.empty();
  return board.p;
}

// The spare cells of a simple-mode fit whose pins cannot be inputs
// there, and so drive.
std::vector<unsigned> DrivingSpares(const DeviceFacts& f, const Placement& p) {
  std::vector<unsigned> pins;
  if (!f.has_modes || p.mode != Mode::kSimple) return pins;
  for (unsigned k = 0; k < f.cell_count; ++k) {
    const unsigned at = f.cells[k].pin;
    auto here = [at](const auto& taken) { return std::find(taken.begin(), taken.end(), at) != taken.end(); };
    if (facts::Column(f, Mode::kSimple, at) == kNoColumn && !here(p.data_pin) && !here(p.address_pin) &&
        !here(p.enable_pin))
      pins.push_back(at);
  }
  std::sort(pins.begin(), pins.end());
  return pins;
}

// A fit whose spare cells all float: where simple mode leaves one
// driving, complex mode, which can switch every cell off, if it fits the
// same way; otherwise the fit as it is, naming the pins that drive.
Placement FloatSpares(Context& c, Placement p, const std::vector<Mode>& modes, Leeway leeway) {
  p.driving = DrivingSpares(c.f, p);
  if (p.driving.empty() || std::find(modes.begin(), modes.end(), Mode::kComplex) == modes.end()) return p;
  CheckFile(c, Mode::kComplex);
  Placement complex = Attempt(c, Mode::kComplex, leeway);
  CheckFile(c, p.mode);
  if (!complex.fits) return p;
  complex.complex_for_spares = true;
  return complex;
}

}  // namespace

// Returns nullptr for a usable name, otherwise a string literal that the caller need not free.
const char* NameFault(std::string_view name) {
  if (name.empty() || name.size() > 8) return "1 to 8 letters and digits";
  if (std::isalpha(static_cast<unsigned char>(name[0])) == 0) return "it must begin with a letter";
  for (char ch : name)
    if (std::isalnum(static_cast<unsigned char>(ch)) == 0) return "letters and digits only";
  const std::string upper = Upper(name);
  for (const char* reserved : {"NC", "GND", "VCC", "AR", "SP"})
    if (upper == reserved) return "a reserved word of the source";
  // SignalOf tries these forms before the enables, so an enable called D3 would be read as the
  // data bit. The full ranges are refused, whatever the size of the PROM.
  if (Indexed(upper, 'A', 12) || Indexed(upper, 'D', 8)) return "the name of an address line or data bit";
  return nullptr;
}

namespace {

// The outputs the pin file leaves in the order today's moves take them:
// bit order, and where cells differ the largest covers first.
std::vector<unsigned> MovableOutputs(const Context& c) {
  std::vector<unsigned> outputs;
  for (unsigned b = 0; b < 8; ++b) {
    const bool pinned =
        std::any_of(c.wanted.begin(), c.wanted.end(), [b](const Wanted& w) { return w.signal == kData + b; });
    if ((c.design.bits >> b & 1u) != 0 && !pinned) outputs.push_back(b);
  }
  if (!facts::CellsAlike(c.f))
    std::stable_sort(outputs.begin(), outputs.end(),
                     [&](unsigned a, unsigned b) { return c.rows[a] > c.rows[b]; });
  return outputs;
}

// Every set of `count` of `outputs` as a mask of bits, in the order of
// their places in `outputs`, the earliest first.
std::vector<std::uint8_t> SetsOf(const std::vector<unsigned>& outputs, unsigned count) {
  std::vector<std::uint8_t> sets;
  auto pick = [&](auto& self, std::size_t from, unsigned left, unsigned mask) -> void {
    if (left == 0) {
      sets.push_back(static_cast<std::uint8_t>(mask));
      return;
    }
    for (std::size_t i = from; i + left <= outputs.size(); ++i)
      self(self, i + 1, left - 1, mask | 1u << outputs[i]);
  };
  pick(pick, 0, count, 0);
  return sets;
}

// An attempt taken, or none: the search goes on.
using Take = std::function<std::optional<Placement>(Placement, Leeway)>;

// With a pin file: the first attempt `take` takes among those that move
// the fewest outputs the file leaves off their default pins, in the modes
// allowed; ties go to the earlier mode, then the outputs today's moves
// take first.
std::optional<Placement> FewestMoves(Context& c, const std::vector<Mode>& modes, bool lend, const Take& take) {
  CheckFile(c, modes[0]);
  const std::vector<unsigned> outputs = MovableOutputs(c);
  for (unsigned count = 1; count <= outputs.size(); ++count) {
    const std::vector<std::uint8_t> sets = SetsOf(outputs, count);
    for (Mode mode : modes) {
      CheckFile(c, mode);
      for (std::uint8_t moving : sets) {
        const Leeway leeway{false, lend, moving};
        if (std::optional<Placement> p = take(Attempt(c, mode, leeway), leeway)) return p;
      }
    }
  }
  return std::nullopt;
}

// The default pinout in each mode, then the same with the unused lines'
// pins lent, before any output moves; with a pin file the outputs it
// leaves move as few as can be. The first attempt `take` takes, and
// where there is none, the first attempt of all in `first`.
std::optional<Placement> Search(Context& c, const std::vector<Mode>& modes, const Take& take,
                                std::optional<Placement>* first) {
  for (Leeway leeway : {Leeway{false, false}, Leeway{false, true}, Leeway{true, false}, Leeway{true, true}}) {
    if (leeway.moved && !c.design.pin_file.empty()) {
      if (std::optional<Placement> p = FewestMoves(c, modes, leeway.lend, take)) return p;
      continue;
    }
    for (Mode mode : modes) {
      CheckFile(c, mode);
      Placement p = Attempt(c, mode, leeway);
      if (first != nullptr && !*first && !p.fits) *first = p;
      if (std::optional<Placement> taken = take(std::move(p), leeway)) return taken;
    }
  }
  return std::nullopt;
}

// The terms a data bit's cell must hold, as the account words them.
std::string TermsText(const Context& c, unsigned b) {
  const unsigned at_least = c.design.outputs[b].at_least;
  return at_least != 0 ? "at least " + std::to_string(at_least) : std::to_string(c.rows[b]);
}

std::string ModeText(const DeviceFacts& f, Mode mode) {
  return f.has_modes && mode == Mode::kComplex ? " in complex mode" : "";
}

unsigned CapacityAt(const DeviceFacts& f, Mode mode, unsigned at) {
  return facts::TermCapacity(f, mode, *facts::CellAt(f, at));
}

// The data bits the pin file leaves on the cells left: as many as can
// fit theirs (see account.h).
void MatchOutputs(const Context& c, Board& board, Mode mode, const std::vector<unsigned>& outputs) {
  const DeviceFacts& f = c.f;
  std::vector<account::Bit> bits;
  for (unsigned b : outputs) bits.push_back({c.rows[b], f.data_pin[b]});
  std::vector<account::Cell> cells;
  for (unsigned at = 1; at <= f.pins; ++at)
    if (facts::CellAt(f, at) != nullptr && board.Free(at)) cells.push_back({at, CapacityAt(f, mode, at)});
  const std::vector<unsigned> pins = account::Match(bits, cells);
  for (std::size_t i = 0; i < outputs.size(); ++i)
    if (pins[i] != kNoPin) board.Put(kData + outputs[i], pins[i]);
}

// A miss being accounted for: where its signals went, and the limits
// named so far.
struct Miss {
  const Context& c;
  Board board;
  Mode mode;
  std::vector<unsigned> pending;  // inputs that needed a pin of their own
  std::vector<unsigned> outputs;  // data bits the pin file leaves
  std::vector<unsigned> pinned;   // and those it places
  unsigned on_cells = 0;          // inputs beyond the free dedicated pins
  unsigned readable = 0;          // free cells that can take one in the mode
  unsigned largest_left = 0;      // the terms of the largest cell a data bit may have
  unsigned offences = 0;          // signals named
  bool short_of_pins = false;     // an input or a data bit has none

  Miss(const Context& context, Mode m) : c(context), board(Base(context, m)), mode(m) {}

  const DeviceFacts& f() const { return c.f; }
  std::string Device() const { return DeviceName(c.design.device); }
  const std::string& Holder(unsigned at) const { return c.names[static_cast<unsigned>(board.holder[at])]; }
  bool Rival(unsigned b, unsigned least) const {
    return std::find(outputs.begin(), outputs.end(), b) != outputs.end() && board.p.data_pin[b] != kNoPin &&
           board.p.rows[b] >= least && board.p.rows[b] <= largest_left;
  }

  void NamePinless();
  void NameCellless();
  void NameTerms();
  void NameCrowded(const std::vector<unsigned>& crowded);
};

// "pin 18 carries A10, pin 19 A11": what the taken pins of `pins` carry.
std::string Carrying(const Miss& m, const std::vector<unsigned>& pins) {
  std::string text;
  for (unsigned at : pins) {
    if (m.board.Free(at)) continue;
    text += (text.empty() ? "pin " + std::to_string(at) + " carries " : ", pin " + std::to_string(at) + " ") +
            m.Holder(at);
  }
  return text;
}

void Miss::NamePinless() {
  std::vector<std::string> pinless;
  for (unsigned s : pending)
    if (board.pin[s] == kNoPin) pinless.push_back(c.names[s]);
  if (pinless.empty()) return;
  unsigned inputs = static_cast<unsigned>(c.design.enables.size());
  for (unsigned k = 0; k < c.design.lines; ++k) inputs += c.used >> k & 1u;
  std::string why = "no pin is left for " + account::Listed(pinless) + ": ";
  if (on_cells > readable) {
    unsigned reading = f().dedicated_count, given = 0;
    for (unsigned k = 0; k < f().cell_count; ++k) {
      const unsigned at = f().cells[k].pin;
      if (facts::Column(f(), mode, at) == kNoColumn) continue;
      ++reading;
      for (unsigned b : pinned) given += board.pin[kData + b] == at ? 1u : 0u;
    }
    why += "the design has " + std::to_string(inputs) + " inputs, and the " + Device() + " reads " +
           std::to_string(reading) + ModeText(f(), mode);
    if (given != 0) why += ", the pin file giving " + std::to_string(given) + " of those pins to data bits";
  } else {
    const unsigned bits = static_cast<unsigned>(outputs.size() + pinned.size());
    why += std::to_string(inputs) + " inputs and " + std::to_string(bits) + " data bits take " +
           std::to_string(inputs + bits) + " pins, and the " + Device() + " has " +
           std::to_string(f().dedicated_count + f().cell_count);
  }
  Offend(board.p, why);
  offences += static_cast<unsigned>(pinless.size());
  short_of_pins = true;
}

void Miss::NameCellless() {
  std::vector<std::string> cellless;
  for (unsigned b : outputs) {
    if (board.pin[kData + b] != kNoPin) continue;
    cellless.push_back(SignalName('D', b));
    const unsigned own = f().data_pin[b];
    board.p.no_cell[b] =
        board.Free(own) ? "no cell left" : "pin " + std::to_string(own) + " carries " + Holder(own);
  }
  if (cellless.empty()) return;
  std::vector<std::string> holders;
  for (unsigned at = 1; at <= f().pins; ++at)
    if (facts::CellAt(f(), at) != nullptr && !board.Free(at)) holders.push_back(Holder(at));
  Offend(board.p, "no cell is left for " + account::Listed(cellless) + ": the " + Device() + "'s " +
                      account::CountWord(f().cell_count) + " cells carry " + account::Listed(holders));
  offences += static_cast<unsigned>(cellless.size());
  short_of_pins = true;
}

// The bits the pin file puts on cells too small, those that no cell left
// could hold, and those crowded out of the cells that could by covers as
// large.
void Miss::NameTerms() {
  Placement& p = board.p;
  for (unsigned b = 0; b < 8; ++b)
    if (p.data_pin[b] != kNoPin) p.capacity[b] = CapacityAt(f(), mode, p.data_pin[b]);
  for (unsigned b : pinned) {
    if (p.rows[b] <= p.capacity[b]) continue;
    Offend(p, SignalName('D', b) + " takes " + std::to_string(p.rows[b]) + " terms, its cell holds " +
                  std::to_string(p.capacity[b]));
    ++offences;
  }
  std::string hopeless;
  std::vector<unsigned> crowded;
  for (unsigned b : outputs) {
    if (p.data_pin[b] == kNoPin || p.rows[b] <= p.capacity[b]) continue;
    ++offences;
    if (p.rows[b] <= largest_left) {
      crowded.push_back(b);
      continue;
    }
    hopeless += (hopeless.empty() ? SignalName('D', b) + " takes " : ", " + SignalName('D', b) + " ") +
                TermsText(c, b) + (hopeless.empty() ? " terms" : "");
  }
  if (!hopeless.empty()) {
    unsigned largest = 0;
    std::vector<unsigned> larger;
    for (unsigned k = 0; k < f().cell_count; ++k) {
      const unsigned at = f().cells[k].pin;
      largest = std::max(largest, CapacityAt(f(), mode, at));
      if (CapacityAt(f(), mode, at) > largest_left) larger.push_back(at);
    }
    std::sort(larger.begin(), larger.end());
    hopeless += larger.empty()
                    ? ", and the largest cell of the " + Device() + " holds " + std::to_string(largest)
                    : ", and the largest cell left holds " + std::to_string(largest_left);
    hopeless += ModeText(f(), mode);
    if (!larger.empty()) hopeless += " (" + Carrying(*this, larger) + ")";
    Offend(p, hopeless);
  }
  if (!crowded.empty()) NameCrowded(crowded);
}

void Miss::NameCrowded(const std::vector<unsigned>& crowded) {
  const Placement& p = board.p;
  unsigned least = ~0u;
  for (unsigned b : crowded) least = std::min(least, p.rows[b]);
  std::vector<std::string> rivals;
  for (unsigned b = 0; b < 8; ++b)
    if (Rival(b, least)) rivals.push_back(SignalName('D', b));
  unsigned holding = 0;
  std::vector<unsigned> others;  // the cells that could, held by another signal
  for (unsigned at = 1; at <= f().pins; ++at) {
    if (facts::CellAt(f(), at) == nullptr || CapacityAt(f(), mode, at) < least) continue;
    ++holding;
    const int s = board.holder[at];
    const bool rival = s >= static_cast<int>(kData) && s < static_cast<int>(kEnable) &&
                       Rival(static_cast<unsigned>(s) - kData, least);
    if (s >= 0 && !rival) others.push_back(at);
  }
  const std::string more = std::to_string(least - 1);
  std::string why = account::Listed(rivals) + " take more than " + more + " terms, and only " +
                    account::CountWord(holding) + (holding == 1 ? " cell of the " : " cells of the ") +
                    Device() + (holding == 1 ? " holds" : " hold") + " more than " + more +
                    ModeText(f(), mode);
  if (!others.empty()) why += " (" + Carrying(*this, others) + ")";
  Offend(board.p, why);
}

// Where no pinout fits, in `mode`: the pin file's signals where it says
// and the lines on their own pins; then, where the pins go round, the
// other inputs on the smallest cells they can take and the data bits
// matched to the cells left, else the data bits first. `why` names each
// limit met, and `offences` counts the signals it names.
Placement Nearest(Context& c, Mode mode, unsigned& offences) {
  const Design& d = c.design;
  const DeviceFacts& f = c.f;
  CheckFile(c, mode);
  Miss m(c, mode);
  Board& board = m.board;
  for (const Wanted& w : c.wanted) board.Put(w.signal, w.pin);
  m.pending = PlaceLines(c, board);
  for (unsigned e = 0; e < d.enables.size(); ++e)
    if (board.pin[kEnable + e] == kNoPin) m.pending.push_back(kEnable + e);
  for (unsigned b = 0; b < 8; ++b)
    if ((d.bits >> b & 1u) != 0) (board.pin[kData + b] == kNoPin ? m.outputs : m.pinned).push_back(b);
  unsigned dedicated = 0, cells = 0;
  for (unsigned i = 0; i < f.dedicated_count; ++i) dedicated += board.Free(f.dedicated[i]) ? 1u : 0u;
  for (unsigned k = 0; k < f.cell_count; ++k) {
    if (!board.Free(f.cells[k].pin)) continue;
    ++cells;
    m.readable += facts::Column(f, mode, f.cells[k].pin) != kNoColumn ? 1u : 0u;
  }
  const auto pending = static_cast<unsigned>(m.pending.size());
  m.on_cells = pending > dedicated ? pending - dedicated : 0;
  const bool round = m.on_cells <= m.readable && m.outputs.size() + m.on_cells <= cells;
  if (round) PlaceInputs(c, board, mode, m.pending, true, true);
  for (unsigned k = 0; k < f.cell_count; ++k)
    if (board.Free(f.cells[k].pin))
      m.largest_left = std::max(m.largest_left, CapacityAt(f, mode, f.cells[k].pin));
  MatchOutputs(c, board, mode, m.outputs);
  if (!round) PlaceInputs(c, board, mode, m.pending, true, true);
  board.p.why.clear();  // PlaceInputs' words: the account's follow

  m.NamePinless();
  m.NameCellless();
  m.NameTerms();
  offences = m.offences;
  board.p.lines_fit = !m.short_of_pins;
  board.p.default_pinout = false;
  return board.p;
}

// Where no pinout fits: the default one, which --verify reads, with the
// nearest miss in the mode that names the fewest signals (the earlier
// on a tie) as its account.
Placement Refused(Context& c, const std::vector<Mode>& modes, Placement first) {
  std::optional<Placement> nearest;
  unsigned fewest = ~0u;
  for (Mode mode : modes) {
    unsigned offences = 0;
    Placement p = Nearest(c, mode, offences);
    if (offences < fewest) {
      fewest = offences;
      nearest = std::move(p);
    }
  }
  first.why = nearest->why;
  first.nearest = std::make_shared<const Placement>(std::move(*nearest));
  return first;
}

Placement PlaceDesign(const Design& design) {
  if (design.lines > 12) {
    Placement p;
    p.why = std::to_string(design.lines) + " address lines, more than any PROM has";
    return p;
  }
  Context c(design);
  std::vector<Mode> modes;
  if (!HasModes(design.device)) {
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
      // An earlier line that only complex mode refuses is refused for the
      // line that takes complex mode.
      if (std::optional<Fault> complex = CheckFile(c, Mode::kComplex); complex && complex->line < simple->line) {
        Placement p = Base(c, Mode::kComplex);
        p.pin_file_fault = true;
        p.fault_line = simple->line;
        p.why = simple->why + ", and complex mode refuses line " + std::to_string(complex->line) + ": " +
                complex->why;
        return p;
      }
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

  const Take one_pass = [&](Placement p, Leeway leeway) -> std::optional<Placement> {
    if (!p.fits) return std::nullopt;
    return FloatSpares(c, std::move(p), modes, leeway);
  };
  std::optional<Placement> first;
  if (std::optional<Placement> p = Search(c, modes, one_pass, &first)) return std::move(*p);
  if (design.expanders) {
    // Only complex mode reads back the cells the 16V8 and 20V8 lend.
    std::vector<Mode> two_pass_modes = modes;
    if (HasModes(design.device)) {
      const bool complex = std::find(modes.begin(), modes.end(), Mode::kComplex) != modes.end();
      two_pass_modes = complex ? std::vector<Mode>{Mode::kComplex} : std::vector<Mode>{};
    }
    const Take with_expanders = [&](Placement p, Leeway) -> std::optional<Placement> {
      if (!p.lines_fit || !AddExpanders(c.f, p)) return std::nullopt;
      return p;
    };
    // Then the same attempts again, the outputs each moves placed afresh
    // and the spares shared by search, so that no design that fitted
    // before comes out otherwise.
    const Take sharing = [&](Placement p, Leeway leeway) -> std::optional<Placement> {
      std::uint8_t movable = leeway.moving;
      if (leeway.moved)
        for (unsigned b : MovableOutputs(c)) movable |= static_cast<std::uint8_t>(1u << b);
      if (!p.lines_fit || !ShareExpanders(c.f, p, movable)) return std::nullopt;
      return p;
    };
    if (!two_pass_modes.empty()) {
      for (const Take* take : {&with_expanders, &sharing})
        if (std::optional<Placement> p = Search(c, two_pass_modes, *take, nullptr)) return std::move(*p);
    }
  }
  return Refused(c, modes, std::move(*first));
}

}  // namespace

Placed Place(Design design) {
  Placement placement = PlaceDesign(design);
  return Placed(std::move(design), std::move(placement));
}

Placed Placed::PinFileUnreadable(Design design, std::string why) {
  Placement placement;
  placement.pin_file_fault = true;
  placement.why = std::move(why);
  return Placed(std::move(design), std::move(placement));
}

std::string Refusal(const Placed& placed) {
  const Placement& p = placed.placement();
  const std::string device = DeviceName(placed.design().device);
  if (!p.pin_file_fault) return device + " does not fit: " + p.why + ".";
  if (p.fault_line == 0) return device + " cannot use the pin file: it " + p.why + ".";
  return device + " cannot use the pin file: line " + std::to_string(p.fault_line) + ": " + p.why + ".";
}

Choice PlaceOnFirstThatFits(Design design) {
  const bool expanders = design.expanders;
  design.expanders = false;
  std::vector<Placed> tried;
  for (const DeviceFacts& f : AllDevices()) {
    design.device = f.device;
    tried.push_back(Place(design));
    if (tried.back().fits()) break;
  }
  // Two passes only where no device takes the design in one; each
  // device's one-pass refusal then says why.
  if (expanders && !tried.back().fits()) {
    design.expanders = true;
    for (const DeviceFacts& f : AllDevices()) {
      design.device = f.device;
      Placed placed = Place(design);
      if (!placed.fits()) continue;
      Choice choice;
      for (const Placed& one_pass : tried) choice.refusals.push_back(Refusal(one_pass));
      choice.placed = std::move(placed);
      return choice;
    }
  }
  std::size_t kept = tried.size() - 1;
  if (!tried[kept].fits()) {
    for (std::size_t i = 0; i < tried.size(); ++i)
      if (!tried[i].placement().pin_file_fault) kept = i;
  }
  Choice choice;
  for (std::size_t i = 0; i < tried.size(); ++i)
    if (i != kept) choice.refusals.push_back(Refusal(tried[i]));
  choice.placed = std::move(tried[kept]);
  return choice;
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
