// PROMs of up to eight address lines, read as a raw dump and as Intel
// HEX, converted with -m: the equations and vectors checked against the
// image, the 22V10 fuse map of -g simulated where the covers fit, and -g
// with a drawn device, --bits, --enable and pin file on what fits. The
// size keeps a run to tens of milliseconds (the engine is built without
// the fuzzer's comparison tracing); the tests cover -m at every size, and
// fuzz_reader the reader on every input.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "cover/cover.h"
#include "fuzz_support.h"
#include "gal/gal.h"
#include "jedec_reader.h"
#include "platform/platform.h"
#include "support.h"
#include "veska.h"

namespace {

// The largest table taken: the exact search's own limit, below which it
// proves its covers minimal.
constexpr unsigned kLines = 8;

// -g 22V10 on the covers that MinCover left in Chosen: where they fit,
// the fuse map's checksums verify and its outputs give every defined
// address's byte, read back by the tests' own reader. The design alone is
// placed: a split where it fails is CheckGalOptions' to reach, as the
// search for one costs as much as all the rest.
void CheckGal22V10(const evaluator::Image& image) {
  GalDevice = gal::Device::G22V10;
  GalRequest = GalRequestTyp{};
  const gal::Placed placed = gal::Place(GalDesignOfRun());
  GalDevice.reset();
  const gal::Placement& placement = placed.placement();
  if (!placement.fits) return;
  const jedec::FuseMap map = jedec::ReadJedec(gal::JedecText(placed, "FUZZ", "fuzz"));
  if (!map.FuseChecksumVerifies() || !map.TransmissionChecksumVerifies()) fuzz::Fail("a JEDEC checksum is wrong");
  const jedec::Simulator simulator(map);
  for (std::size_t a = 0; a < image.size(); ++a) {
    if (!image[a]) continue;
    jedec::Levels in{};
    for (unsigned pin : simulator.InputPins()) in[pin] = false;
    for (unsigned k = 0; k < NI; ++k) in[placement.address_pin[k]] = (a >> k & 1u) != 0;
    const jedec::Levels out = simulator.Evaluate(in);
    for (unsigned b = 0; b < 8; ++b) {
      if (out[placement.data_pin[b]] != ((*image[a] >> b & 1u) != 0)) fuzz::Fail("the fuse map differs from the PROM");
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
  if (!map.FuseChecksumVerifies() || !map.TransmissionChecksumVerifies()) fuzz::Fail("a JEDEC checksum is wrong");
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
        if (out[placement.data_pin[b]] != want) fuzz::Fail("a placed output differs from the PROM");
      }
      if (!active)
        for (const jedec::Cell& cell : simulator.cells())
          if (out[cell.pin]) fuzz::Fail("a pin is driven while an enable is not active");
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
  if (GalPlaced.placement().pin_file_fault) fuzz::Fail("a pin file fault without a pin file");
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
  if (!platform::WriteWhole(GalRequest.pin_file.c_str(), pins)) fuzz::Fail("no pin file written");
  ReadPinFile();
  PlaceGAL();
  GalDevice.reset();
  GalRequest = GalRequestTyp{};
  if (!GalPlaced.placement().fits) fuzz::Fail("a pin file of a placement that fits is not honoured");
  for (unsigned b = 0; b < 8; ++b)
    if (GalPlaced.placement().data_pin[b] != data[b]) fuzz::Fail("an output is not where the pin file says");
  CheckPlaced(image);
}

void MinimalAndGal(const std::string& base) {
  const evaluator::Image image = fuzz::LoadedImage();
  fuzz::ConvertAndCheck(base, image, true);
  CheckGal22V10(image);
  CheckGalOptions(image, base);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& base = fuzz::Base("minimal");
  // One core a fuzzing worker: the searches of a run take turns.
  static const bool one_thread = (cover::SetWorkers(1), true);
  (void)one_thread;
  const LdxTyp free_before = platform::HeapFree();
  if (size >= 1 && size <= (std::size_t{1} << kLines)) {
    ParseRaw(data, size);
    MinimalAndGal(base);
    support::Release(PROM);
    if (platform::HeapFree() != free_before) fuzz::Fail("heap does not balance after a raw image");
  }

  try {
    ParseProm(reinterpret_cast<const char*>(data), size);
  } catch (const RunEnd&) {
    support::Release(PROM);
    return 0;  // the reader's refusals are fuzz_reader's
  }
  if (NI <= kLines) MinimalAndGal(base);
  support::Release(PROM);
  if (platform::HeapFree() != free_before) fuzz::Fail("heap does not balance after a conversion");
  return 0;
}
