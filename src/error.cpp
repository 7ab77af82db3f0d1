#include <string>

#include "platform.h"
#include "veska.h"

namespace {

// The one place where a failure's message is spelled.
constexpr const char* kMessages[] = {
    " Out of memory.\n",                              // 100
    " Cannot open input PROM File.\n",                // 101
    " Input file is not a valid PROM File.\n",        // 102
    " Unexpected end of file at input PROM File.\n",  // 103
    " Checksum error at input PROM File.\n",          // 104
    " Byte size of PROM is too large.\n",             // 105
    " Cannot create PLD Design File.\n",              // 106
    " Cannot create Simulation File.\n",              // 107
    " Cannot write to PLD Design File.\n",            // 108
    " Cannot write to Simulation File.\n",            // 109
};
constexpr IntTyp kFirstCode = 100;
constexpr IntTyp kLastCode = 109;

}  // namespace

void Error(IntTyp Code) {
  platform::ConsoleWrite(" X*X*X* Error " + std::to_string(Code) + " *X*X*X\n");
  platform::ConsoleWrite(Code >= kFirstCode && Code <= kLastCode ? kMessages[Code - kFirstCode]
                                                                 : " Other errors.\n");
  throw RunEnd{Code};
}
