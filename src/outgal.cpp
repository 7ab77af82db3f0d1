// The -g phases: the chosen covers placed once (with -g auto, once on
// each device until one fits), the console report of where they go,
// and, after the PLD Design File and the Simulation File are complete,
// the design as source for the open GAL assemblers (NAME.GAL) and its
// JEDEC fuse map (NAME.JED), both from that one placed design.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "outgal.h"

#include "gal/gal.h"
#include "gal/pinout_svg.h"
#include "outputs.h"
#include "platform/platform.h"
#include "veska.h"

namespace {

// The JEDEC header is free text that may not hold '*', STX or ETX; a
// file name may.
std::string HeaderSafe(std::string text) {
  for (char& c : text) {
    if (c == '*' || static_cast<unsigned char>(c) < 0x20) c = '?';
  }
  return text;
}

// A pin file has a line a signal: far below this, however it is commented.
constexpr std::size_t kPinFileLimit = 1 << 20;

// One row of the report, its columns as the heading's, without blanks
// at the end.
void Row(const std::string& signal, unsigned pin, const std::string& name, const std::string& rest) {
  char line[160];
  std::snprintf(line, sizeof line, " %-9s %3s  %-8s%s", signal.c_str(),
                pin != 0 ? std::to_string(pin).c_str() : "", name.c_str(), rest.c_str());
  std::string text = line;
  while (!text.empty() && text.back() == ' ') text.pop_back();
  ConsoleText((text + "\n").c_str());
}

// "pins 14, 23": the expanders of data bit `bit`, or empty.
std::string ExpanderPins(const gal::Placement& p, unsigned bit) {
  std::string pins;
  unsigned count = 0;
  for (const gal::Placement::Expander& x : p.expanders) {
    if (x.bit != bit) continue;
    pins += (pins.empty() ? "" : ", ") + std::to_string(x.pin);
    ++count;
  }
  if (count == 0) return pins;
  return (count == 1 ? "pin " : "pins ") + pins;
}

// A placed design's pinout drawing, to the row of DrawingRow(part).
void WriteDrawing(const gal::Placed& placed, std::string_view part, const std::string& design) {
  const OutputRow& drawing = OutputFor(std::string(part) + ".svg");
  Progress(drawing.role, OutputName(drawing));
  WriteOutput(drawing, gal::PinoutSvg(placed, design));
}

}  // namespace

void ReadPinFile() {
  if (GalRequest.pin_file.empty()) return;
  std::optional<std::string> text = platform::ReadWhole(GalRequest.pin_file.c_str(), kPinFileLimit);
  if (!text || text->size() > kPinFileLimit) {
    GalRequest.pin_file_why = text ? "is larger than a pin file can be" : "cannot be opened";
    return;
  }
  GalRequest.pin_lines = gal::ParsePinFile(*text);
  if (PromAddresses) return;
  // Dumpers leave out the top runs of FF: a line the board wires is one
  // the PROM has, whatever the file reaches.
  IntTyp lines = NI;
  for (const gal::PinLine& line : GalRequest.pin_lines) {
    for (IntTyp k = lines; k < 12; ++k) {
      if (gal::SameButCase(line.words[0], gal::SignalName('A', static_cast<unsigned>(k)))) {
        lines = k + 1;
        GalRequest.widening_line = static_cast<int>(k);
      }
    }
  }
  if (lines == NI) return;
  const LdxTyp size = LdxTyp{1} << lines;
  ResizeProm(size + 1);
  MarkUndefined(static_cast<LdxTyp>(PROM.LG), size);
  PROM.LG = static_cast<IntTyp>(size);
  NI = lines;
}

gal::Design GalDesignOfRun() {
  gal::Design design;
  design.device = *GalDevice;
  design.lines = NI;
  for (unsigned b = 0; b < 8; ++b)
    design.outputs[b] = {Chosen[b].OS != 0, Chosen[b].cubes, Chosen[b].stopped_at};
  design.bits = GalRequest.bits;
  design.enables = GalRequest.enables;
  design.expanders = !GalRequest.one_pass;
  design.pin_file = GalRequest.pin_lines;
  return design;
}

void PlaceGAL() {
  gal::Design design = GalDesignOfRun();
  GalRefusals.clear();
  if (!GalRequest.pin_file_why.empty()) {
    design.pin_file.clear();
    GalPlaced = gal::Placed::PinFileUnreadable(std::move(design), GalRequest.pin_file_why);
    return;
  }
  if (!GalRequest.automatic) {
    GalPlaced = gal::Place(std::move(design));
  } else {
    gal::Choice choice = gal::PlaceOnFirstThatFits(std::move(design));
    GalPlaced = std::move(choice.placed);
    GalRefusals = std::move(choice.refusals);
    GalDevice = GalPlaced.design().device;
  }
  // A check of one map alone has no use for a split unless asked.
  const bool checking_one = !GalRequest.verify.empty() && GalRequest.verify_pair.empty() && !GalRequest.split;
  if (!GalPlaced.fits() && !GalPlaced.placement().pin_file_fault && !checking_one) FindSplit();
}

// Whether D4 to D7 are 0 at every address the PROM gives, and some is
// given: a 4-bit PROM stored a nibble a byte.
bool HighNibbleZero() {
  if (PROM.OZ == nullptr || PROM.DC == nullptr) return false;
  bool defined = false;
  for (IntTyp a = 0; a < PROM.LG; ++a) {
    if ((PROM.DC[a] & 0xF0) == 0) continue;
    defined = true;
    if ((PROM.OZ[a] & PROM.DC[a] & 0xF0) != 0) return false;
  }
  return defined;
}

namespace {

// The last lines of a design that fits no pinout: the refusal, which
// names every limit met, and then anything that says where else the PROM
// could go: for the run's design, what two devices would do.
void ReportRefusal(const gal::Placed& placed) {
  ReportLine(" %s\n", gal::Refusal(placed).c_str());
  if (&placed == &GalPlaced && GalSplitLooked) ReportLine(" %s\n", SplitAdvice().c_str());
}

}  // namespace

void ReportGAL() {
  const gal::Design& design = GalPlaced.design();
  // Where nothing fits, the table is the nearest miss, as the refusal says.
  const gal::Placement& p =
      GalPlaced.placement().nearest ? *GalPlaced.placement().nearest : GalPlaced.placement();
  if (!PromAddresses) {
    // A guessed size is what drops address lines; say what it gave.
    const std::string lines = NI == 0   ? std::string("none")
                              : NI == 1 ? std::string("A0")
                                        : "A0 to " + gal::SignalName('A', static_cast<unsigned>(NI - 1));
    const std::string from =
        GalRequest.widening_line < 0
            ? "as far as the PROM File reaches"
            : "to the pin file's " + gal::SignalName('A', static_cast<unsigned>(GalRequest.widening_line));
    ReportLine(" Address lines: %s, %s (--size sets the PROM's size).\n", lines.c_str(), from.c_str());
  }
  for (const std::string& refusal : GalRefusals) ReportLine(" %s\n", refusal.c_str());
  // --bits 0-7 reads as no --bits at all here; the hint then does no harm.
  if (design.bits == 0xFF && HighNibbleZero())
    ReportLine(" D4 to D7 are 0 at every address the PROM gives: --bits 0-3 leaves them out.\n");
  if (p.pin_file_fault) {
    ReportLine(" %s\n", gal::Refusal(GalPlaced).c_str());
    return;
  }
  if (GalRequest.split && GalSplit) {
    ReportSplit();
    return;
  }
  ReportPlaced(GalPlaced, Chosen);
}

void ReportPlaced(const gal::Placed& placed, const std::array<ChosenTyp, 8>& chosen, std::string_view label) {
  const gal::Design& design = placed.design();
  // Where nothing fits, the table is the nearest miss, as the refusal says.
  const gal::Placement& p = placed.placement().nearest ? *placed.placement().nearest : placed.placement();
  std::string heading = gal::DeviceName(design.device);
  if (gal::HasModes(design.device))
    heading += p.mode == gal::Mode::kSimple ? ", simple mode" : ", complex mode";
  if (!p.fits) {
    heading += ", no pinout fits; the nearest miss";
  } else if (design.pin_file.empty()) {
    heading += p.default_pinout ? ", default pinout" : ", not the default pinout, which does not fit";
  } else {
    heading += ", the pin file's pins, the others default";
    std::string moved;
    for (unsigned b : p.moved) moved += (moved.empty() ? "" : ", ") + gal::SignalName('D', b);
    if (!moved.empty()) heading += "; " + moved + " moved, as the default pins do not fit";
  }
  ReportLine(" %s%s\n", std::string(label).c_str(), heading.c_str());
  ReportLine(" Signal    Pin  Name      Terms  Minimum     Cell  Fits\n");
  for (unsigned k = 0; k < NI; ++k) {
    const std::string signal = gal::SignalName('A', k);
    // A line that enables has its row among the enables.
    if (std::any_of(design.enables.begin(), design.enables.end(),
                    [k](const gal::Enable& e) { return e.line == static_cast<int>(k); }))
      continue;
    if (p.address_pin[k] != 0 && (p.used_lines >> k & 1u) == 0) {
      Row(signal, p.address_pin[k], "not used (pinned)", "");
    } else if (p.address_pin[k] != 0) {
      Row(signal, p.address_pin[k], p.address_name[k], "");
    } else {
      Row(signal, 0, (p.used_lines >> k & 1u) != 0 ? "no pin left" : "not used", "");
    }
  }
  for (unsigned e = 0; e < design.enables.size(); ++e) {
    const gal::Enable& enable = design.enables[e];
    const std::string signal = (enable.active_low ? "/" : "") + enable.name;
    Row(signal, p.enable_pin[e], p.enable_pin[e] != 0 ? p.enable_name[e] : "no pin left", "");
  }
  for (unsigned b = 0; b < 8; ++b) {
    const std::string signal = gal::SignalName('D', b);
    if ((design.bits >> b & 1u) == 0) {
      Row(signal, 0, "not placed", "");
    } else if (p.data_pin[b] == 0) {
      Row(signal, 0, p.no_cell[b].empty() ? "no cell left" : p.no_cell[b], "");
    } else {
      char rest[160];
      // Where no cover of either sense can fit, say by how much at least:
      // the search stops there.
      const unsigned lower = std::min(chosen[b].lower, chosen[b].other_lower);
      const std::string expanders = ExpanderPins(p, b);
      const std::string fits = !expanders.empty() ? "two passes, " + expanders
                               : lower > p.capacity[b]
                                   ? "no, over by at least " + std::to_string(lower - p.capacity[b])
                                   : FitText(p.rows[b], p.capacity[b]);
      // A search stopped short has only its bound to show, not -m's terms,
      // unless its cover is placed all the same, in two passes.
      const unsigned bound = expanders.empty() ? design.outputs[b].at_least : 0;
      const std::string terms =
          bound != 0 ? ">= " + std::to_string(bound) : std::to_string(design.outputs[b].terms.size());
      // Right-aligned under the heading: a longer bound takes the blanks before it.
      std::snprintf(rest, sizeof rest, "%7s  %-10s  %4u  %s", terms.c_str(),
                    bound != 0 ? "cut short" : MinimumText(chosen[b]).c_str(), p.capacity[b], fits.c_str());
      Row(signal, p.data_pin[b], p.data_name[b], rest);
    }
  }
  for (const gal::Placement::Expander& x : p.expanders) {
    char rest[96];
    std::snprintf(rest, sizeof rest, "  %5zu  %-10s  %4u  expander of %s", x.terms.size(), "", x.capacity,
                  gal::SignalName('D', x.bit).c_str());
    Row(x.name, x.pin, x.name, rest);
  }
  if (!p.expanders.empty()) {
    std::string outputs;
    unsigned two_pass = 0;
    for (unsigned b = 0; b < 8; ++b) {
      if (ExpanderPins(p, b).empty()) continue;
      outputs += (outputs.empty() ? "" : ", ") + gal::SignalName('D', b);
      ++two_pass;
    }
    ConsoleText((" " + outputs + (two_pass == 1 ? " passes" : " pass") +
                 " the array twice, through spare cells: twice the\n"
                 " propagation delay of the device's speed grade; pick a grade fast enough for\n"
                 " the board.\n")
                    .c_str());
    std::vector<unsigned> pins;
    for (const gal::Placement::Expander& x : p.expanders) pins.push_back(x.pin);
    std::sort(pins.begin(), pins.end());
    std::string list;
    for (unsigned pin : pins) list += (list.empty() ? "" : ", ") + std::to_string(pin);
    const bool one = pins.size() == 1;
    std::string line = std::string(one ? " Pin " : " Pins ") + list + (one ? " is an expander" : " are expanders") +
                       ": leave " + (one ? "it" : "them") + " unconnected on the board.";
    // Nine pins make the line too long for the console.
    if (line.size() > 79) line.replace(line.find(": leave"), 7, ":\n leave");
    ConsoleText((line + "\n").c_str());
  }
  for (const gal::Placement::Lent& lent : p.lent) {
    const std::string line = gal::SignalName('A', lent.line);
    ReportLine(" Pin %u, the own pin of %s, carries %s: no cover reads %s, and the board\n"
               " must not drive %s there.\n",
               lent.pin, line.c_str(), lent.carries.c_str(), line.c_str(), line.c_str());
  }
  for (unsigned pin : p.driving)
    ReportLine(" Pin %u carries nothing yet drives: simple mode cannot make its cell an input,\n"
               " and complex mode does not fit. Leave pin %u unconnected on the board.\n",
               pin, pin);
  if (!p.fits) ReportRefusal(placed);
}

gal::PromImage PromImage() {
  gal::PromImage prom;
  for (LdxTyp a = 0; a < PROM.LG; ++a) {
    prom.byte.push_back(static_cast<std::uint8_t>(PROM.OZ[a]));
    prom.defined.push_back(PROM.DC[a] == kDefined);
  }
  return prom;
}

void RefusePinFileFault() {
  const gal::Placement& placement = GalPlaced.placement();
  if (!placement.pin_file_fault) return;
  std::string detail = "Pin file " + GalRequest.pin_file;
  detail += placement.fault_line == 0 ? " " : ", line " + std::to_string(placement.fault_line) + ": ";
  Error(kCannotUsePinFile, " " + detail + placement.why + ".\n");
}

namespace {

// The output files' base name without its folder.
std::string BaseName() {
  const char* slash = std::strrchr(Filename, '/');
  return slash == nullptr ? Filename : slash + 1;
}

}  // namespace

std::string GalSignature() {
  const std::string base = BaseName();
  // The assemblers end the signature at a line end or a tab.
  std::string signature = base.empty() ? "VESKA" : base.substr(0, 8);
  for (char& c : signature) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
  }
  return signature;
}

void WriteDesign(const gal::Placed& placed, std::string_view part, const std::string& signature,
                 const std::string& note) {
  const std::string device = gal::DeviceName(placed.design().device);
  const OutputRow& source = OutputFor(std::string(part) + ".GAL");
  const OutputRow& fuses = OutputFor(std::string(part) + ".JED");
  // The source's lines end in LF alone, the fuse map's in CR LF already.
  Progress(source.role, OutputName(source));
  std::string description =
      "Made by veska 1.0 for the " + device + " from PROM File " + PromFileName() + ".\n" + note;
  WriteOutput(source, gal::SourceText(placed, signature, description));

  Progress(fuses.role, OutputName(fuses));
  std::string header = HeaderSafe("veska 1.0, " + device + ", design " + signature + ", from PROM File " +
                                  PromFileName());
  WriteOutput(fuses, gal::JedecText(placed, signature, header));

  if (GalRequest.svg) WriteDrawing(placed, part, BaseName().empty() ? signature : BaseName() + std::string(part));
}

void OutGAL() {
  const gal::Placement& placement = GalPlaced.placement();
  const bool split = GalRequest.split && GalSplit;
  // The PLD Design File and the Simulation File are complete whatever the
  // GAL side meets; the GAL files go in place with them only when written.
  if (placement.pin_file_fault || (!placement.fits && !split)) CommitOutputs(OutputGroup::kText);
  RefusePinFileFault();
  if (!placement.fits && !split) Error(kDoesNotFit);
  if (split) {
    OutSplit();
    return;
  }
  WriteDesign(GalPlaced, "", GalSignature(), "");
}
