// The device model: a table of each device's layout, the map read into
// cells and row masks, and a three-valued fixed point over the feedback.
//
// Settling runs twice over the same step. First the levels, from every
// cell unknown (X) until nothing changes: the step only ever turns an X
// into 0 or 1, so this ends, at the least fixed point, and what is still
// X there depends on something no one sets, or on itself (a loop). Then
// with the levels fixed, each X's reasons ("taint": pins that float,
// registers, undefined cells, contention) are spread from none at all
// until they settle too: an X whose reasons stay empty is held only by
// its own loop.
#include "simulate.h"

#include <algorithm>
#include <bit>

namespace gal {
namespace {

// ---------------------------------------------------------------- facts

constexpr int kNone = -1;
using ColumnTable = std::array<int, kMaxPins + 1>;

// Pin -> true column, from a list of {pin, column} pairs.
constexpr ColumnTable Columns(std::initializer_list<std::array<int, 2>> pairs) {
  ColumnTable table{};
  for (int& c : table) c = kNone;
  for (const auto& pair : pairs) table[static_cast<std::size_t>(pair[0])] = pair[1];
  return table;
}

// The 16V8 and 20V8: 8 cells of 8 rows, cell k on pin top_pin - k.
struct EightCells {
  unsigned top_pin;
  unsigned xor_base, signature_base, ac1_base, ptd_base, syn, ac0;
  unsigned output_enable_pin;  // registered mode's /OE
  ColumnTable simple, complex, registered;
};

// The facts as their tables have them, a row a line.
// clang-format off
const EightCells k16V8{
    19, 2048, 2056, 2120, 2128, 2192, 2193, 11,
    Columns({{1, 2}, {2, 0}, {3, 4}, {4, 8}, {5, 12}, {6, 16}, {7, 20}, {8, 24}, {9, 28}, {11, 30},
             {12, 26}, {13, 22}, {14, 18}, {17, 14}, {18, 10}, {19, 6}}),
    Columns({{1, 2}, {2, 0}, {3, 4}, {4, 8}, {5, 12}, {6, 16}, {7, 20}, {8, 24}, {9, 28}, {11, 30},
             {13, 26}, {14, 22}, {15, 18}, {16, 14}, {17, 10}, {18, 6}}),
    Columns({{2, 0}, {3, 4}, {4, 8}, {5, 12}, {6, 16}, {7, 20}, {8, 24}, {9, 28},
             {12, 30}, {13, 26}, {14, 22}, {15, 18}, {16, 14}, {17, 10}, {18, 6}, {19, 2}}),
};

const EightCells k20V8{
    22, 2560, 2568, 2632, 2640, 2704, 2705, 13,
    Columns({{1, 2}, {2, 0}, {3, 4}, {4, 8}, {5, 12}, {6, 16}, {7, 20}, {8, 24}, {9, 28}, {10, 32}, {11, 36},
             {13, 38}, {14, 34}, {15, 30}, {16, 26}, {17, 22}, {20, 18}, {21, 14}, {22, 10}, {23, 6}}),
    Columns({{1, 2}, {2, 0}, {3, 4}, {4, 8}, {5, 12}, {6, 16}, {7, 20}, {8, 24}, {9, 28}, {10, 32}, {11, 36},
             {13, 38}, {14, 34}, {16, 30}, {17, 26}, {18, 22}, {19, 18}, {20, 14}, {21, 10}, {23, 6}}),
    Columns({{2, 0}, {3, 4}, {4, 8}, {5, 12}, {6, 16}, {7, 20}, {8, 24}, {9, 28}, {10, 32}, {11, 36},
             {14, 38}, {15, 34}, {16, 30}, {17, 26}, {18, 22}, {19, 18}, {20, 14}, {21, 10}, {22, 6}, {23, 2}}),
};

// The 22V10: cell k's pin, first row (its enable row) and rows in all.
struct TenCell {
  unsigned pin, first_row, rows;
};
constexpr TenCell k22V10Cells[10] = {
    {23, 1, 9},   {22, 10, 11}, {21, 21, 13}, {20, 34, 15}, {19, 49, 17},
    {18, 66, 17}, {17, 83, 15}, {16, 98, 13}, {15, 111, 11}, {14, 122, 9},
};
constexpr unsigned k22V10Polarity = 5808;  // S0 of cell k at 5808 + 2k, S1 after it
constexpr unsigned k22V10Signature = 5828;
const ColumnTable k22V10Columns =
    Columns({{1, 0},   {2, 4},   {3, 8},   {4, 12},  {5, 16},  {6, 20},  {7, 24},  {8, 28},
             {9, 32},  {10, 36}, {11, 40}, {13, 42}, {14, 38}, {15, 34}, {16, 30}, {17, 26},
             {18, 22}, {19, 18}, {20, 14}, {21, 10}, {22, 6},  {23, 2}});
// clang-format on

struct Layout {
  unsigned pins, gnd, vcc, rows, columns, signature;
};
Layout LayoutOf(Device device) {
  switch (device) {
    case Device::G16V8:
      return {20, 10, 20, 64, 32, k16V8.signature_base};
    case Device::G20V8:
      return {24, 12, 24, 64, 40, k20V8.signature_base};
    case Device::G22V10:
      break;
  }
  return {24, 12, 24, 132, 44, k22V10Signature};
}

// ---------------------------------------------------------------- settling

// Reasons for an X beyond the floating pins (bits 1..24).
constexpr std::uint32_t kPinBits = 0x01FFFFFEu;
constexpr std::uint32_t kRegisteredTaint = 1u << 25;
constexpr std::uint32_t kUndefinedTaint = 1u << 26;
constexpr std::uint32_t kContentionTaint = 1u << 27;

struct Signal {
  Level level = Level::kX;  // 0, 1, X (drives and array reads); Z only for a pin's level
  std::uint32_t taint = 0;  // for X: its reasons
  friend bool operator==(const Signal&, const Signal&) = default;
};
constexpr Signal kZero{Level::k0, 0};
constexpr Signal kOne{Level::k1, 0};

struct CellOut {
  Signal value;  // what it drives when it drives
  Signal drive;  // 0: off, 1: on, X: maybe
  friend bool operator==(const CellOut&, const CellOut&) = default;
};

struct Net {
  std::vector<CellOut> cells;
  std::array<Signal, kMaxPins + 1> pin{};   // its level (Z: no one drives it)
  std::array<Signal, kMaxPins + 1> read{};  // what its column reads
};

bool Known(Level level) { return level == Level::k0 || level == Level::k1; }

class Settler {
 public:
  Settler(const Model& model, const PinLevels& outside) : model_(model), outside_(outside) {
    cell_at_.fill(kNone);
    for (std::size_t i = 0; i < model.cells.size(); ++i) cell_at_[model.cells[i].pin] = static_cast<int>(i);
  }

  // The net at its fixed point with floating pins read as `pulls` (X: any level).
  Net Settle(const PinLevels& pulls) const {
    Net net;
    net.cells.assign(model_.cells.size(), CellOut{});
    // Levels first; at most every cell's value and drive each turn
    // from X once, and a spare round to see nothing changed.
    for (std::size_t round = 0; round <= 2 * model_.cells.size() + 1; ++round) {
      if (!Step(pulls, net, false)) break;
    }
    for (CellOut& cell : net.cells) cell.value.taint = cell.drive.taint = 0;
    // The reasons only grow, by a bit at a time at the least.
    for (std::size_t round = 0; round <= 28 * (model_.cells.size() + kMaxPins) + 1; ++round) {
      if (!Step(pulls, net, true)) break;
    }
    Pins(pulls, net);
    return net;
  }

 private:
  // The pins' levels and reads from the cells.
  void Pins(const PinLevels& pulls, Net& net) const {
    for (unsigned p = 1; p <= model_.pins; ++p) {
      if (p == model_.gnd || p == model_.vcc) {
        net.pin[p] = {Level::kZ, 0};
        net.read[p] = {Level::kX, kUndefinedTaint};
        continue;
      }
      const Level from_outside = outside_[p];
      const int index = cell_at_[p];
      const CellOut* cell = index == kNone ? nullptr : &net.cells[static_cast<std::size_t>(index)];
      const bool off = cell == nullptr || cell->drive.level == Level::k0;
      if (Known(from_outside)) {
        if (off) {
          net.pin[p] = net.read[p] = {from_outside, 0};
        } else {
          net.pin[p] = net.read[p] = {Level::kX, kContentionTaint | cell->drive.taint};
        }
      } else if (off) {
        net.pin[p] = {Level::kZ, 0};
        net.read[p] = Known(pulls[p]) ? Signal{pulls[p], 0} : Signal{Level::kX, 1u << p};
      } else if (cell->drive.level == Level::k1) {
        net.pin[p] = net.read[p] = cell->value;
      } else {
        const std::uint32_t taint = cell->drive.taint | cell->value.taint;
        net.pin[p] = {Level::kX, taint};
        net.read[p] = {Level::kX, taint | (Known(pulls[p]) ? 0u : 1u << p)};
      }
    }
  }

  // One round: the cells from what the array reads now. Whether anything
  // changed (levels only, or with the reasons too).
  bool Step(const PinLevels& pulls, Net& net, bool with_taints) const {
    Pins(pulls, net);
    std::uint64_t known1 = 0, known0 = 0;
    std::array<std::uint32_t, 64> column_taint{};
    for (unsigned c = 0; c < model_.columns; ++c) column_taint[c] = kUndefinedTaint;  // a column no pin feeds
    for (unsigned p = 1; p <= model_.pins; ++p) {
      const int column = model_.column[p];
      if (column == kNone) continue;
      Signal signal = net.read[p];
      const int index = cell_at_[p];
      if (index != kNone && model_.cells[static_cast<std::size_t>(index)].feedback_from_register) {
        signal = {Level::kX, kRegisteredTaint};
      }
      const auto c = static_cast<unsigned>(column);
      if (signal.level == Level::k1) {
        known1 |= std::uint64_t{1} << c;
        known0 |= std::uint64_t{2} << c;
      } else if (signal.level == Level::k0) {
        known0 |= std::uint64_t{1} << c;
        known1 |= std::uint64_t{2} << c;
      }
      column_taint[c] = column_taint[c + 1] = signal.level == Level::kX ? signal.taint : 0;
    }
    auto row = [&](unsigned r) -> Signal {
      if (!model_.row_live[r]) return kZero;
      const std::uint64_t mask = model_.row_mask[r];
      if ((mask & known0) != 0) return kZero;
      std::uint64_t unknown = mask & ~known1;
      if (unknown == 0) return kOne;
      Signal x{Level::kX, 0};
      for (; unknown != 0; unknown &= unknown - 1)
        x.taint |= column_taint[static_cast<unsigned>(std::countr_zero(unknown))];
      return x;
    };

    bool changed = false;
    for (std::size_t i = 0; i < model_.cells.size(); ++i) {
      const Cell& cell = model_.cells[i];
      CellOut out;
      switch (cell.kind) {
        case CellKind::kInput:
          out = {kZero, kZero};
          break;
        case CellKind::kUndefined:
          out = {{Level::kX, kUndefinedTaint}, {Level::kX, kUndefinedTaint}};
          break;
        case CellKind::kCombinational:
        case CellKind::kRegistered: {
          if (cell.kind == CellKind::kRegistered) {
            out.value = {Level::kX, kRegisteredTaint};
          } else {
            Signal sum = kZero;
            for (unsigned r = cell.first_term; r < cell.first_term + cell.terms; ++r) {
              const Signal term = row(r);
              if (term.level == Level::k1) {
                sum = kOne;
                break;
              }
              if (term.level == Level::kX) sum = {Level::kX, sum.taint | term.taint};
            }
            if (!cell.active_high && Known(sum.level))
              sum.level = sum.level == Level::k1 ? Level::k0 : Level::k1;
            out.value = sum;
          }
          if (cell.enable_row) {
            out.drive = row(*cell.enable_row);
          } else if (cell.kind == CellKind::kRegistered) {
            const Signal oe = net.read[model_.output_enable_pin];
            out.drive = oe.level == Level::kX ? oe : oe.level == Level::k0 ? kOne : kZero;
          } else {
            out.drive = kOne;
          }
          break;
        }
      }
      if (!with_taints) {
        out.value.taint = out.drive.taint = 0;
        CellOut& old = net.cells[i];
        if (old.value.level != out.value.level || old.drive.level != out.drive.level) changed = true;
        old = out;
      } else {
        // The levels stay as the first pass left them; the reasons join.
        CellOut& old = net.cells[i];
        const CellOut joined{{old.value.level, old.value.taint | out.value.taint},
                             {old.drive.level, old.drive.taint | out.drive.taint}};
        if (!(joined == old)) changed = true;
        old = joined;
      }
    }
    return changed;
  }

  const Model& model_;
  const PinLevels& outside_;
  std::array<int, kMaxPins + 1> cell_at_{};
};

// The flags of an X from its reasons; none at all: a loop.
void Explain(const Signal& signal, PinState& state) {
  if (signal.level != Level::kX) return;
  state.floating |= signal.taint & kPinBits;
  state.registered = state.registered || (signal.taint & kRegisteredTaint) != 0;
  state.undefined = state.undefined || (signal.taint & kUndefinedTaint) != 0;
  state.contention = state.contention || (signal.taint & kContentionTaint) != 0;
  state.loop = state.loop || signal.taint == 0;
}

Drive DriveOf(Level level) {
  return level == Level::k1 ? Drive::kYes : level == Level::k0 ? Drive::kNo : Drive::kMaybe;
}

// Up to this many floating pins are tried at every combination of levels
// (beyond, the X stands as a dependence on all of them). Up to kAllTried,
// every combination runs, so that every reason of an X is found; above,
// the trying stops once every open pin is known to be X, as the first
// few combinations show where the level does depend on them.
constexpr unsigned kMaxTried = 10;
constexpr unsigned kAllTried = 4;

}  // namespace

const char* ModeName(MapMode mode) {
  switch (mode) {
    case MapMode::kSimple:
      return "simple mode";
    case MapMode::kComplex:
      return "complex mode";
    case MapMode::kRegistered:
      return "registered mode";
    case MapMode::kUndefined:
      return "undefined mode (SYN 0, AC0 0)";
    case MapMode::kSingle:
      break;
  }
  return "22V10";
}

const Cell* Model::CellOf(unsigned pin) const {
  for (const Cell& cell : cells) {
    if (cell.pin == pin) return &cell;
  }
  return nullptr;
}

bool AllFusesEqual(const FuseMap& map) {
  const unsigned signature = LayoutOf(map.device).signature;
  const unsigned count = std::min<unsigned>(map.fuse_count, static_cast<unsigned>(map.fuses.size()));
  if (count == 0) return false;
  const std::uint8_t first = map.fuses[0];
  for (unsigned i = 0; i < count; ++i) {
    if ((i < signature || i >= signature + 64) && map.fuses[i] != first) return false;
  }
  return true;
}

Model BuildModel(const FuseMap& map) {
  const Layout layout = LayoutOf(map.device);
  Model model;
  model.device = map.device;
  model.pins = layout.pins;
  model.gnd = layout.gnd;
  model.vcc = layout.vcc;
  model.columns = layout.columns;
  model.secured = map.secured;
  model.all_fuses_equal = AllFusesEqual(map);
  auto fuse = [&](unsigned i) { return i < map.fuses.size() && map.fuses[i] != 0; };

  std::vector<bool> ptd(layout.rows, true);
  if (map.device == Device::G22V10) {
    model.mode = MapMode::kSingle;
    model.column = k22V10Columns;
    for (unsigned k = 0; k < 10; ++k) {
      const TenCell& place = k22V10Cells[k];
      Cell cell;
      cell.index = k;
      cell.pin = place.pin;
      cell.active_high = fuse(k22V10Polarity + 2 * k);
      cell.kind = fuse(k22V10Polarity + 2 * k + 1) ? CellKind::kCombinational : CellKind::kRegistered;
      cell.enable_row = place.first_row;
      cell.first_term = place.first_row + 1;
      cell.terms = place.rows - 1;
      cell.column = model.column[place.pin];
      cell.feedback_from_register = cell.kind == CellKind::kRegistered;
      model.cells.push_back(cell);
    }
  } else {
    const EightCells& facts = map.device == Device::G16V8 ? k16V8 : k20V8;
    const bool syn = fuse(facts.syn), ac0 = fuse(facts.ac0);
    model.mode = syn ? (ac0 ? MapMode::kComplex : MapMode::kSimple)
                     : (ac0 ? MapMode::kRegistered : MapMode::kUndefined);
    switch (model.mode) {
      case MapMode::kSimple:
        model.column = facts.simple;
        break;
      case MapMode::kComplex:
        model.column = facts.complex;
        break;
      case MapMode::kRegistered:
        model.column = facts.registered;
        model.clock_pin = 1;
        model.output_enable_pin = facts.output_enable_pin;
        break;
      default:
        model.column.fill(kNone);
        break;
    }
    for (unsigned r = 0; r < layout.rows; ++r) ptd[r] = fuse(facts.ptd_base + r);
    for (unsigned k = 0; k < 8; ++k) {
      Cell cell;
      cell.index = k;
      cell.pin = facts.top_pin - k;
      cell.active_high = fuse(facts.xor_base + k);
      const bool ac1 = fuse(facts.ac1_base + k);
      const unsigned first = 8 * k;
      cell.first_term = first;
      cell.terms = 8;
      switch (model.mode) {
        case MapMode::kSimple:
          cell.kind = ac1 ? CellKind::kInput : CellKind::kCombinational;
          break;
        case MapMode::kComplex:
        case MapMode::kRegistered:
          if (ac1) {
            cell.kind = CellKind::kCombinational;
            cell.enable_row = first;
            cell.first_term = first + 1;
            cell.terms = 7;
          } else {
            cell.kind = model.mode == MapMode::kComplex ? CellKind::kUndefined : CellKind::kRegistered;
          }
          break;
        default:
          cell.kind = CellKind::kUndefined;
          break;
      }
      cell.column = model.column[cell.pin];
      cell.feedback_from_register = cell.kind == CellKind::kRegistered;
      model.cells.push_back(cell);
    }
  }

  // Each column pair as even bits: a row with both of a pair holds a
  // signal and its complement.
  const std::uint64_t evens = 0x5555555555555555ull;
  model.row_mask.assign(layout.rows, 0);
  model.row_live.assign(layout.rows, false);
  for (unsigned r = 0; r < layout.rows; ++r) {
    std::uint64_t mask = 0;
    for (unsigned c = 0; c < layout.columns; ++c) {
      if (!fuse(r * layout.columns + c)) mask |= std::uint64_t{1} << c;
    }
    model.row_mask[r] = mask;
    model.row_live[r] = ptd[r] && (mask & (mask >> 1) & evens) == 0;
  }
  for (const Cell& cell : model.cells) {
    if (cell.kind != CellKind::kCombinational && cell.kind != CellKind::kRegistered) continue;
    std::vector<unsigned> rows;
    if (cell.enable_row) rows.push_back(*cell.enable_row);
    if (cell.kind == CellKind::kCombinational) {
      for (unsigned r = cell.first_term; r < cell.first_term + cell.terms; ++r) rows.push_back(r);
    }
    for (unsigned r : rows) {
      if (!model.row_live[r]) continue;
      for (unsigned p = 1; p <= model.pins; ++p) {
        const int c = model.column[p];
        if (c != kNone && (model.row_mask[r] & (std::uint64_t{3} << c)) != 0) model.read_pins |= 1u << p;
      }
    }
  }
  return model;
}

PinStates Evaluate(const Model& model, const PinLevels& outside) {
  const Settler settler(model, outside);
  PinLevels pulls;
  pulls.fill(Level::kX);
  const Net base = settler.Settle(pulls);

  auto drive_of = [&](const Net& net, unsigned p) -> Signal {
    const Cell* cell = model.CellOf(p);
    if (cell == nullptr) return kZero;
    return net.cells[cell->index].drive;
  };

  PinStates states{};
  std::uint32_t tried = 0;     // floating pins behind some X
  std::vector<unsigned> open;  // pins with an X level or drive
  for (unsigned p = 1; p <= model.pins; ++p) {
    const Signal drive = drive_of(base, p);
    states[p].level = base.pin[p].level;
    states[p].drive = DriveOf(drive.level);
    if (base.pin[p].level == Level::kX || drive.level == Level::kX) {
      open.push_back(p);
      if (base.pin[p].level == Level::kX) tried |= base.pin[p].taint & kPinBits;
      if (drive.level == Level::kX) tried |= drive.taint & kPinBits;
    }
  }
  if (open.empty()) return states;

  const auto count = static_cast<unsigned>(std::popcount(tried));
  if (count == 0 || count > kMaxTried) {
    for (unsigned p : open) {
      Explain(base.pin[p], states[p]);
      Explain(drive_of(base, p), states[p]);
    }
    return states;
  }

  // Every combination of levels on the floating pins behind an X: what
  // each open pin does in each.
  std::vector<unsigned> floating;
  for (unsigned p = 1; p <= model.pins; ++p) {
    if ((tried >> p) & 1u) floating.push_back(p);
  }
  struct Seen {
    Level level = Level::kX, drive = Level::kX;
    bool level_varies = false, drive_varies = false;
    PinState stuck;  // the reasons of every X left with those pins set
    bool any_stuck = false;
  };
  std::vector<Seen> seen(open.size());
  for (std::uint32_t combination = 0; combination < (1u << count); ++combination) {
    for (unsigned i = 0; i < count; ++i)
      pulls[floating[i]] = ((combination >> i) & 1u) ? Level::k1 : Level::k0;
    const Net net = settler.Settle(pulls);
    for (std::size_t j = 0; j < open.size(); ++j) {
      const unsigned p = open[j];
      const Signal level = net.pin[p];
      const Signal drive = drive_of(net, p);
      Seen& s = seen[j];
      if (combination != 0) {
        s.level_varies = s.level_varies || s.level != level.level;
        s.drive_varies = s.drive_varies || s.drive != drive.level;
      }
      s.level = level.level;
      s.drive = drive.level;
      if (level.level == Level::kX || drive.level == Level::kX) {
        s.any_stuck = true;
        Explain(level, s.stuck);
        Explain(drive, s.stuck);
      }
    }
    if (count > kAllTried && std::all_of(seen.begin(), seen.end(), [](const Seen& s) {
          return s.level_varies || s.drive_varies || s.any_stuck;
        })) {
      break;
    }
  }
  for (std::size_t j = 0; j < open.size(); ++j) {
    const unsigned p = open[j];
    const Seen& s = seen[j];
    PinState& state = states[p];
    state = s.any_stuck ? s.stuck : PinState{};
    const bool varies = s.level_varies || s.drive_varies;
    // Neither varying nor stuck: the X was the three-valued logic's, not the device's.
    state.level = varies || s.any_stuck ? Level::kX : s.level;
    state.drive = s.drive_varies ? Drive::kMaybe : DriveOf(s.drive);
    if (varies) {
      PinState from_base;
      Explain(base.pin[p], from_base);
      Explain(drive_of(base, p), from_base);
      state.floating |= from_base.floating;
    }
  }
  return states;
}

}  // namespace gal
