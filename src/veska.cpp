// The globals, and the services that several phases share: the names of
// the files, the overwrite question, the time stamps, the heap.
#include "veska.h"

#include <cstring>

#include "outputs.h"
#include "platform/platform.h"

char Filename[kNameLength + 1];
char InFileTime[kTimeBuffer];
char ThisTime[kTimeBuffer];
IntTyp NI;
IntTyp BB;
TruTyp PROM;
TruTyp PRODUCT;
const char* RawFile;
std::string PromFile;
bool PromOnStandardInput = false;
std::optional<gal::Device> GalDevice;
std::optional<IntTyp> Fill;
std::optional<LdxTyp> PromAddresses;
std::array<ChosenTyp, 8> Chosen;
gal::Placed GalPlaced;
GalRequestTyp GalRequest;
std::vector<std::string> GalRefusals;
std::optional<gal::Split> GalSplit;
bool GalSplitLooked = false;

void ReleaseTable(TruTyp& table) {
  platform::HeapRelease(table.OZ);
  platform::HeapRelease(table.DC);
  table.OZ = table.DC = nullptr;
}

void ResetGlobals() {
  for (TruTyp* table : {&PROM, &PRODUCT}) {
    ReleaseTable(*table);
    *table = TruTyp{};
  }
  Filename[0] = InFileTime[0] = ThisTime[0] = '\0';
  NI = BB = 0;
  RawFile = nullptr;
  PromFile.clear();
  PromOnStandardInput = false;
  GalDevice.reset();
  Fill.reset();
  PromAddresses.reset();
  Chosen = {};
  GalPlaced = {};
  GalRequest = {};
  GalRefusals.clear();
  GalSplit.reset();
  GalSplitLooked = false;
  PlanOutputs(false);
}

bool SetOutputName(const char* name) {
  if (std::strlen(name) > kNameLength) return false;
  std::strcpy(Filename, name);
  return true;
}

bool SetFilename(const char* argument) {
  if (!SetOutputName(argument)) return false;
  // Only the file name loses its extension; a '.' in a directory part
  // ("./", "../", "rev.2/") belongs to the path.
  const char* slash = std::strrchr(Filename, '/');
  std::size_t i = slash == nullptr ? 0 : static_cast<std::size_t>(slash - Filename + 1);
  while (Filename[i] != '\0' && Filename[i] != '.') ++i;
  Filename[i] = '\0';
  return true;
}

std::string NameWith(const char* extension) { return std::string(Filename) + extension; }

void FindPromFile() {
  PromFile = NameWith(".HEX");
  // Dumps written elsewhere often have a lower-case extension; the file
  // systems the name first came from had no case at all.
  if (!platform::NameExists(PromFile.c_str())) {
    if (std::optional<std::string> other = platform::OnlyCaseOf(Filename, ".HEX")) PromFile = *other;
  }
}

std::string PromFileName() {
  if (RawFile != nullptr) return RawFile;
  return PromFile.empty() ? NameWith(".HEX") : PromFile;
}

void Progress(const char* role, const std::string& name) {
  platform::ConsoleWrite(" Generating ");
  platform::ConsoleWrite(role);
  platform::ConsoleWrite(": " + name + ".....\n");
}

IntTyp* AllocateOrFail(LdxTyp entries) {
  IntTyp* block = platform::HeapAllocate(entries);
  if (block == nullptr) Error(kOutOfMemory);
  return block;
}

void ResizeProm(LdxTyp entries) {
  for (IntTyp** table : {&PROM.OZ, &PROM.DC}) {
    IntTyp* grown = platform::HeapResize(*table, entries);
    if (grown == nullptr) Error(kOutOfMemory);
    *table = grown;
  }
}

void MarkUndefined(LdxTyp from, LdxTyp to) {
  for (LdxTyp a = from; a < to; ++a) PROM.OZ[a] = PROM.DC[a] = 0;
}

void AskOverwrite(const char* role, const std::string& name, ErrTyp code) {
  if (!platform::NameExists(name.c_str())) return;
  platform::ConsoleWrite(" ");
  platform::ConsoleWrite(role);
  platform::ConsoleWrite(", ");
  platform::ConsoleWrite(name);
  platform::ConsoleWrite(", already exists. Overwrite? [N]\b\b");
  platform::ConsoleFlush();
  // The PROM File's own bytes are no answer: a run reading it from
  // standard input cannot ask.
  if (PromOnStandardInput) Error(code, " The PROM File is read from standard input, so no answer can come from it.\n");
  // The answer is its whole line, so that "yes" or "Y\r\n" cannot spill
  // into the next question; nothing after the line end is read.
  const std::optional<std::string> answer = platform::ConsoleReadAnswer();
  if (!answer || answer->empty() || (answer->front() != 'Y' && answer->front() != 'y')) Error(code);
}

void TakeTimes(std::FILE* file) {
  PromOnStandardInput = platform::IsStandardInput(file);
  platform::FormatTimeText(InFileTime, platform::UnpackDos(platform::FileStamp(file)));
  platform::CivilTime now{};
  platform::ClockDate(now.month, now.day, now.year);
  platform::ClockTime(now.hour, now.minute, now.second);
  platform::FormatTimeText(ThisTime, now);
}

void ConsoleText(const char* text) { platform::ConsoleWrite(text); }

std::string FitText(std::size_t terms, unsigned capacity) {
  return terms <= capacity ? std::string("yes") : "no, " + std::to_string(terms - capacity) + " over";
}

std::string MinimumText(const ChosenTyp& chosen) {
  if (chosen.lower >= chosen.cubes.size()) return "proven";
  return ">= " + std::to_string(chosen.lower);
}
