// The single failure path: the code's two lines on the console, then the
// end of the run with the code as exit status.
#include <string>

#include "platform/platform.h"
#include "veska.h"

namespace {

// The one place where a failure's message is spelled.
struct Failure {
  ErrTyp code;
  const char* message;
};
constexpr Failure kMessages[] = {
    {kOutOfMemory, " Out of memory.\n"},
    {kCannotOpenProm, " Cannot open input PROM File.\n"},
    {kNotAPromFile, " Input file is not a valid PROM File.\n"},
    {kUnexpectedEnd, " Unexpected end of file at input PROM File.\n"},
    {kChecksumError, " Checksum error at input PROM File.\n"},
    {kPromTooLarge, " Byte size of PROM is too large.\n"},
    {kCannotCreatePld, " Cannot create PLD Design File.\n"},
    {kCannotCreateSi, " Cannot create Simulation File.\n"},
    {kCannotWritePld, " Cannot write to PLD Design File.\n"},
    {kCannotWriteSi, " Cannot write to Simulation File.\n"},
    {kDoesNotFit, " PROM does not fit the GAL device.\n"},
    {kCannotWriteGal, " Cannot write to GAL Source File.\n"},
    {kCannotWriteJed, " Cannot write to JEDEC File.\n"},
    {kCannotUsePinFile, " Cannot use the pin file.\n"},
    {kJedecDiffers, " JEDEC File does not match the PROM.\n"},
    {kCannotReadJed, " Cannot read JEDEC File.\n"},
    {kCannotWriteSvg, " Cannot write to pinout drawing.\n"},
};

}  // namespace

const char* ErrorMessage(IntTyp Code) {
  for (const Failure& f : kMessages) {
    if (f.code == Code) return f.message;
  }
  return " Other errors.\n";
}

void Error(ErrTyp Code, std::string_view note) {
  platform::ConsoleWrite(" X*X*X* Error " + std::to_string(Code) + " *X*X*X\n");
  platform::ConsoleWrite(ErrorMessage(Code));
  if (!note.empty()) platform::ConsoleWrite(note);
  throw RunEnd{Code};
}
