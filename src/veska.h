// Shared state of the phases. Every phase takes no arguments, returns
// nothing and talks to the others only through the globals below.
#ifndef VESKA_VESKA_H
#define VESKA_VESKA_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "basics.h"
#include "cover/cover.h"
#include "gal/gal.h"
#include "gal/split.h"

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
extern const char* RawFile;                    // a raw image read as named (-b); nullptr for NAME.HEX
extern std::string PromFile;                   // the Intel HEX file found for NAME (FindPromFile)
extern bool PromOnStandardInput;               // the PROM File opened is standard input (TakeTimes)
extern std::optional<IntTyp> Fill;             // --fill: the byte of every address the file leaves out
extern std::optional<LdxTyp> PromAddresses;    // --size: the PROM's addresses, a power of two; else as the file reaches
extern std::optional<gal::Device> GalDevice;  // the device of -g; with -g auto, the one chosen

// -g's other options, set by the driver with GalDevice.
struct GalRequestTyp {
  bool automatic = false;            // -g auto: the first device that fits, from GalDevice on
  std::uint8_t bits = 0xFF;          // --bits: the data bits that go into the GAL
  std::vector<gal::Enable> enables;  // --enable
  std::string pin_file;              // --pins: empty for none
  std::string verify;                // --verify: the JEDEC File to check; empty for none
  std::string verify_pair;           // --verify A,B: B, checked with A as the two of a split
  bool split = false;                // --split: two devices where one cannot hold the PROM
  bool one_pass = false;             // --one-pass: no expanders
  bool svg = false;                  // --svg: the pinout drawing, NAME.svg
  // The pin file as ReadPinFile read it: its lines, or why it cannot be
  // read (then no lines).
  std::vector<gal::PinLine> pin_lines;
  std::string pin_file_why;
  // Without --size: the address line of the pin file that takes the
  // PROM above what the PROM File reaches (none: -1).
  int widening_line = -1;
};
extern GalRequestTyp GalRequest;

// The minimal-cover mode's result for one data bit, kept after PRODUCT is
// released, for the report and the GAL files.
struct ChosenTyp {
  std::vector<cover::Cube> cubes;  // as written to the PLD Design File
  FlgTyp OS = 1;                   // as PRODUCT.OS
  bool proven = false;             // no cover of either sense has fewer terms
  unsigned lower = 0;              // no cover of sense OS has fewer terms
  unsigned other_lower = 0;        // nor one of the other sense
  // With -g: where the cap stopped a search that might have done better
  // than these cubes, the least terms any cover of either sense takes;
  // the cubes are then no minimum of -m's, and 0 otherwise.
  unsigned stopped_at = 0;
  bool searched = false;           // set by the search, for all eight bits at once
};
extern std::array<ChosenTyp, 8> Chosen;  // written by MinCover

// -g: the eight chosen covers placed on GalDevice, set once by PlaceGAL
// for the report and the writers.
extern gal::Placed GalPlaced;
extern std::vector<std::string> GalRefusals;  // -g auto: why each smaller device does not fit
// -g: where the PROM fits no one device but the pin file holds, the
// first split over two that fits, as PlaceGAL finds it (none: no pair
// holds it, or not looked for). With --split the run's design; without,
// what the refusal says of it.
extern std::optional<gal::Split> GalSplit;
extern bool GalSplitLooked;  // PlaceGAL looked for a split

// The phases, in the order the driver calls them. None takes arguments
// or returns a result; each returns only on success, and every failure
// ends the run inside Error. The phase that fills a table allocates its
// arrays from the platform heap; the driver releases them. No file stays
// open between phases.

// Writes the code's two lines, then `note` (whole lines) where one is
// given, and ends the run with the code as status.
[[noreturn]] void Error(ErrTyp Code, std::string_view note = {});
const char* ErrorMessage(IntTyp Code);  // the second line that Error writes

// The usage text, for any wrong form of the command line.
void Message();

// Reads the Intel HEX PROM File (PromFileName). Sets InFileTime and ThisTime (before any
// record), NI (from PromAddresses where it is set), and all of PROM: LG = 2^NI, OZ and DC allocated with LG + 1
// entries, DC = kDefined where a byte is stored and 0 elsewhere, OS = 1.
// Errors 100 to 105.
void ReadProm();
// The same for RawFile (-b): byte i at address i. Errors 100, 101, 102 (a
// file of Intel HEX text, with a line that says so), 103, 105.
// Both read the clock and the platform heap.
void ReadRaw();

// --size for both readers: the address lines of a PROM whose file holds
// data below `top` (those of --size where it is given, else the fewest
// that reach `top`), and error 105, with a line that names the address and
// --size, for data at `address` where --size's PROM has no such address.
IntTyp AddressLines(LdxTyp top);
void CheckInSize(LdxTyp address);

// -g or --verify with --pins, after either reader and before --fill:
// reads the pin file into GalRequest (its fault kept for OutGAL).
// Without --size, an address line it names above those the PROM File
// reaches widens the PROM to that line, for every output: NI and PROM
// grow, the new addresses holes.
void ReadPinFile();

// --fill, after either reader: every undefined address of PROM holds Fill
// and is defined. Nothing without --fill.
void FillHoles();

// Creates Filename + ".PLD" and ".SI" with their header blocks, asking
// first where one exists; reads Filename, RawFile, InFileTime, ThisTime
// and NI. Both files are closed on return. Errors 108 (the PLD Design
// File), 109.
void InitFile();

// For data bit BB: allocates PRODUCT.OZ and .DC with PROM.LG / 2 entries
// and fills PRODUCT with the smaller greedy cover and its sense, from PROM
// and NI. Its own scratch arrays are released before it returns. Error 100.
void Minimize();
// As Minimize, then replaces PRODUCT's terms with the fewest the search
// finds, in the same arrays (-m). For data bit 0 (or a bit not yet
// searched) it first searches all eight bits at once, both senses of each
// from Minimize's greedy cover, and records them in Chosen.
void MinCover();

// Appends the equation of PRODUCT for data bit BB to the PLD Design File
// (Filename, NI). Errors 106 (open), 108 (write).
void OutPLD();

// The console report of -m without -g, from Chosen, after the eighth
// equation.
void ReportCovers();

// Appends the vector table of PROM to the Simulation File (Filename, NI),
// while PROM still exists. Errors 107 (open), 109 (write).
void OutSI();

// Appends the closing lines to both files (Filename). Errors 108, 109.
void EndFile();

// The design of this run: Chosen's covers on GalDevice, with NI lines and
// GalRequest's bits, enables, expanders and pin file lines.
gal::Design GalDesignOfRun();
// -g, after the eighth equation: the design from Chosen, NI, GalDevice
// and GalRequest (the pin file as ReadPinFile read it) placed into
// GalPlaced; with -g auto, on the first device that fits, with GalRefusals.
// Where none holds it and the pin file does, the split over two (GalSplit),
// but for --verify of one file without --split.
void PlaceGAL();
// -g: the console report of GalPlaced on its pins, with Chosen, in place
// of ReportCovers.
void ReportGAL();
// -g or --verify, after PlaceGAL: error 113, with the pin file's line
// and why, where GalPlaced cannot honour the pin file.
void RefusePinFileFault();
// -g, after EndFile: checks the pin file (error 113) and GalPlaced's fit
// (error 110), asks where NAME.GAL or NAME.JED exists, then stages both
// (errors 111, 112) for the driver to commit; with --split and GalSplit,
// the four files of its two devices in their place, asked about then.
// Reads GalPlaced, GalSplit, GalRequest, Filename and RawFile.
void OutGAL();

// --verify, in place of every phase from InitFile on: reads the JEDEC
// File GalRequest.verify (error 115, with a line that says why), takes
// its device (GalDevice) and the covers and placement of a -g run
// (Chosen, GalPlaced; error 113), the pins from the pin
// file where it names every signal, else from NAME.GAL's pin lines
// where that is a source for the device, else from the placement, and
// checks the map at every defined address of PROM under every state of
// the enables. The console: a reading line, the verdict, its faults,
// warnings and first differences; error 114 where the map is not the
// PROM. With GalRequest.verify_pair, the two maps of a split (GalSplit
// on their one device, their pins from NAME-A.GAL and NAME-B.GAL), each
// against its device's share; with --split and one map, that map as the
// share of A, or of B where only that holds. Writes no file.
void VerifyJED();

// Error ends the run by throwing this; main turns it into the exit status,
// so that streams and blocks still held are closed on the way out.
struct RunEnd {
  IntTyp code;
};

// The services the phases share.

// The table's two blocks released, its pointers left null for the next.
void ReleaseTable(TruTyp& table);
// Every global back to its start value, the tables' blocks released: the
// state of a run that has not begun. A run starts from it, and so does
// every test of a phase.
void ResetGlobals();

// Base name of the output files from the command-line argument, taken
// whole and cut at the first '.' of the last path component; false, and
// Filename unchanged, when it is longer than a path can be.
bool SetFilename(const char* argument);
// Filename as given (-o), without a cut; false as SetFilename.
bool SetOutputName(const char* name);

// PromFile from Filename: Filename + ".HEX" where that name exists, else
// the one name in its folder that differs from it only in the
// extension's case, else Filename + ".HEX" again (which cannot be opened).
void FindPromFile();

// Filename followed by `extension` (".HEX", ".PLD"...): a file read or written.
std::string NameWith(const char* extension);

// " Generating <role>: <name>....." on the console, before a file is written.
void Progress(const char* role, const std::string& name);

// One line of a console report, formatted as by printf.
void ConsoleText(const char* text);
template <typename... Values>
void ReportLine(const char* format, Values... values) {
  if constexpr (sizeof...(Values) == 0) {
    ConsoleText(format);
  } else {
    // A refusal names every offender: a line may be as long as it needs.
    const int length = std::snprintf(nullptr, 0, format, values...);
    if (length < 0) return;
    std::string line(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(line.data(), line.size(), format, values...);
    line.pop_back();
    ConsoleText(line.c_str());
  }
}

// A report's "Fits" column: "yes", or "no, N over".
std::string FitText(std::size_t terms, unsigned capacity);
// The report's Minimum column for one bit, of the sense chosen: "proven"
// where no cover of that sense has fewer terms, else ">= N", the fewest
// terms such a cover may have.
std::string MinimumText(const ChosenTyp& chosen);

// The PROM File as it is read, and as the reading line and the header
// blocks name it: the raw image's name as given, else PromFile, else
// Filename followed by ".HEX".
std::string PromFileName();

// A truth-table array from the heap; error 100 where none is left.
IntTyp* AllocateOrFail(LdxTyp entries);
// PROM's two blocks made `entries` long, the cells they held kept; error
// 100 where the heap has no room.
void ResizeProm(LdxTyp entries);
// PROM's addresses from `from` up to `to` undefined.
void MarkUndefined(LdxTyp from, LdxTyp to);

// Where the name `name` exists (any kind of file, a link whether or not
// it points anywhere), asks on the console whether to replace it and
// reads the answer's whole line; anything but a line beginning with "Y"
// or "y" ends the run with `code`, and so does any question while the
// PROM File is read from standard input.
void AskOverwrite(const char* role, const std::string& name, ErrTyp code);

// InFileTime from the open PROM File's modification time, then ThisTime
// from the clock, date before time; PromOnStandardInput from the file.
void TakeTimes(std::FILE* file);

// Parses Intel HEX text from a buffer into PROM and NI, exactly as
// ReadProm does after opening the file (no time stamps).
void ParseProm(const char* data, std::size_t size);

// Fills PROM and NI from a raw image of 1 to 4096 bytes, as ReadRaw does
// after reading the file (no time stamps).
void ParseRaw(const unsigned char* data, std::size_t size);

#endif
