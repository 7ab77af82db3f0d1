#include "veska.h"

#include <cstring>

#include "platform.h"

char Filename[101];
char InFileTime[51];
char ThisTime[51];
IntTyp NI;
IntTyp BB;
TruTyp PROM;
TruTyp PRODUCT;

namespace {

void Progress(const char* before, const char* after) {
  platform::ConsoleWrite(before);
  platform::ConsoleWrite(Filename);
  platform::ConsoleWrite(after);
}

}  // namespace

void SetFilename(const char* argument) {
  std::strncpy(Filename, argument, 100);
  Filename[100] = '\0';
  // Only the file name loses its extension; a '.' in a directory part
  // ("./", "../", "rev.2/") belongs to the path.
  const char* slash = std::strrchr(Filename, '/');
  IntTyp i = slash == nullptr ? 0 : static_cast<IntTyp>(slash - Filename + 1);
  while (Filename[i] != '\0' && Filename[i] != '.') ++i;
  Filename[i] = '\0';
}

int RunVeska(int argc, char* argv[]) {
  LdxTyp M1 = platform::HeapFree();
  platform::ConsoleWrite("\n VESKA Version 1.0, PROM to PLD conversion program.\n");
  platform::ConsoleWrite(" Made by the veska project; please report problems on its issue tracker.\n\n");
  if (argc != 2) {
    Message();
    return 0;
  }
  SetFilename(argv[1]);

  Progress(" Reading PROM File: ", ".HEX.....\n");
  ReadProm();
  InitFile();

  Progress(" Generating PLD Design File: ", ".PLD.....\n");
  for (BB = 0; BB < 8; ++BB) {
    Minimize();
    OutPLD();
    platform::HeapRelease(PRODUCT.OZ);
    platform::HeapRelease(PRODUCT.DC);
    PRODUCT.OZ = PRODUCT.DC = nullptr;
  }

  Progress(" Generating Simulation File: ", ".SI.....\n");
  OutSI();
  platform::HeapRelease(PROM.OZ);
  platform::HeapRelease(PROM.DC);
  PROM.OZ = PROM.DC = nullptr;

  EndFile();
  platform::ConsoleWrite("\n Done successfully. \n");

  LdxTyp M2 = platform::HeapFree();
  if (M2 != M1) Error(100);
  return 0;
}

#ifndef VESKA_NO_MAIN
int main(int argc, char* argv[]) {
  platform::PrepareProcess();
  try {
    return RunVeska(argc, argv);
  } catch (const RunEnd& end) {
    return end.code;
  }
}
#endif
