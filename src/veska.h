// Shared state of the phases. Every phase takes no arguments, returns
// nothing and talks to the others only through the globals below.
#ifndef VESKA_VESKA_H
#define VESKA_VESKA_H

#include <cstdint>

using FlgTyp = std::uint8_t;   // flags (0 or 1) and the output sense
using IntTyp = std::uint16_t;  // counts, indices, addresses, masks
using LdxTyp = std::uint32_t;  // addresses while reading, long counters, heap amounts

// A truth table: the PROM contents indexed by address, or a list of
// product terms. A bit clear in DC is always clear in OZ.
struct TruTyp {
  IntTyp* OZ;  // value pattern of each entry
  IntTyp* DC;  // care mask of each entry
  IntTyp LG;   // number of meaningful entries
  FlgTyp OS;   // 1: true form, 0: the complement
};

extern char Filename[101];   // base name of the three files
extern char InFileTime[51];  // PROM File's modification time, as time text
extern char ThisTime[51];    // time of the run, as time text
extern IntTyp NI;            // number of address lines, 0 to 12
extern IntTyp BB;            // data bit of the current equation, 0 to 7
extern TruTyp PROM;          // PROM contents
extern TruTyp PRODUCT;       // product terms of data bit BB

int main(int argc, char* argv[]);
[[noreturn]] void Error(IntTyp Code);
void Message();
void ReadProm();
void InitFile();
void Minimize();
void OutPLD();
void OutSI();
void EndFile();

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

// Parses Intel HEX text from a buffer into PROM and NI, exactly as
// ReadProm does after opening the file (no time stamps).
void ParseProm(const char* data, std::size_t size);

#endif
