// Arbitrary bytes into the PROM reader, and as a raw dump. The Intel HEX
// reader must either report one of its own codes or accept; each PROM
// accepted is converted plainly and with -m, the equations and vectors
// checked against it, and the 22V10 fuse map of -g simulated where the
// covers fit. The heap must balance either way.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "evaluator.h"
#include "gal/gal.h"
#include "jedec_reader.h"
#include "veska.h"
#include "platform/platform.h"
#include "support.h"
#include "veska.h"

namespace {

// The scratch folder of the two output files, removed when the run ends:
// at its normal exit, and before a fault found here ends it.
char folder[] = "/tmp/veska-fuzz-XXXXXX";
bool made = false;

void RemoveFolder() {
  if (!made) return;
  made = false;
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_reader: %s\n", what);
  RemoveFolder();
  std::abort();
}

std::string Base() {
  static const std::string base = [] {
    if (mkdtemp(folder) == nullptr) Fail("no temporary directory");
    made = true;
    std::atexit(RemoveFolder);
    // Error's lines are expected here by the thousand; keep them off the log.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) Fail("no /dev/null");
    return std::string(folder) + "/F";
  }();
  return base;
}

// The -m search takes a second and more on a 12-line image under the
// sanitizers: it runs on the smaller tables, so that the reader still gets
// many runs a second. The tests cover -m at every size.
constexpr unsigned kMinimalLines = 9;

// -g 22V10 on the covers that MinCover left in Chosen: where they fit,
// the fuse map's checksums verify and its outputs give every defined
// address's byte, read back by the tests' own reader.
void CheckGal22V10(const evaluator::Image& image) {
  GalDevice = gal::Device::G22V10;
  PlaceGAL();
  GalDevice.reset();
  const gal::Design& design = GalDesign;
  const gal::Placement& placement = GalPlacement;
  if (!placement.fits) return;
  const jedec::FuseMap map = jedec::ReadJedec(gal::JedecText(design, placement, "FUZZ", "fuzz"));
  if (!map.FuseChecksumVerifies() || !map.TransmissionChecksumVerifies()) Fail("a JEDEC checksum is wrong");
  const jedec::Simulator simulator(map);
  for (std::size_t a = 0; a < image.size(); ++a) {
    if (!image[a]) continue;
    jedec::Levels in{};
    for (unsigned pin : simulator.InputPins()) in[pin] = false;
    for (unsigned k = 0; k < NI; ++k) in[placement.address_pin[k]] = (a >> k & 1u) != 0;
    const jedec::Levels out = simulator.Evaluate(in);
    for (unsigned b = 0; b < 8; ++b) {
      if (out[placement.data_pin[b]] != ((*image[a] >> b & 1u) != 0)) Fail("the fuse map differs from the PROM");
    }
  }
}

// The image that PROM now holds, checking the reader's invariants.
evaluator::Image LoadedImage() {
  if (NI > 12 || PROM.LG != (1u << NI)) Fail("table size does not follow NI");
  evaluator::Image image(PROM.LG);
  for (IntTyp a = 0; a < PROM.LG; ++a) {
    if (PROM.DC[a] == kDefined) {
      if (PROM.OZ[a] > 0xFF) Fail("a stored byte above 255");
      image[a] = static_cast<std::uint8_t>(PROM.OZ[a]);
    } else if (PROM.DC[a] != 0 || PROM.OZ[a] != 0) {
      Fail("an undefined entry that is not zero");
    }
  }
  return image;
}

// The equations and vectors of the PROM loaded, plain or with -m, checked
// against its image; with -m also the 22V10 fuse map of -g, simulated at
// every address where it fits. PROM stays loaded.
void ConvertAndCheck(const std::string& base, const evaluator::Image& image, bool minimal) {
  std::snprintf(Filename, sizeof Filename, "%s", base.c_str());
  std::fclose(std::fopen((base + ".PLD").c_str(), "wb"));
  std::fclose(std::fopen((base + ".SI").c_str(), "wb"));
  try {
    for (BB = 0; BB < 8; ++BB) {
      if (minimal) {
        MinCover();
      } else {
        Minimize();
      }
      OutPLD();
      support::Release(PRODUCT);
    }
    OutSI();
  } catch (const RunEnd&) {
    Fail("a failure after the reader accepted");
  }
  std::string fault = evaluator::Check(image, support::Slurp(base + ".PLD"), support::Slurp(base + ".SI"));
  if (!fault.empty()) Fail(fault.c_str());
  if (minimal) CheckGal22V10(image);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string base = Base();
  const LdxTyp free_before = platform::HeapFree();
  // The bytes as a raw dump (-b), when they can be one.
  if (size >= 1 && size <= kPromSize) {
    ParseRaw(data, size);
    const evaluator::Image image = LoadedImage();
    ConvertAndCheck(base, image, false);
    if (NI <= kMinimalLines) ConvertAndCheck(base, image, true);
    support::Release(PROM);
    if (platform::HeapFree() != free_before) Fail("heap does not balance after a raw image");
  }

  try {
    ParseProm(reinterpret_cast<const char*>(data), size);
  } catch (const RunEnd& end) {
    if (end.code < 100 || end.code > 105) Fail("a reader code outside 100 to 105");
    support::Release(PROM);
    if (platform::HeapFree() != free_before) Fail("heap does not balance after a refusal");
    return 0;
  }
  const evaluator::Image image = LoadedImage();
  ConvertAndCheck(base, image, false);
  if (NI <= kMinimalLines) ConvertAndCheck(base, image, true);
  support::Release(PROM);
  if (platform::HeapFree() != free_before) Fail("heap does not balance after a conversion");
  return 0;
}
