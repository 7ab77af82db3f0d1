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

extern char Filename[kNameLength + 1];  // base name of the output files
extern char InFileTime[kTimeBuffer];    // PROM File's modification time, as time text
extern char ThisTime[kTimeBuffer];      // time of the run, as time text
extern IntTyp NI;                       // number of address lines, 0 to 12
extern IntTyp BB;                       // data bit of the current equation, 0 to 7
extern TruTyp PROM;                     // PROM contents, indexed by address
extern TruTyp PRODUCT;                  // product terms of data bit BB

// What the command line asked for beyond a plain conversion; set by the
// driver before the first phase.
extern FlgTyp Minimal;       // the fewest product terms found (-m, -g)
extern const char* RawFile;  // a raw image read as named (-b); nullptr for NAME.HEX
extern FlgTyp GalTarget;     // 0, or 1 + the gal::Device of -g

// The phases, in the order the driver calls them. None takes arguments
// or returns a result; each returns only on success, and every failure
// ends the run inside Error. The phase that fills a table allocates its
// arrays from the platform heap; the driver releases them. No file stays
// open between phases.

int main(int argc, char* argv[]);

// Writes the code's two lines and ends the run with the code as status.
[[noreturn]] void Error(IntTyp Code);
const char* ErrorMessage(IntTyp Code);  // the second line that Error writes

// The usage text, for any wrong form of the command line.
void Message();

// Reads Filename + ".HEX". Sets InFileTime and ThisTime (before any
// record), NI, and all of PROM: LG = 2^NI, OZ and DC allocated with LG + 1
// entries, DC = kDefined where a byte is stored and 0 elsewhere, OS = 1.
// Errors 100 to 105.
void ReadProm();
// The same for RawFile (-b): byte i at address i. Errors 100, 101, 103, 105.
void ReadRaw();

// Creates Filename + ".PLD" and ".SI" with their header blocks, asking
// first where one exists; reads Filename, the two times and NI. Both files
// are closed on return. Errors 108 (the PLD Design File), 109.
void InitFile();

// For data bit BB: allocates PRODUCT.OZ and .DC with PROM.LG / 2 entries
// and fills PRODUCT with the smaller greedy cover and its sense. Its own
// scratch arrays are released before it returns. Error 100.
void Minimize();
// The same PRODUCT as Minimize, computed plainly: the definition that
// Minimize's speed-ups are held to.
void MinimizePlain();
// As Minimize, then replaces PRODUCT's terms with the fewest the search
// finds, in the same arrays, and records them in Chosen[BB] (-m).
void MinCover();

// Appends the equation of PRODUCT for data bit BB to the PLD Design File.
// Errors 106 (open), 108 (write).
void OutPLD();

// The console report of -m and -g, from Chosen, after the eighth equation.
void ReportCovers();

// Appends the vector table of PROM to the Simulation File, while PROM still
// exists. Errors 107 (open), 109 (write).
void OutSI();

// Appends the closing lines to both files. Errors 108, 109.
void EndFile();

// -g: checks the fit (error 110), asks where NAME.GAL or NAME.JED exists,
// then writes both (errors 111, 112). Reads Chosen, NI and Filename.
void OutGAL();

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
