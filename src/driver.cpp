// The driver: the command line, the order of the phases, and the heap
// balance at the end of a run.
#include "driver.h"

#include <optional>
#include <string>
#include <string_view>

#include "options.h"
#include "outputs.h"
#include "platform/platform.h"
#include "veska.h"

namespace {

// The base name of the files written, from -o: "-o DIR/" names a folder,
// and the files go there under the PROM File's own base name (its last
// part, to its first '.'), as they would without -o.
std::string OutputBase(const std::string& output, std::string_view prom) {
  if (!output.ends_with('/')) return output;
  prom.remove_prefix(prom.rfind('/') == std::string_view::npos ? 0 : prom.rfind('/') + 1);
  return output + std::string(prom.substr(0, prom.find('.')));
}

// The command line that needs no run: a wrong form, --version, --help or
// the usage text. The exit status where it ends the program here.
std::optional<int> AnswerAlone(const OptionsTyp& options) {
  if (!options.error.empty()) {
    // A wrong form of an option: one line where scripts look for it, and
    // nothing else.
    platform::ErrorWrite("veska: " + options.error + " (see veska --help)\n");
    return kWrongForm;
  }
  if (options.output && options.name != nullptr && OutputBase(*options.output, options.name).size() > kNameLength) {
    platform::ErrorWrite("veska: -o, --output: the name is longer than a path can be (see veska --help)\n");
    return kWrongForm;
  }
  if (options.version && !options.help) {
    platform::ConsoleWrite("veska 1.0\n");
    return 0;
  }
  return std::nullopt;
}

void Banner() {
  platform::ConsoleWrite("\n VESKA Version 1.0, PROM to PLD conversion program.\n");
  platform::ConsoleWrite(" Made by the veska project; please report problems on its issue tracker.\n\n");
}

// The globals a run starts from, from the options.
void TakeOptions(const OptionsTyp& options) {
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
  if (options.output) SetOutputName(OutputBase(*options.output, options.name).c_str());
  PlanOutputs(GalDevice.has_value());
  if (options.svg && GalDevice) AddOutput(DrawingRow());
  GalRequest.automatic = options.gal_auto;
  GalRequest.bits = options.bits.value_or(0xFF);
  GalRequest.enables = options.enables.value_or(std::vector<gal::Enable>{});
  GalRequest.pin_file = options.pin_file.value_or("");
  GalRequest.verify = options.verify.value_or("");
  GalRequest.one_pass = options.one_pass;
  GalRequest.svg = options.svg;
}

void ReadInput() {
  platform::ConsoleWrite(" Reading PROM File: " + PromFileName() + ".....\n");
  if (RawFile != nullptr) {
    ReadRaw();
  } else {
    ReadProm();
  }
  ReadPinFile();
  FillHoles();
}

// The eight equations, each cover released once written, then the report
// of the covers or of their place on the GAL.
void WriteEquations(bool minimal) {
  Progress("PLD Design File", NameWith(".PLD"));
  for (BB = 0; BB < 8; ++BB) {
    if (minimal) {
      MinCover();
    } else {
      Minimize();
    }
    OutPLD();
    ReleaseTable(PRODUCT);
  }
  if (GalDevice) {
    PlaceGAL();
    ReportGAL();
  } else if (minimal) {
    ReportCovers();
  }
}

// The vectors, while PROM still exists; then PROM released.
void WriteVectors() {
  Progress("Simulation File", NameWith(".SI"));
  OutSI();
  platform::HeapRelease(PROM.OZ);
  platform::HeapRelease(PROM.DC);
  PROM.OZ = PROM.DC = nullptr;
}

// --verify in place of the files: the fuse map checked, then PROM
// released.
void CheckFuseMap() {
  VerifyJED();
  platform::HeapRelease(PROM.OZ);
  platform::HeapRelease(PROM.DC);
  PROM.OZ = PROM.DC = nullptr;
}

// The closing lines, and every output put in place.
void Commit() {
  EndFile();
  if (GalDevice) OutGAL();
  CommitOutputs();
}

}  // namespace

int RunVeska(int argc, char* argv[]) {
  const OptionsTyp options = ParseOptions(argc, argv);
  if (std::optional<int> status = AnswerAlone(options)) return *status;
  ResetGlobals();
  LdxTyp M1 = platform::HeapFree();
  Banner();
  if (options.help || options.usage) {
    Message();
    if (options.help) {
      platform::ConsoleWrite("\n");
      platform::ConsoleWrite(OptionsHelp());
    }
    return 0;
  }
  TakeOptions(options);
  ReadInput();
  if (!GalRequest.verify.empty()) {
    CheckFuseMap();
  } else {
    InitFile();
    WriteEquations(options.minimal);
    WriteVectors();
    Commit();
  }
  platform::ConsoleWrite("\n Done successfully. \n");

  LdxTyp M2 = platform::HeapFree();
  if (M2 != M1) Error(kOutOfMemory);
  return 0;
}
