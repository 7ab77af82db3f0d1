// Arbitrary bytes into the PROM reader, and as a raw dump. The Intel HEX
// reader must either report one of its own codes or accept; each PROM
// accepted is converted plainly and with -m, the equations and vectors
// checked against it, and the 22V10 fuse map of -g simulated where the
// covers fit, and -g with a random --bits, --enable and pin file on what
// fits. The heap must balance either way.
#include <unistd.h>

#include <array>
#include <cstdio>
#include <optional>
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
  GalRequest = GalRequestTyp{};
  PlaceGAL();
  GalDevice.reset();
  const gal::Placement& placement = GalPlaced.placement();
  if (!placement.fits) return;
  const jedec::FuseMap map = jedec::ReadJedec(gal::JedecText(GalPlaced, "FUZZ", "fuzz"));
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

// The fuse map of GalPlaced against the image: every
// placed bit is the PROM's at every defined address while the enables are
// active, and every cell pin floats while one is not.
void CheckPlaced(const evaluator::Image& image) {
  const gal::Design& design = GalPlaced.design();
  const gal::Placement& placement = GalPlaced.placement();
  const jedec::FuseMap map = jedec::ReadJedec(gal::JedecText(GalPlaced, "FUZZ", "fuzz"));
  if (!map.FuseChecksumVerifies() || !map.TransmissionChecksumVerifies()) Fail("a JEDEC checksum is wrong");
  const jedec::Simulator simulator(map);
  const unsigned combinations = 1u << design.enables.size();
  for (std::size_t a = 0; a < image.size(); ++a) {
    if (!image[a]) continue;
    for (unsigned e = 0; e < combinations; ++e) {
      jedec::Levels in{};
      for (unsigned k = 0; k < NI; ++k)
        if (placement.address_pin[k] != 0) in[placement.address_pin[k]] = (a >> k & 1u) != 0;
      bool active = true;
      for (unsigned i = 0; i < design.enables.size(); ++i) {
        in[placement.enable_pin[i]] = (e >> i & 1u) != 0;
        active &= ((e >> i & 1u) != 0) != design.enables[i].active_low;
      }
      const jedec::Levels out = simulator.Evaluate(in);
      for (unsigned b = 0; b < 8; ++b) {
        if (placement.data_pin[b] == 0) continue;
        const std::optional<bool> want = active ? std::optional<bool>((*image[a] >> b & 1u) != 0) : std::nullopt;
        if (out[placement.data_pin[b]] != want) Fail("a placed output differs from the PROM");
      }
      if (!active)
        for (const jedec::Cell& cell : simulator.cells())
          if (out[cell.pin]) Fail("a pin is driven while an enable is not active");
    }
  }
}

// -g with options drawn from the image: a device, data bits, up to four
// enables, and then a pin file that names every placed signal on its pin
// (two outputs of one cell size swapped, some renamed), which must be
// honoured where the first placement fits.
void CheckGalOptions(const evaluator::Image& image, const std::string& base) {
  unsigned seed = 0;
  for (const auto& byte : image) seed = seed * 31 + (byte ? *byte + 1u : 0u);
  const gal::Device device = static_cast<gal::Device>(seed % 3);
  GalDevice = device;
  GalRequest = GalRequestTyp{};
  GalRequest.bits = static_cast<std::uint8_t>(seed >> 2 & 0xFF);
  if (GalRequest.bits == 0) GalRequest.bits = 0x0F;
  static const char* const kNames[] = {"CE1", "CE2", "OE", "SEL"};
  for (unsigned e = 0; e < (seed >> 10) % 5; ++e) GalRequest.enables.push_back({kNames[e], (seed >> (13 + e) & 1u) != 0});
  PlaceGAL();
  if (GalPlaced.placement().pin_file_fault) Fail("a pin file fault without a pin file");
  if (!GalPlaced.placement().fits) {
    GalDevice.reset();
    GalRequest = GalRequestTyp{};
    return;
  }
  CheckPlaced(image);

  std::string pins;
  std::array<unsigned, 8> data = GalPlaced.placement().data_pin;
  unsigned first = 8;
  for (unsigned b = 0; b < 8; ++b) {
    if (data[b] == 0) continue;
    if (first == 8) {
      first = b;
    } else if (GalPlaced.placement().capacity[b] == GalPlaced.placement().capacity[first] && (seed >> 20 & 1u) != 0) {
      std::swap(data[b], data[first]);
      break;
    }
  }
  for (unsigned b = 0; b < 8; ++b)
    if (data[b] != 0) pins += "D" + std::to_string(b) + " " + std::to_string(data[b]) + (b % 3 == 0 ? " OUT" + std::to_string(b) : "") + "\n";
  for (unsigned k = 0; k < NI; ++k)
    if (GalPlaced.placement().address_pin[k] != 0) pins += "A" + std::to_string(k) + " " + std::to_string(GalPlaced.placement().address_pin[k]) + "\n";
  for (unsigned e = 0; e < GalRequest.enables.size(); ++e)
    pins += GalRequest.enables[e].name + " " + std::to_string(GalPlaced.placement().enable_pin[e]) + "\n";
  GalRequest.pin_file = base + ".pins";
  if (!platform::WriteWhole(GalRequest.pin_file.c_str(), pins)) Fail("no pin file written");
  ReadPinFile();
  PlaceGAL();
  GalDevice.reset();
  GalRequest = GalRequestTyp{};
  if (!GalPlaced.placement().fits) Fail("a pin file of a placement that fits is not honoured");
  for (unsigned b = 0; b < 8; ++b)
    if (GalPlaced.placement().data_pin[b] != data[b]) Fail("an output is not where the pin file says");
  CheckPlaced(image);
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
  if (minimal) {
    CheckGal22V10(image);
    CheckGalOptions(image, base);
  }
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
