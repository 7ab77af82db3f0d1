// The globals, and the services that several phases share: the names of
// the files, the overwrite question, the time stamps, the heap.
#include "veska.h"

#include <cstring>

#include "platform/platform.h"

char Filename[kNameLength + 1];
char InFileTime[kTimeBuffer];
char ThisTime[kTimeBuffer];
IntTyp NI;
IntTyp BB;
TruTyp PROM;
TruTyp PRODUCT;
const char* RawFile;
std::optional<gal::Device> GalDevice;
std::array<ChosenTyp, 8> Chosen;
gal::Design GalDesign;
gal::Placement GalPlacement;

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

std::string NameWith(const char* extension) { return std::string(Filename) + extension; }

std::string PromFileName() { return RawFile != nullptr ? std::string(RawFile) : NameWith(".HEX"); }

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

void AskOverwrite(const char* role, const std::string& name, ErrTyp code) {
  if (!platform::CanOpenForReading(name.c_str())) return;
  platform::ConsoleWrite(" ");
  platform::ConsoleWrite(role);
  platform::ConsoleWrite(", ");
  platform::ConsoleWrite(name);
  platform::ConsoleWrite(", already exists. Overwrite? [N]\b\b");
  platform::ConsoleFlush();
  int c = platform::ConsoleReadChar();
  if (c != 'Y' && c != 'y') Error(code);
  platform::ConsoleReadChar();  // the line end after a one-letter answer
}

void TakeTimes(std::FILE* file) {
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
