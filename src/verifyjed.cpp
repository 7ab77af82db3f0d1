// --verify: a JEDEC fuse map, this program's or any other (assembled
// from hand-written source, read back from a chip), checked against the
// PROM it must replace, on the pins the board wires, writing nothing.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "gal/gal.h"
#include "gal/jedec_in.h"
#include "gal/simulate.h"
#include "gal/verify.h"
#include "outgal.h"
#include "platform/platform.h"
#include "veska.h"

namespace {

// The differences listed on the console; the rest are counted.
constexpr std::size_t kListed = 16;

// A GAL source is a few KiB; a larger one is no source of the pins.
constexpr std::size_t kSourceLimit = 1 << 20;

gal::FuseMap ReadMap(const std::string& name) {
  platform::ConsoleWrite(" Reading JEDEC File: " + name + ".....\n");
  auto refuse = [&](const std::string& why) { Error(kCannotReadJed, " " + name + ": " + why + ".\n"); };
  const std::optional<std::string> text = platform::ReadWhole(name.c_str(), gal::kJedecLimit);
  if (!text) refuse("cannot be opened");
  // Without a device, or with -g auto, the map's fuse count names it.
  const std::optional<gal::Device> device = GalRequest.automatic ? std::nullopt : GalDevice;
  gal::JedecRead read = gal::ReadJedec(*text, device);
  if (!read.map) refuse(read.why);
  return std::move(*read.map);
}

// The minimal covers a -g run places, without the files it writes.
void ChooseCovers() {
  for (BB = 0; BB < 8; ++BB) {
    MinCover();
    ReleaseTable(PRODUCT);
  }
}

// Whether the pin file gives every signal of the design a pin.
bool PinFileNamesEverySignal(const gal::Placed& placed) {
  const gal::Design& design = placed.design();
  if (design.pin_file.empty()) return false;
  auto named = [&](const std::string& signal) {
    return std::any_of(design.pin_file.begin(), design.pin_file.end(),
                       [&](const gal::PinLine& line) { return gal::SameButCase(line.words[0], signal); });
  };
  for (unsigned k = 0; k < design.lines; ++k)
    if (!named(gal::SignalName('A', k))) return false;
  for (unsigned b = 0; b < 8; ++b)
    if ((design.bits >> b & 1u) != 0 && !named(gal::SignalName('D', b))) return false;
  for (const gal::Enable& enable : design.enables)
    if (!named(enable.name)) return false;
  return true;
}

// The pin names of a source's pin lines, pin 1 first: the words after
// the device line and the signature, ';' starting a comment, as the
// assemblers read them. None where the file is not a source for
// `device` or names too few pins.
std::optional<std::vector<std::string>> SourcePins(const std::string& text, gal::Device device,
                                                   unsigned pins) {
  std::vector<std::string> names;
  std::size_t start = 0;
  for (unsigned line = 0; start < text.size() && names.size() < pins; ++line) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view row = std::string_view(text).substr(start, end - start);
    start = end + 1;
    if (line == 0) {
      const std::string_view kind = row.substr(0, row.find_first_of(" \t\r"));
      if (!gal::SameButCase(kind, gal::DeviceName(device))) return std::nullopt;
      continue;
    }
    if (line == 1) continue;  // the signature
    row = row.substr(0, row.find(';'));
    std::size_t at = 0;
    while (names.size() < pins) {
      at = row.find_first_not_of(" \t\r", at);
      if (at == std::string_view::npos) break;
      const std::size_t stop = std::min(row.find_first_of(" \t\r", at), row.size());
      names.emplace_back(row.substr(at, stop - at));
      at = stop;
    }
  }
  if (names.size() < pins) return std::nullopt;
  return names;
}

// The placement's pins, or those the source names for its signals. An
// address line that enables is an address line to the check: the PROM's
// address drives it.
gal::Pinout PinoutOf(const gal::Placed& placed, const std::vector<std::string>* source) {
  auto pin_of = [&](const std::string& name, unsigned at) -> unsigned {
    if (source == nullptr) return at;
    for (std::size_t i = 0; i < source->size(); ++i)
      if (gal::SameButCase((*source)[i], name)) return static_cast<unsigned>(i + 1);
    return 0;
  };
  const gal::Design& design = placed.design();
  const gal::Placement& p = placed.placement();
  gal::Pinout pinout;
  for (unsigned k = 0; k < design.lines; ++k) pinout.address_pin[k] = pin_of(p.address_name[k], p.address_pin[k]);
  for (unsigned b = 0; b < 8; ++b)
    if ((design.bits >> b & 1u) != 0) pinout.data_pin[b] = pin_of(p.data_name[b], p.data_pin[b]);
  for (unsigned e = 0; e < design.enables.size(); ++e) {
    const unsigned pin = pin_of(p.enable_name[e], p.enable_pin[e]);
    if (design.enables[e].line >= 0) {
      pinout.address_pin[static_cast<unsigned>(design.enables[e].line)] = pin;
    } else {
      pinout.enables.push_back({pin, design.enables[e].active_low});
    }
  }
  // A source without the expander's name has no pin for it to check.
  for (const gal::Placement::Expander& x : p.expanders)
    if (const unsigned pin = pin_of(x.name, x.pin); pin != 0) pinout.expanders.push_back({pin, x.bit});
  return pinout;
}

const char* LevelText(gal::Level level) {
  switch (level) {
    case gal::Level::kZ:
      return "floating";
    case gal::Level::kX:
      return "undetermined";
    default:
      return gal::LevelName(level);
  }
}

// The user's enables: those of the design that are no address line.
std::vector<gal::Enable> OwnEnables(const gal::Placed& placed) {
  std::vector<gal::Enable> own;
  for (const gal::Enable& enable : placed.design().enables)
    if (enable.line < 0) own.push_back(enable);
  return own;
}

// The enables' state in a case: all active, or the inactive ones.
std::string EnableText(const std::vector<gal::Enable>& enables, unsigned active) {
  if (enables.empty()) return "-";
  if (active + 1 == 1u << enables.size()) return "all active";
  std::string text;
  for (unsigned e = 0; e < enables.size(); ++e) {
    if ((active >> e & 1u) != 0) continue;
    if (!text.empty()) text += ',';
    if (enables[e].active_low) text += '/';
    text += enables[e].name;
  }
  return text + " off";
}

std::string Count(std::uint64_t n, const char* one, const char* more) {
  return std::to_string(n) + " " + (n == 1 ? one : more);
}

}  // namespace

namespace {

// One map checked against one placed design, on the pins of the pin file,
// of `source_name` where that is a source for the map's device, or of
// the placement; `share` as gal::PromImage's.
struct Checked {
  gal::Verdict verdict;
  std::string from;
  std::uint64_t defined = 0;
};

Checked CheckAgainst(const gal::FuseMap& map, const gal::Placed& placed, const std::string& source_name,
                     std::vector<std::uint8_t> share) {
  const gal::Model model = gal::BuildModel(map);
  Checked checked;
  checked.from = "the pins -g gives";
  std::optional<std::vector<std::string>> source;
  if (PinFileNamesEverySignal(placed)) {
    checked.from = "the pin file's pins";
  } else {
    const std::optional<std::string> text = platform::ReadWhole(source_name.c_str(), kSourceLimit);
    if (text && text->size() <= kSourceLimit) source = SourcePins(*text, map.device, model.pins);
    if (source) checked.from = "the pins of " + source_name;
  }
  gal::PromImage prom = PromImage();
  prom.bits = placed.design().bits;
  prom.share = std::move(share);
  checked.verdict = gal::Check(map, PinoutOf(placed, source ? &*source : nullptr), prom, kListed);
  checked.defined = static_cast<std::uint64_t>(std::count(prom.defined.begin(), prom.defined.end(), true));
  return checked;
}

// The console's account of one check: `label`, the heading, its faults,
// warnings and first differences. `share` says what the map holds where
// it is one of two.
void Tell(const gal::FuseMap& map, const gal::Placed& placed, const Checked& checked, const std::string& label,
          const std::string& share) {
  const gal::Verdict& verdict = checked.verdict;
  const std::vector<gal::Enable> enables = OwnEnables(placed);
  std::string heading = label + gal::DeviceName(map.device);
  const gal::Model model = gal::BuildModel(map);
  if (model.mode != gal::MapMode::kSingle) heading += std::string(", ") + gal::ModeName(model.mode);
  heading += ", " + checked.from;
  if (verdict.Passes()) {
    heading += share.empty() ? ": the PROM" : ": its share of the PROM (" + share + ")";
    heading += " at every one of its " + Count(checked.defined, "address", "addresses") +
               (enables.empty() ? "" : ", floating while an enable is off");
  } else {
    heading += ": not the PROM, " + Count(verdict.difference_count, "difference", "differences");
    if (!verdict.problems.empty()) heading += ", " + Count(verdict.problems.size(), "fault", "faults");
  }
  // Names and texts of any length: whole lines, not the report's buffer.
  ConsoleText((" " + heading + ".\n").c_str());
  for (const gal::Problem& problem : verdict.problems)
    ConsoleText((" Fault: " + problem.text + ".\n").c_str());
  for (const gal::Warning& warning : verdict.warnings)
    ConsoleText((" Warning: " + warning.text + "; the board must leave it unconnected.\n").c_str());
  if (!verdict.differences.empty()) {
    ReportLine(" Address  Enables        Pin  Signal  PROM      GAL\n");
    for (const gal::Difference& d : verdict.differences) {
      ReportLine(" 0x%03X    %-13s  %3u  D%-5u  %-8s  %s\n", d.address, EnableText(enables, d.enables).c_str(), d.pin,
                 d.bit, LevelText(d.expected), LevelText(d.got));
    }
    ReportLine(" %s in all.\n", Count(verdict.difference_count, "difference", "differences").c_str());
  }
}

constexpr const char* kSide[2] = {"A", "B"};

std::vector<std::uint8_t> ShareOf(const gal::Split& split, unsigned side) {
  std::vector<std::uint8_t> share;
  for (LdxTyp a = 0; a < PROM.LG; ++a) share.push_back(gal::ShareAt(split, side, static_cast<unsigned>(a)));
  return share;
}

// What a device of the split holds, as its heading says it.
std::string ShareText(const gal::Split& split, unsigned side) {
  const gal::Split::By by = split.by;
  if (by == gal::Split::By::kBits) return gal::BitsText(split.half[side].design().bits);
  const std::string line = gal::SignalName('A', split.line);
  const std::string own = side == 0 ? "low" : "high", other = side == 0 ? "high" : "low";
  return "where " + line + " is " + own + ", floating where it is " + other;
}

std::string SourceOf(unsigned side) { return NameWith(side == 0 ? "-A.GAL" : "-B.GAL"); }

// Where the PROM is no split of the maps' device: why, then 114.
void RefuseNoSplit() {
  const std::string device = gal::DeviceName(*GalDevice);
  if (GalPlaced.fits()) {
    ConsoleText((" Fault: the PROM fits one " + device + ": --split makes no pair of it.\n").c_str());
  } else {
    ConsoleText((" Fault: no pair of " + device + "s holds the PROM: --split makes no pair of it.\n").c_str());
  }
  Error(kJedecDiffers);
}

// The covers chosen and placed on `device`, the device a map is for, as
// -g with it would place them; error 113 where the pin file cannot be
// honoured.
void PlaceOn(gal::Device device) {
  GalDevice = device;
  ChooseCovers();
  GalRequest.automatic = false;
  PlaceGAL();
  RefusePinFileFault();
}

// --verify A,B: the two maps of a split, each against its device's share.
void VerifyPair() {
  const std::array<gal::FuseMap, 2> maps{ReadMap(GalRequest.verify), ReadMap(GalRequest.verify_pair)};
  if (maps[0].device != maps[1].device) {
    ConsoleText((" Fault: " + GalRequest.verify + " is for the " + gal::DeviceName(maps[0].device) + " and " +
                 GalRequest.verify_pair + " for the " + gal::DeviceName(maps[1].device) +
                 ": a split puts the PROM on two of one kind.\n")
                    .c_str());
    Error(kJedecDiffers);
  }
  PlaceOn(maps[0].device);
  if (!GalSplit) RefuseNoSplit();
  bool passes = true;
  for (unsigned side = 0; side < 2; ++side) {
    const gal::Placed& half = GalSplit->half[side];
    const Checked checked = CheckAgainst(maps[side], half, SourceOf(side), ShareOf(*GalSplit, side));
    const std::string& name = side == 0 ? GalRequest.verify : GalRequest.verify_pair;
    Tell(maps[side], half, checked, std::string("Device ") + kSide[side] + ", " + name + ": ",
         ShareText(*GalSplit, side));
    passes = passes && checked.verdict.Passes();
  }
  if (passes) return;
  // Two maps given the wrong way round differ everywhere; say so rather
  // than leave the user to read that from the differences.
  bool swapped = true;
  for (unsigned side = 0; side < 2 && swapped; ++side)
    swapped = CheckAgainst(maps[1 - side], GalSplit->half[side], SourceOf(side), ShareOf(*GalSplit, side))
                  .verdict.Passes();
  if (swapped)
    ConsoleText((" The two pass the other way round: " + GalRequest.verify_pair + " holds device A's share and " +
                 GalRequest.verify + " device B's; give A's first, as --verify " + GalRequest.verify_pair + "," +
                 GalRequest.verify + ".\n")
                    .c_str());
  Error(kJedecDiffers);
}

}  // namespace

void VerifyJED() {
  if (!GalRequest.verify_pair.empty()) {
    VerifyPair();
    return;
  }
  const gal::FuseMap map = ReadMap(GalRequest.verify);
  PlaceOn(map.device);
  if (GalRequest.split && GalSplit) {
    // One map of the two: the device whose share it holds, A where neither.
    std::array<Checked, 2> checked;
    unsigned side = 0;
    for (unsigned s = 0; s < 2; ++s)
      checked[s] = CheckAgainst(map, GalSplit->half[s], SourceOf(s), ShareOf(*GalSplit, s));
    if (!checked[0].verdict.Passes() && checked[1].verdict.Passes()) side = 1;
    Tell(map, GalSplit->half[side], checked[side], std::string("Device ") + kSide[side] + ": ",
         ShareText(*GalSplit, side));
    if (!checked[side].verdict.Passes()) Error(kJedecDiffers);
    return;
  }
  const Checked checked = CheckAgainst(map, GalPlaced, NameWith(".GAL"), {});
  Tell(map, GalPlaced, checked, "", "");
  if (!checked.verdict.Passes()) Error(kJedecDiffers);
}
