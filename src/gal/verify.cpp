// The check of a fuse map against a PROM: the pinout checked first, the
// map's structure next, then every case simulated.
#include "verify.h"

#include <algorithm>
#include <bit>
#include <map>
#include <utility>

namespace gal {
namespace {

// A signal's name, A0 or D7, built by appending: GCC 12 warns falsely
// (-Wrestrict) on a literal added in front of a temporary string.
std::string Signal(char kind, unsigned index) {
  std::string name(1, kind);
  name += std::to_string(index);
  return name;
}

// Twelve address lines give at most 2^12 addresses, so a longer image is cut off here and the loop
// over address bits can stop at 11.
constexpr unsigned kMaxAddresses = 4096;
// CheckPinout turns a fifth enable into a problem, which ends Check early; that keeps the case
// loop at no more than 16 enable combinations per address.
constexpr unsigned kMaxEnables = 4;

std::string PinText(unsigned pin) { return "pin " + std::to_string(pin); }

// "pin 9", "pins 9 and 11", "pins 2, 9 and 11".
std::string PinList(std::uint32_t pins) {
  // Bit p of the mask stands for pin p, so 0xA00 (bits 9 and 11) gives "pins 9 and 11". Bit 0 is
  // ignored, as no pin has that number. The one caller passes a mask with a bit set.
  std::vector<unsigned> list;
  for (unsigned p = 1; p <= kMaxPins; ++p) {
    if ((pins >> p) & 1u) list.push_back(p);
  }
  if (list.size() == 1) return PinText(list[0]);
  std::string text = "pins ";
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) text += i + 1 == list.size() ? " and " : ", ";
    text += std::to_string(list[i]);
  }
  return text;
}

// The problems found, each once, their inputs joined.
class Problems {
 public:
  void Add(ProblemKind kind, unsigned pin, std::string text, std::uint32_t inputs = 0) {
    // The key of kind and pin is what makes a problem unique: a second one under the same key
    // keeps the first text and only adds its input bits. So what CheckStructure says of a pin
    // stands over the more general text the simulation would add later.
    auto [at, fresh] = found_.try_emplace({kind, pin}, Problem{kind, pin, inputs, std::move(text)});
    if (!fresh) at->second.inputs |= inputs;
  }
  bool Empty() const { return found_.empty(); }
  std::vector<Problem> Take() {
    std::vector<Problem> list;
    // The map is ordered by its key, which gives the order by kind and then pin that the verdict
    // promises. The texts are moved out, so nothing may be looked up or completed after this.
    for (auto& [key, problem] : found_) list.push_back(std::move(problem));
    return list;
  }
  // The pointer leads into the map itself, so the caller can complete a problem's text in place
  // before Take.
  Problem* Find(ProblemKind kind, unsigned pin) {
    const auto at = found_.find({kind, pin});
    return at == found_.end() ? nullptr : &at->second;
  }

 private:
  std::map<std::pair<ProblemKind, unsigned>, Problem> found_;
};

// The PROM's signal on each pin, for the texts.
struct Signals {
  std::array<std::string, kMaxPins + 1> name;
  std::string Of(unsigned pin) const {
    return pin <= kMaxPins && !name[pin].empty() ? PinText(pin) + " (" + name[pin] + ")" : PinText(pin);
  }
};

// Every fault of the pinout itself; the signals' names on the way.
void CheckPinout(const Model& model, const Pinout& pinout, const PromImage& prom, Signals& signals,
                 Problems& problems) {
  // Each signal claims its pin in turn, and the first to claim a pin keeps it. The names recorded
  // here later serve the texts and also tell which cell pins are spare.
  auto claim = [&](unsigned pin, const std::string& signal, bool output) {
    // Pin 0 means not wired, which is allowed for an address line; a placed data bit without a pin
    // is reported by the caller of this lambda instead.
    if (pin == 0) return;
    // This test comes before the name lookup, so that a pin number past the device is never used
    // as an index below.
    if (pin > model.pins || pin == model.gnd || pin == model.vcc) {
      problems.Add(ProblemKind::kBadPinout, pin,
                   signal + " is on pin " + std::to_string(pin) + ", which is " +
                       (pin > model.pins ? "not a pin of the " + std::string(DeviceName(model.device))
                                         : std::string(pin == model.gnd ? "GND" : "VCC")));
      return;
    }
    if (!signals.name[pin].empty()) {
      problems.Add(ProblemKind::kBadPinout, pin,
                   signal + " and " + signals.name[pin] + " are both on pin " + std::to_string(pin));
      return;
    }
    signals.name[pin] = signal;
    // CheckStructure relies on this: it uses the cell of every data pin without testing for null,
    // since a data pin off a cell has already ended the check.
    if (output && model.CellOf(pin) == nullptr) {
      problems.Add(ProblemKind::kBadPinout, pin,
                   signal + " is on pin " + std::to_string(pin) + ", which is no output cell's");
    }
  };
  for (unsigned k = 0; k < 12; ++k) claim(pinout.address_pin[k], Signal('A', k), false);
  if (pinout.enables.size() > kMaxEnables) {
    problems.Add(ProblemKind::kBadPinout, 0,
                 std::to_string(pinout.enables.size()) + " enables, not at most 4");
  }
  for (std::size_t i = 0; i < pinout.enables.size(); ++i) {
    claim(pinout.enables[i].pin, "enable " + std::to_string(i + 1), false);
  }
  for (const Pinout::ExpanderLine& x : pinout.expanders)
    claim(x.pin, "the expander of " + Signal('D', x.bit), true);
  for (unsigned b = 0; b < 8; ++b) {
    if (((prom.bits >> b) & 1u) == 0) continue;
    if (pinout.data_pin[b] == 0) {
      problems.Add(ProblemKind::kBadPinout, 0, Signal('D', b) + " goes into the GAL but has no pin");
    }
    claim(pinout.data_pin[b], Signal('D', b), true);
  }
}

// What the map's fuses show before any case is tried.
void CheckStructure(const Model& model, const std::vector<std::pair<unsigned, unsigned>>& data,
                    const FuseMap& map, const Signals& signals, Problems& problems) {
  if (model.all_fuses_equal) {
    problems.Add(ProblemKind::kAllFusesEqual, 0,
                 std::string("every fuse outside the signature is ") + (map.fuses[0] != 0 ? "1" : "0") +
                     ", as a secured chip reads back: the map holds no design");
  }
  // An undefined mode is reported once for the whole map; the tests for undefined cells, here and
  // in the simulation, then stay quiet rather than repeat it for every data pin.
  if (model.mode == MapMode::kUndefined) {
    problems.Add(ProblemKind::kUndefinedMode, 0,
                 std::string("SYN 0 with AC0 0: a mode the ") + DeviceName(model.device) + " does not have");
  }
  if (model.mode == MapMode::kRegistered) {
    problems.Add(ProblemKind::kRegisteredMode, 0,
                 std::string("the ") + DeviceName(model.device) + " is in registered mode: pins 1 and " +
                     std::to_string(model.output_enable_pin) +
                     " are its clock and /OE, and registered outputs hold state, which a PROM does not");
  }
  for (const auto& [pin, bit] : data) {
    const Cell* cell = model.CellOf(pin);
    if (cell->kind == CellKind::kRegistered) {
      problems.Add(ProblemKind::kRegisteredCell, pin,
                   signals.Of(pin) + ": a registered cell's state decides its level");
    } else if (cell->kind == CellKind::kUndefined && model.mode != MapMode::kUndefined) {
      problems.Add(ProblemKind::kUndefinedCell, pin,
                   signals.Of(pin) + ": its cell is in a state the device does not define (" +
                       ModeName(model.mode) + ", AC1 0)");
    }
  }
}

}  // namespace

const char* LevelName(Level level) {
  switch (level) {
    case Level::k0:
      return "0";
    case Level::k1:
      return "1";
    case Level::kZ:
      return "Z";
    case Level::kX:
      break;
  }
  return "X";
}

// The steps build on each other: the pinout must be sound before its pins index the level and
// state arrays, the structural problems go in before the simulated ones, and the problem texts are
// completed last. Structural problems do not end the check, so the differences are still counted
// beside them.
Verdict Check(const FuseMap& map, const Pinout& pinout, const PromImage& prom, std::size_t limit) {
  Verdict verdict;
  const Model model = BuildModel(map);
  Signals signals;
  Problems problems;
  CheckPinout(model, pinout, prom, signals, problems);
  if (!problems.Empty()) {
    // The verdict returned here has no differences and its float flag still at the default true;
    // only the problem list makes Passes() false.
    verdict.problems = problems.Take();
    return verdict;
  }

  // The data pins checked, {pin, bit}, by pin: the order of the differences.
  std::vector<std::pair<unsigned, unsigned>> data;
  for (unsigned b = 0; b < 8; ++b) {
    if (((prom.bits >> b) & 1u) != 0) data.emplace_back(pinout.data_pin[b], b);
  }
  // Sorting the pairs orders them by pin, since the pin is the first member; the cases run by
  // address and then enables, so the list of differences needs no sort of its own.
  std::sort(data.begin(), data.end());
  CheckStructure(model, data, map, signals, problems);
  // With the expanders, in pin order too.
  std::vector<std::pair<unsigned, unsigned>> checked = data;
  std::array<bool, kMaxPins + 1> expander{};
  for (const Pinout::ExpanderLine& x : pinout.expanders) {
    checked.emplace_back(x.pin, x.bit);
    expander[x.pin] = true;
  }
  std::sort(checked.begin(), checked.end());

  // The PROM's inputs that sit on a cell pin: they must not be driven.
  std::vector<unsigned> inputs;
  // Every wired address and enable pin is taken, whether or not it has a cell; the contention flag
  // of the simulated state decides later which of them matter.
  for (unsigned pin : pinout.address_pin) {
    if (pin != 0) inputs.push_back(pin);
  }
  for (const Pinout::EnableLine& enable : pinout.enables) {
    if (enable.pin != 0) inputs.push_back(enable.pin);
  }
  // The cell pins that carry no data bit: each warned of once.
  std::vector<unsigned> spare;
  for (const Cell& cell : model.cells) {
    // A pin without a name was claimed by nothing, so address lines, enables and expanders on cell
    // pins are left out as well as data bits.
    if (signals.name[cell.pin].empty()) spare.push_back(cell.pin);
  }
  std::sort(spare.begin(), spare.end());
  std::array<int, kMaxPins + 1> drives{};  // 0: never seen driving, 1: may drive, 2: drives

  // The shortest of the three bounds the loop, so an image whose two vectors differ in length is
  // never read past its end.
  const std::size_t addresses =
      std::min<std::size_t>({prom.byte.size(), prom.defined.size(), std::size_t{kMaxAddresses}});
  const auto enable_count = static_cast<unsigned>(pinout.enables.size());
  // With two enables this is 3 and the cases are 0 to 3; with none it is 0, and the single case 0
  // counts as all active, so the data is still compared.
  const unsigned all_active = (1u << enable_count) - 1;
  PinLevels outside;
  for (unsigned address = 0; address < addresses; ++address) {
    if (!prom.defined[address]) continue;
    for (unsigned enables = 0; enables <= all_active; ++enables) {
      // Levels from the previous case are wiped first. Pins that get no level below stay at Z,
      // which is how a dependence on an unconnected pin comes to light.
      outside.fill(Level::kZ);
      for (unsigned k = 0; k < 12; ++k) {
        if (pinout.address_pin[k] != 0)
          outside[pinout.address_pin[k]] = ((address >> k) & 1u) ? Level::k1 : Level::k0;
      }
      for (unsigned i = 0; i < enable_count; ++i) {
        const bool active = ((enables >> i) & 1u) != 0;
        // The comparison covers both polarities: an active enable is low if active low and high if
        // not, and an inactive one is the reverse.
        outside[pinout.enables[i].pin] = active == pinout.enables[i].active_low ? Level::k0 : Level::k1;
      }
      const PinStates states = Evaluate(model, outside);

      for (const auto& [pin, bit] : checked) {
        const PinState& state = states[pin];
        if (expander[pin]) {
          // Driven with its bit, it is checked through that bit's pin.
          if (enables == all_active || state.level == Level::kZ) continue;
          // Counting goes on after the list is full, so a small limit shortens the report but
          // never turns a failure into a pass.
          ++verdict.difference_count;
          if (verdict.differences.size() < limit)
            verdict.differences.push_back({address, enables, pin, bit, Level::kZ, state.level});
          verdict.floats_when_disabled = false;
          continue;
        }
        // Any inactive enable asks for Z whatever the byte holds. With all active, a byte of 0x05
        // asks for 1 on the pin of D2 and 0 on that of D1.
        const Level expected = enables != all_active                     ? Level::kZ
                               : ((prom.byte[address] >> bit) & 1u) != 0 ? Level::k1
                                                                         : Level::k0;
        if (state.level != expected) {
          ++verdict.difference_count;
          if (verdict.differences.size() < limit) {
            verdict.differences.push_back({address, enables, pin, bit, expected, state.level});
          }
          if (expected == Level::kZ) verdict.floats_when_disabled = false;
        }
        // Only an undetermined level has a cause to name; a plain wrong 0, 1 or Z is a difference
        // and no more. The tests below are independent, so one pin can get several problems.
        if (state.level != Level::kX) continue;
        if (state.loop) {
          problems.Add(ProblemKind::kLoop, pin,
                       signals.Of(pin) + ": a loop through the feedback does not settle");
        }
        if (state.floating != 0) {
          // The text stays empty for now, because later cases may add more pins to the mask.
          problems.Add(ProblemKind::kUnconnectedInput, pin, {}, state.floating);
        }
        if (state.registered) {
          problems.Add(ProblemKind::kRegisteredCell, pin,
                       signals.Of(pin) + ": a registered cell's state decides its level");
        }
        if (state.undefined && model.mode != MapMode::kUndefined) {
          problems.Add(ProblemKind::kUndefinedCell, pin,
                       signals.Of(pin) + ": a cell in a state the device does not define decides its level");
        }
      }
      for (unsigned pin : inputs) {
        if (states[pin].contention) {
          problems.Add(ProblemKind::kContention, pin,
                       signals.Of(pin) + " is driven by its cell as well as from outside");
        }
      }
      for (unsigned pin : spare) {
        const Drive drive = states[pin].drive;
        // The strongest drive seen in any case is kept, so one certain case outweighs any number
        // of doubtful ones.
        drives[pin] = std::max(drives[pin], drive == Drive::kYes ? 2 : drive == Drive::kMaybe ? 1 : 0);
      }
    }
  }

  for (unsigned pin : spare) {
    if (drives[pin] == 0) continue;
    const bool maybe = drives[pin] == 1;
    verdict.warnings.push_back(
        {pin, maybe,
         PinText(pin) + " carries no data bit but " + (maybe ? "may drive" : "drives") + " the bus"});
  }
  // The masks are complete only now that all cases have run, so the texts are written here, before
  // Take moves them out. Data pins suffice, since expanders leave the loop above before this
  // problem can be added.
  for (const auto& [pin, bit] : data) {
    if (Problem* problem = problems.Find(ProblemKind::kUnconnectedInput, pin)) {
      const bool one = std::popcount(problem->inputs) == 1;
      problem->text = signals.Of(pin) + " depends on " + PinList(problem->inputs) + ", which " +
                      (one ? "no signal reaches" : "no signals reach");
    }
  }
  verdict.problems = problems.Take();
  return verdict;
}

}  // namespace gal
