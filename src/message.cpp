// Message: the usage text, shown for any wrong form of the command line.
#include "platform/platform.h"
#include "veska.h"

namespace {

// The adjacent literals join into one string, so each line needs its own \n and the indents are
// part of the text. The 4k X 8 limit is the same one the signal numbers in placement.cpp allow
// for: 12 address lines give 4096 addresses, with eight data bits each.
constexpr const char kUsage[] =
    "VESKA 1.0 reads a PROM File in Intel MCS-86 format, with a .HEX extension.  It\n"
    "then does a logic minimization of product term and generates a PLD Design File\n"
    "(.PLD) and Simulation File (.SI), which can be read into by some commercial\n"
    "PLD design software to program a PLD.  This program will generate as many\n"
    "product terms as required from the PROM File, but it is possible that some\n"
    "PROM programs have too many product terms to be converted to PLDs.  Maximum\n"
    "size of the PROM is 4k X 8.  To use the program, type:\n"
    "\n"
    "            VESKA   <PROM File name without extension>\n"
    "\n"
    "This program is free software under the MIT licence: it may be copied,\n"
    "changed and passed on by anyone, provided that its copyright notice and the\n"
    "licence go with it.  It comes without any warranty, and its user alone bears\n"
    "the risk of programming a device from the files that it writes.\n"
    "\n"
    "The program may be used free of charge.  Comments, suggestions and problem\n"
    "reports are welcome; with a problem report, please send the PROM File and the\n"
    "console output of the run that went wrong.\n"
    "\n"
    "\t\tThe veska project\n"
    "\t\tComments and problem reports:\n"
    "\t\tthe veska issue tracker,\n"
    "\t\twhere this copy of the program was obtained.\n";

}  // namespace

// Only writes the text: it neither ends the run nor sets an exit status, so both remain with the
// caller.
void Message() { platform::ConsoleWrite(kUsage); }
