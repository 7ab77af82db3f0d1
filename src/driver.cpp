// The driver: the command line, the order of the phases, and the heap
// balance at the end of a run.
#include "driver.h"

#include "options.h"
#include "platform/platform.h"
#include "veska.h"

int RunVeska(int argc, char* argv[]) {
  const OptionsTyp options = ParseOptions(argc, argv);
  if (!options.error.empty()) {
    // A wrong form of an option: one line where scripts look for it, and
    // nothing else.
    platform::ErrorWrite("veska: " + options.error + " (see veska --help)\n");
    return kWrongForm;
  }
  if (options.version && !options.help) {
    platform::ConsoleWrite("veska 1.0\n");
    return 0;
  }
  ResetGlobals();
  LdxTyp M1 = platform::HeapFree();
  platform::ConsoleWrite("\n VESKA Version 1.0, PROM to PLD conversion program.\n");
  platform::ConsoleWrite(" Made by the veska project; please report problems on its issue tracker.\n\n");
  if (options.help || options.usage) {
    Message();
    if (options.help) {
      platform::ConsoleWrite("\n");
      platform::ConsoleWrite(OptionsHelp());
    }
    return 0;
  }
  const bool minimal = options.minimal;
  RawFile = options.binary ? options.name : nullptr;
  GalDevice = options.device;
  Fill = options.fill;
  if (options.size) PromAddresses = options.size->addresses;
  if (!SetFilename(options.name)) {
    // Longer than any path: no such file can be opened.
    platform::ConsoleWrite(std::string(" Reading PROM File: ") + options.name + (RawFile ? "" : ".HEX") + ".....\n");
    Error(kCannotOpenProm);
  }
  if (RawFile == nullptr) FindPromFile();
  if (options.output) SetOutputName(options.output->c_str());
  GalRequest = GalRequestTyp{options.gal_auto, options.bits.value_or(0xFF),
                             options.enables.value_or(std::vector<gal::Enable>{}), options.pin_file.value_or("")};

  platform::ConsoleWrite(" Reading PROM File: " + PromFileName() + ".....\n");
  if (RawFile != nullptr) {
    ReadRaw();
  } else {
    ReadProm();
  }
  FillHoles();
  InitFile();

  Progress("PLD Design File", NameWith(".PLD"));
  for (BB = 0; BB < 8; ++BB) {
    if (minimal) {
      MinCover();
    } else {
      Minimize();
    }
    OutPLD();
    platform::HeapRelease(PRODUCT.OZ);
    platform::HeapRelease(PRODUCT.DC);
    PRODUCT.OZ = PRODUCT.DC = nullptr;
  }
  if (GalDevice) {
    PlaceGAL();
    ReportGAL();
  } else if (minimal) {
    ReportCovers();
  }

  Progress("Simulation File", NameWith(".SI"));
  OutSI();
  platform::HeapRelease(PROM.OZ);
  platform::HeapRelease(PROM.DC);
  PROM.OZ = PROM.DC = nullptr;

  EndFile();
  // The PLD Design File and the Simulation File are complete: they take
  // the old ones' places whatever the GAL files meet.
  CommitOutput(".PLD", kCannotWritePld);
  CommitOutput(".SI", kCannotWriteSi);
  if (GalDevice) {
    OutGAL();
    CommitOutput(".GAL", kCannotWriteGal);
    CommitOutput(".JED", kCannotWriteJed);
  }
  platform::ConsoleWrite("\n Done successfully. \n");

  LdxTyp M2 = platform::HeapFree();
  if (M2 != M1) Error(kOutOfMemory);
  return 0;
}
