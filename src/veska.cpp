// The driver and the globals: the command line, the order of the phases,
// and the heap balance at the end of a run.
#include "veska.h"

#include <cstring>

#include "options.h"
#include "platform/platform.h"

char Filename[kNameLength + 1];
char InFileTime[kTimeBuffer];
char ThisTime[kTimeBuffer];
IntTyp NI;
IntTyp BB;
TruTyp PROM;
TruTyp PRODUCT;
FlgTyp Minimal;
const char* RawFile;
FlgTyp GalTarget;

namespace {

void Progress(const char* before, const char* after) {
  platform::ConsoleWrite(before);
  platform::ConsoleWrite(Filename);
  platform::ConsoleWrite(after);
}

}  // namespace

std::string PromFileName() { return RawFile != nullptr ? std::string(RawFile) : std::string(Filename) + ".HEX"; }

void SetFilename(const char* argument) {
  std::strncpy(Filename, argument, kNameLength);
  Filename[kNameLength] = '\0';
  // Only the file name loses its extension; a '.' in a directory part
  // ("./", "../", "rev.2/") belongs to the path.
  const char* slash = std::strrchr(Filename, '/');
  IntTyp i = slash == nullptr ? 0 : static_cast<IntTyp>(slash - Filename + 1);
  while (Filename[i] != '\0' && Filename[i] != '.') ++i;
  Filename[i] = '\0';
}

int RunVeska(int argc, char* argv[]) {
  const OptionsTyp options = ParseOptions(argc, argv);
  if (options.version && !options.help) {
    platform::ConsoleWrite("veska 1.0\n");
    return 0;
  }
  LdxTyp M1 = platform::HeapFree();
  platform::ConsoleWrite("\n VESKA Version 1.0, PROM to PLD conversion program.\n");
  platform::ConsoleWrite(" Made by the veska project; please report problems on its issue tracker.\n\n");
  if (options.help || options.usage) {
    Message();
    if (options.help) {
      platform::ConsoleWrite("\n");
      platform::ConsoleWrite(kOptionsHelp);
    }
    return 0;
  }
  Minimal = options.minimal ? 1 : 0;
  RawFile = options.binary ? options.name : nullptr;
  GalTarget = options.device ? static_cast<FlgTyp>(1 + static_cast<unsigned>(*options.device)) : 0;
  SetFilename(options.name);

  platform::ConsoleWrite(" Reading PROM File: " + PromFileName() + ".....\n");
  if (RawFile != nullptr) {
    ReadRaw();
  } else {
    ReadProm();
  }
  InitFile();

  Progress(" Generating PLD Design File: ", ".PLD.....\n");
  for (BB = 0; BB < 8; ++BB) {
    if (Minimal != 0) {
      MinCover();
    } else {
      Minimize();
    }
    OutPLD();
    platform::HeapRelease(PRODUCT.OZ);
    platform::HeapRelease(PRODUCT.DC);
    PRODUCT.OZ = PRODUCT.DC = nullptr;
  }
  if (Minimal != 0) ReportCovers();

  Progress(" Generating Simulation File: ", ".SI.....\n");
  OutSI();
  platform::HeapRelease(PROM.OZ);
  platform::HeapRelease(PROM.DC);
  PROM.OZ = PROM.DC = nullptr;

  EndFile();
  if (GalTarget != 0) OutGAL();
  platform::ConsoleWrite("\n Done successfully. \n");

  LdxTyp M2 = platform::HeapFree();
  if (M2 != M1) Error(kOutOfMemory);
  return 0;
}
