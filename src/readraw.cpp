// Reads a raw PROM dump (-b): byte i of the file is the data at address i,
// and every address from the file's size up (to --size's, where given) is
// undefined.
#include <cstdio>
#include <memory>

#include "platform/platform.h"
#include "veska.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Records that begin with ':', hexadecimal digits and line ends, nothing
// else: the text of an Intel HEX file, whose bytes as a dump would make a
// fuse map of ASCII.
bool LooksLikeIntelHex(const unsigned char* data, std::size_t size) {
  if (size == 0 || data[0] != ':') return false;
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned char c = data[i];
    if (platform::HexDigit(c) < 0 && c != ':' && c != '\r' && c != '\n') return false;
  }
  return true;
}

}  // namespace

void ParseRaw(const unsigned char* data, std::size_t size) {
  NI = AddressLines(static_cast<LdxTyp>(size));
  const LdxTyp LG = LdxTyp{1} << NI;
  if (size > LG) CheckInSize(LG);
  // One entry more than the table, as the Intel HEX reader leaves it.
  PROM.OZ = AllocateOrFail(LG + 1);
  PROM.DC = AllocateOrFail(LG + 1);
  for (LdxTyp a = 0; a < LG; ++a) {
    const bool defined = a < size;
    PROM.OZ[a] = defined ? data[a] : 0;
    PROM.DC[a] = defined ? kDefined : 0;
  }
  PROM.LG = static_cast<IntTyp>(LG);
  PROM.OS = 1;
}

void ReadRaw() {
  std::unique_ptr<std::FILE, FileCloser> Fin(platform::OpenInput(RawFile));
  if (!Fin) Error(kCannotOpenProm);

  TakeTimes(Fin.get());

  // One byte past the largest PROM tells a file too large, whatever its
  // size: a huge or endless file costs no more than a small one.
  unsigned char data[kPromSize + 1];
  std::size_t size = std::fread(data, 1, sizeof data, Fin.get());
  if (std::ferror(Fin.get()) != 0) Error(kCannotOpenProm);
  if (LooksLikeIntelHex(data, size)) Error(kNotAPromFile, " The file is Intel HEX: run without -b.\n");
  if (PromAddresses && size > *PromAddresses) CheckInSize(*PromAddresses);
  if (size > kPromSize) Error(kPromTooLarge);
  if (size == 0) Error(kUnexpectedEnd);
  ParseRaw(data, size);
}
