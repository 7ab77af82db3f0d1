// Shared state of the phases. Every phase takes no arguments, returns
// nothing and talks to the others only through the globals below.
#ifndef VESKA_VESKA_H
#define VESKA_VESKA_H

#include <cstddef>
#include <cstdio>
#include <string>

#include "basics.h"

// A truth table: the PROM contents indexed by address, or a list of
// product terms. A bit clear in DC is always clear in OZ.
struct TruTyp {
  IntTyp* OZ;  // value pattern of each entry
  IntTyp* DC;  // care mask of each entry
  IntTyp LG;   // number of meaningful entries
  FlgTyp OS;   // 1: true form, 0: the complement
};

extern char Filename[kNameLength + 1];// base name of the three files
extern char InFileTime[kTimeBuffer];// PROM File's modification time, as time text
extern char ThisTime[kTimeBuffer];// time of the run, as time text
extern IntTyp NI;            // number of address lines, 0 to 12
extern IntTyp BB;            // data bit of the current equation, 0 to 7
extern TruTyp PROM;          // PROM contents
extern TruTyp PRODUCT;       // product terms of data bit BB

// What the command line asked for beyond a plain conversion; set by the
// driver before the first phase.
extern FlgTyp Minimal;       // the fewest product terms found (-m, -g)
extern const char* RawFile;  // a raw image read as named (-b); nullptr for NAME.HEX
extern FlgTyp GalTarget;     // 0, or 1 + the gal::Device of -g

int main(int argc, char* argv[]);
[[noreturn]] void Error(IntTyp Code);
const char* ErrorMessage(IntTyp Code);  // the second line that Error writes
void Message();
void ReadProm();
void InitFile();
void Minimize();
void OutPLD();
void OutSI();
void EndFile();
void ReadRaw();      // ReadProm for a raw image (-b)
void MinCover();     // Minimize with the fewest terms found (-m)
void ReportCovers(); // the console lines of -m and -g after the equations
void OutGAL();       // NAME.GAL and NAME.JED (-g), after EndFile

// Error ends the run by throwing this; main turns it into the exit status,
// so that streams and blocks still held are closed on the way out.
struct RunEnd {
  IntTyp code;
};

// The driver's body, callable in-process; returns the exit status of a run
// that does not fail. Failures propagate as RunEnd.
int RunVeska(int argc, char* argv[]);

// Base name of the three files from the command-line argument: at most
// 100 characters, then cut at the first '.' of the last path component.
void SetFilename(const char* argument);

// The PROM File as the reading line and the header blocks name it:
// Filename followed by ".HEX", or the raw image's name as given.
std::string PromFileName();

// A truth-table array from the heap; error 100 where none is left.
IntTyp* AllocateOrFail(LdxTyp entries);

// Where the file `name` exists, asks on the console whether to replace
// it; anything but "Y" or "y" ends the run with `code`.
void AskOverwrite(const char* role, const char* name, IntTyp code);

// InFileTime from the open PROM File's modification time, then ThisTime
// from the clock, date before time.
void TakeTimes(std::FILE* file);

// Parses Intel HEX text from a buffer into PROM and NI, exactly as
// ReadProm does after opening the file (no time stamps).
void ParseProm(const char* data, std::size_t size);

// Fills PROM and NI from a raw image of 1 to 4096 bytes, as ReadRaw does
// after reading the file (no time stamps).
void ParseRaw(const unsigned char* data, std::size_t size);

#endif
