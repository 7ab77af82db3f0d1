// The GAL files of -g, after the PLD Design File and the Simulation File
// are complete: the design as source for the open GAL assemblers
// (NAME.GAL) and its JEDEC fuse map (NAME.JED).
#include <cstdio>
#include <cstring>
#include <string>

#include "gal/gal.h"
#include "mincover.h"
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

void Progress(const char* before, const char* name) {
  platform::ConsoleWrite(before);
  platform::ConsoleWrite(name);
  platform::ConsoleWrite(".....\n");
}

}  // namespace

void OutGAL() {
  const gal::Design design = ChosenDesign();
  const gal::Placement placement = gal::Place(design);
  if (!placement.fits) Error(kDoesNotFit);

  char GalName[kNameBuffer];
  char JedName[kNameBuffer];
  std::snprintf(GalName, sizeof GalName, "%s.GAL", Filename);
  std::snprintf(JedName, sizeof JedName, "%s.JED", Filename);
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
  const std::string device = gal::DeviceName(design.device);

  // The source's lines end in LF alone, the fuse map's in CR LF already.
  Progress(" Generating GAL Source File: ", GalName);
  std::string description = "Made by veska 1.0 for the " + device + " from PROM File " + PromFileName() + ".\n";
  if (!platform::WriteWhole(GalName, gal::SourceText(design, placement, signature, description))) Error(kCannotWriteGal);

  Progress(" Generating JEDEC File: ", JedName);
  std::string header = HeaderSafe("veska 1.0, " + device + ", design " + signature + ", from PROM File " +
                                  PromFileName());
  if (!platform::WriteWhole(JedName, gal::JedecText(design, placement, signature, header))) Error(kCannotWriteJed);
}
