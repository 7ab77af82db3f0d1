// The -g phases: the chosen covers placed on the device once, the console
// report of where they go, and, after the PLD Design File and the
// Simulation File are complete, the design as source for the open GAL
// assemblers (NAME.GAL) and its JEDEC fuse map (NAME.JED).
#include <cstring>
#include <string>

#include "gal.h"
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

}  // namespace

void PlaceGAL() {
  GalDesign = gal::Design{};
  GalDesign.device = *GalDevice;
  GalDesign.lines = NI;
  for (unsigned b = 0; b < 8; ++b) GalDesign.outputs[b] = {Chosen[b].OS != 0, Chosen[b].cubes};
  GalPlacement = gal::Place(GalDesign);
}

void ReportGAL() {
  const gal::Placement& placement = GalPlacement;
  const char* device = gal::DeviceName(GalDesign.device);
  if (!placement.lines_fit) {
    ReportLine(" %s: %u address lines, the device takes %u.\n", device, NI, gal::InputCount(GalDesign.device));
  } else if (NI > 0) {
    std::string pins;
    for (unsigned k = 0; k < NI; ++k) {
      pins += ' ';
      pins += std::to_string(placement.address_pin[k]);
    }
    ReportLine(" %s: A0 to A%u on pins%s\n", device, NI - 1, pins.c_str());
  }
  ReportLine(" Output  Pin  Terms  Minimum     Cell  Fits\n");
  for (unsigned b = 0; b < 8; ++b) {
    const std::size_t terms = GalDesign.outputs[b].terms.size();
    ReportLine(" D%u      %3u  %5zu  %-10s  %4u  %s\n", b, placement.data_pin[b], terms,
               Chosen[b].proven ? "proven" : "not proven", placement.capacity[b],
               FitText(placement.rows[b], placement.capacity[b]).c_str());
  }
}

void OutGAL() {
  if (!GalPlacement.fits) Error(kDoesNotFit);

  const std::string GalName = NameWith(".GAL");
  const std::string JedName = NameWith(".JED");
  // Both answers before either file is written: a refusal writes neither.
  AskOverwrite("GAL Source File", GalName, kCannotWriteGal);
  AskOverwrite("JEDEC File", JedName, kCannotWriteJed);

  const char* slash = std::strrchr(Filename, '/');
  std::string base = slash == nullptr ? Filename : slash + 1;
  // The assemblers end the signature at a line end or a tab.
  std::string signature = base.empty() ? "VESKA" : base.substr(0, 8);
  for (char& c : signature) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
  }
  const std::string device = gal::DeviceName(GalDesign.device);

  // The source's lines end in LF alone, the fuse map's in CR LF already.
  Progress("GAL Source File", GalName);
  std::string description = "Made by veska 1.0 for the " + device + " from PROM File " + PromFileName() + ".\n";
  if (!platform::WriteWhole(GalName.c_str(), gal::SourceText(GalDesign, GalPlacement, signature, description))) {
    Error(kCannotWriteGal);
  }

  Progress("JEDEC File", JedName);
  std::string header = HeaderSafe("veska 1.0, " + device + ", design " + signature + ", from PROM File " +
                                  PromFileName());
  if (!platform::WriteWhole(JedName.c_str(), gal::JedecText(GalDesign, GalPlacement, signature, header))) {
    Error(kCannotWriteJed);
  }
}
