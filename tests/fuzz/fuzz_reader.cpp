// Arbitrary bytes into the PROM reader, as a raw dump and as Intel HEX.
// The reader must either report one of its own codes or accept; each PROM
// accepted is converted plainly, the equations and vectors checked against
// it. The heap must balance either way. A run takes well under a
// millisecond, so that the reader gets a thousand and more a second; -m
// and -g have a target of their own (fuzz_minimal), whose runs take far
// longer.
#include <cstdint>

#include "fuzz_support.h"
#include "platform/platform.h"
#include "support.h"
#include "veska.h"

namespace {

// The largest table converted: a plain conversion of a random 12-line
// table, and its check, take a tenth of a second; one of 6 lines, about a
// tenth of a millisecond. The reader itself takes every size, and
// fuzz_minimal converts tables of up to 8 lines plainly too, as -m starts
// from the plain cover.
constexpr unsigned kConvertedLines = 6;

void ConvertAndCheck(const std::string& base) {
  if (NI <= kConvertedLines) fuzz::ConvertAndCheck(base, fuzz::LoadedImage(), false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& base = fuzz::Base("reader");
  const LdxTyp free_before = platform::HeapFree();
  // The bytes as a raw dump (-b), when they can be one.
  if (size >= 1 && size <= kPromSize) {
    ParseRaw(data, size);
    ConvertAndCheck(base);
    support::Release(PROM);
    if (platform::HeapFree() != free_before) fuzz::Fail("heap does not balance after a raw image");
  }

  try {
    ParseProm(reinterpret_cast<const char*>(data), size);
  } catch (const RunEnd& end) {
    if (end.code < 100 || end.code > 105) fuzz::Fail("a reader code outside 100 to 105");
    support::Release(PROM);
    if (platform::HeapFree() != free_before) fuzz::Fail("heap does not balance after a refusal");
    return 0;
  }
  ConvertAndCheck(base);
  support::Release(PROM);
  if (platform::HeapFree() != free_before) fuzz::Fail("heap does not balance after a conversion");
  return 0;
}
