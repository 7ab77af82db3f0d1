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
#include "platform/platform.h"
#include "veska.h"

namespace {

// The differences listed on the console; the rest are counted.
constexpr std::size_t kListed = 16;

// A GAL source is a few KiB; a larger one is no source of the pins.
constexpr std::size_t kSourceLimit = 1 << 20;

gal::FuseMap ReadMap() {
  const std::string& name = GalRequest.verify;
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
bool PinFileNamesEverySignal() {
  if (GalPlaced.design().pin_file.empty()) return false;
  auto named = [](const std::string& signal) {
    return std::any_of(GalPlaced.design().pin_file.begin(), GalPlaced.design().pin_file.end(),
                       [&](const gal::PinLine& line) { return gal::SameButCase(line.words[0], signal); });
  };
  for (unsigned k = 0; k < GalPlaced.design().lines; ++k)
    if (!named(gal::SignalName('A', k))) return false;
  for (unsigned b = 0; b < 8; ++b)
    if ((GalPlaced.design().bits >> b & 1u) != 0 && !named(gal::SignalName('D', b))) return false;
  for (const gal::Enable& enable : GalPlaced.design().enables)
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

// The placement's pins, or those the source names for its signals.
gal::Pinout PinoutOf(const std::vector<std::string>* source) {
  auto pin_of = [&](const std::string& name, unsigned placed) -> unsigned {
    if (source == nullptr) return placed;
    for (std::size_t i = 0; i < source->size(); ++i)
      if (gal::SameButCase((*source)[i], name)) return static_cast<unsigned>(i + 1);
    return 0;
  };
  const gal::Placement& p = GalPlaced.placement();
  gal::Pinout pinout;
  for (unsigned k = 0; k < GalPlaced.design().lines; ++k)
    pinout.address_pin[k] = pin_of(p.address_name[k], p.address_pin[k]);
  for (unsigned b = 0; b < 8; ++b)
    if ((GalPlaced.design().bits >> b & 1u) != 0) pinout.data_pin[b] = pin_of(p.data_name[b], p.data_pin[b]);
  for (unsigned e = 0; e < GalPlaced.design().enables.size(); ++e)
    pinout.enables.push_back({pin_of(p.enable_name[e], p.enable_pin[e]), GalPlaced.design().enables[e].active_low});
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

// The enables' state in a case: all active, or the inactive ones.
std::string EnableText(unsigned active) {
  const std::vector<gal::Enable>& enables = GalPlaced.design().enables;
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

void VerifyJED() {
  const gal::FuseMap map = ReadMap();
  GalDevice = map.device;
  ChooseCovers();
  GalRequest.automatic = false;
  PlaceGAL();
  RefusePinFileFault();

  const gal::Model model = gal::BuildModel(map);
  std::string from = "the pins -g gives";
  std::optional<std::vector<std::string>> source;
  if (PinFileNamesEverySignal()) {
    from = "the pin file's pins";
  } else {
    const std::string name = NameWith(".GAL");
    const std::optional<std::string> text = platform::ReadWhole(name.c_str(), kSourceLimit);
    if (text && text->size() <= kSourceLimit) source = SourcePins(*text, map.device, model.pins);
    if (source) from = "the pins of " + name;
  }

  gal::PromImage prom;
  prom.bits = GalPlaced.design().bits;
  for (LdxTyp a = 0; a < PROM.LG; ++a) {
    prom.byte.push_back(static_cast<std::uint8_t>(PROM.OZ[a]));
    prom.defined.push_back(PROM.DC[a] == kDefined);
  }
  const gal::Verdict verdict = gal::Check(map, PinoutOf(source ? &*source : nullptr), prom, kListed);

  std::string heading = gal::DeviceName(map.device);
  if (model.mode != gal::MapMode::kSingle) heading += std::string(", ") + gal::ModeName(model.mode);
  heading += ", " + from;
  const auto defined = static_cast<std::uint64_t>(std::count(prom.defined.begin(), prom.defined.end(), true));
  if (verdict.Passes()) {
    heading += ": the PROM at every one of its " + Count(defined, "address", "addresses") +
               (GalPlaced.design().enables.empty() ? "" : ", floating while an enable is off");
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
      ReportLine(" 0x%03X    %-13s  %3u  D%-5u  %-8s  %s\n", d.address, EnableText(d.enables).c_str(), d.pin,
                 d.bit, LevelText(d.expected), LevelText(d.got));
    }
    ReportLine(" %s in all.\n", Count(verdict.difference_count, "difference", "differences").c_str());
  }
  if (!verdict.Passes()) Error(kJedecDiffers);
}
