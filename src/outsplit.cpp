// The PROM over two devices (--split): the search where one device does
// not hold it, the report of both devices and how to wire them, and their
// files, NAME-A.GAL, NAME-A.JED, NAME-B.GAL and NAME-B.JED (with --svg
// NAME-A.svg and NAME-B.svg).
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "gal/split.h"
#include "outgal.h"
#include "outputs.h"
#include "veska.h"

namespace {

// Looks for a way to spread the PROM over two devices, then reports it, advises on it or writes
// its files. FindSplit stores the first split found in GalSplit; ReportSplit and OutSplit read it
// without a test, so they may run only after a search that succeeded, while SplitAdvice handles
// both results. Side 0 is device A and side 1 device B throughout, in these labels as in
// split.half and split.covers.
constexpr const char* kSide[2] = {"A", "B"};

// The devices a split may use: the run's, or with -g auto each in turn,
// smallest first.
std::vector<gal::Device> SplitDevices() {
  std::vector<gal::Device> devices;
  // The order of AllDevices is kept, so a caller that stops at its first fit gets the earliest in
  // that order. GalDevice is read only where the run is not automatic.
  for (const gal::DeviceFacts& f : gal::AllDevices())
    if (GalRequest.automatic || f.device == *GalDevice) devices.push_back(f.device);
  return devices;
}

// The run's design over two of `device`.
std::optional<gal::Split> SplitOn(gal::Device device) {
  // A copy, so that trying another device leaves the placed design as it was.
  gal::Design design = GalPlaced.design();
  design.device = device;
  return gal::SplitOver(design, PromImage(), gal::LargestCell(device));
}

std::string Pair(gal::Device device) { return std::string("two ") + gal::DeviceName(device) + "s"; }

// The Minimum column of a half: the whole PROM's bounds where its covers
// are the whole PROM's, else those of its own search.
std::array<ChosenTyp, 8> HalfBounds(const gal::Split& split, unsigned side) {
  if (split.by == gal::Split::By::kBits) return Chosen;
  std::array<ChosenTyp, 8> bounds{};
  for (unsigned b = 0; b < 8; ++b) {
    const cover::Cover& c = split.covers[side][b];
    const gal::Output& output = split.half[side].design().outputs[b];
    bounds[b].cubes = output.terms;
    bounds[b].OS = output.active_high ? 1 : 0;
    bounds[b].proven = c.proven;
    bounds[b].lower = bounds[b].other_lower = c.lower;
  }
  return bounds;
}

// Pin 0 means that the signal has no pin on that device, and prints as a dash.
std::string PinText(unsigned pin) { return pin == 0 ? std::string("-") : std::to_string(pin); }

// Every signal that reaches either device, with its pin on each.
void ReportWiring(const gal::Split& split) {
  const gal::Placement& a = split.half[0].placement();
  const gal::Placement& b = split.half[1].placement();
  ReportLine(" Wiring, each signal to its pin on both devices:\n");
  ReportLine(" Signal    A pin  B pin\n");
  auto row = [](const std::string& signal, unsigned pa, unsigned pb) {
    ReportLine(" %-9s %5s  %5s\n", signal.c_str(), PinText(pa).c_str(), PinText(pb).c_str());
  };
  const std::vector<gal::Enable>& enables = split.half[0].design().enables;
  for (unsigned k = 0; k < split.half[0].design().lines; ++k) {
    // An address line that also serves as an enable is shown at its enable pin, which replaces the
    // address pin in the same row.
    unsigned pa = a.address_pin[k], pb = b.address_pin[k];
    for (unsigned e = 0; e < enables.size(); ++e) {
      if (enables[e].line == static_cast<int>(k)) {
        pa = a.enable_pin[e];
        pb = b.enable_pin[e];
      }
    }
    if (pa != 0 || pb != 0) row(gal::SignalName('A', k), pa, pb);
  }
  for (unsigned e = 0; e < enables.size(); ++e) {
    // Enables tied to an address line were covered by the loop above; a negative line marks one
    // that goes by its own name.
    if (enables[e].line < 0)
      row((enables[e].active_low ? "/" : "") + enables[e].name, a.enable_pin[e], b.enable_pin[e]);
  }
  for (unsigned bit = 0; bit < 8; ++bit)
    if (a.data_pin[bit] != 0 || b.data_pin[bit] != 0)
      row(gal::SignalName('D', bit), a.data_pin[bit], b.data_pin[bit]);
  if (split.by == gal::Split::By::kBits) {
    ReportLine(
        " Each data bit comes from one device alone; the address lines and enables go\n"
        " to both.\n");
    return;
  }
  const std::string line = gal::SignalName('A', split.line);
  ReportLine(
      " Tie each data pin of A to the same bit's pin of B: %s selects, A driving while\n"
      " it is low and B while it is high, the other floating. While %s changes, both\n"
      " may drive for up to the difference between the devices' enable and disable\n"
      " times (the one's output enable time less the other's output disable time).\n",
      line.c_str(), line.c_str());
}

}  // namespace

void FindSplit() {
  // Set before the search, so that an empty GalSplit can be told from one never looked for.
  GalSplitLooked = true;
  const std::vector<gal::Device> devices = SplitDevices();
  for (gal::Device device : devices) {
    // Each try overwrites GalSplit, so it ends empty when no device fits.
    if ((GalSplit = SplitOn(device))) return;
  }
}

void ReportSplit() {
  const gal::Split& split = *GalSplit;
  ReportLine(" %s\n", gal::Refusal(GalPlaced).c_str());
  const gal::Device device = split.half[0].design().device;
  ReportLine(" --split: %s, %s.\n", Pair(device).c_str(), gal::SplitText(split).c_str());
  for (unsigned side = 0; side < 2; ++side) {
    const std::string label =
        std::string("Device ") + kSide[side] + ", " + NameWith(side == 0 ? "-A.JED" : "-B.JED") + ": ";
    ReportPlaced(split.half[side], HalfBounds(split, side), label);
  }
  ReportWiring(split);
}

std::string SplitAdvice() {
  // One byte for each address: 11 lines give 1 << 11, or 2048 bytes.
  const std::string eprom = "an EPROM of at least " + std::to_string(1u << NI) +
                            " bytes would, on an adapter, with the PROM File as its image.";
  if (GalSplit) {
    const gal::Device device = GalSplit->half[0].design().device;
    return "--split fits it on " + Pair(device) + ", " + gal::SplitText(*GalSplit) + ".";
  }
  const std::string none =
      "No pair of these devices holds it, split by data bits or by an address line: " + eprom;
  // With -g auto, FindSplit goes through every device, so another search could find nothing new.
  if (GalRequest.automatic) return none;
  // The run's device alone was tried; another kind's pair may still hold it.
  for (const gal::DeviceFacts& f : gal::AllDevices()) {
    if (f.device == *GalDevice) continue;
    // A whole new search for each other device, its result kept local: GalSplit stays empty even
    // when one fits.
    if (std::optional<gal::Split> other = SplitOn(f.device))
      return "No pair of " + std::string(gal::DeviceName(*GalDevice)) + "s holds it; --split with -g " +
             f.part + " fits it on " + Pair(f.device) + ", " + gal::SplitText(*other) + ".";
  }
  return none;
}

void OutSplit() {
  const gal::Split& split = *GalSplit;
  std::vector<OutputRow> rows;
  for (const char* side : kSide) {
    const std::string part = std::string("-") + side;
    rows.push_back(SourceRow(part));
    rows.push_back(FuseMapRow(part));
    if (GalRequest.svg) rows.push_back(DrawingRow(part));
  }
  // Must come before WriteDesign, so that the new rows are in the table and opened by then. A
  // suffix that was not planned, as .svg may be, matches no row and does nothing.
  ReplaceOutputs({".GAL", ".JED", ".svg"}, rows);
  // Six characters at most leave room for -A or -B within eight, and the two devices get different
  // signatures.
  const std::string base = GalSignature().substr(0, 6);
  for (unsigned side = 0; side < 2; ++side) {
    const std::string suffix = std::string("-") + kSide[side];
    const std::string note =
        std::string("Device ") + kSide[side] + " of two, split " + gal::SplitText(split) + ".\n";
    WriteDesign(split.half[side], suffix, base + suffix, note);
  }
}
