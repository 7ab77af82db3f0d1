/*
 * Runs the built program on a PROM, reads back the fuse maps and pin names it wrote, and simulates
 * the devices together to compare them with the image at each defined address. FitsAsWritten
 * drives the whole path: it writes the image to a temporary directory, starts the program, pairs
 * each map with its GAL source through ReadPlaced and hands the result to CheckBoard. Pin names
 * are what joins the devices, so they must be settled before the board is built. Faults travel
 * back as text, and an empty string means none.
 */
#include "board_check.h"

#include <cctype>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>

#include "gal_source.h"
#include "support.h"

namespace boardcheck {

namespace {

bool IsAddress(const std::string& name) {
  return name.size() >= 2 && name[0] == 'A' && name.find_first_not_of("0123456789", 1) == std::string::npos;
}

bool IsData(const std::string& name) {
  return name.size() == 2 && name[0] == 'D' && name[1] >= '0' && name[1] <= '7';
}

std::string Level(const std::optional<bool>& level) { return level ? (*level ? "1" : "0") : "floating"; }

}  // namespace

std::string LabelName(const char* label) {
  std::string name;
  for (const char* c = label; *c != '\0'; ++c) {
    // The cast matters because isalnum is undefined for negative values other than EOF, which a
    // plain char can hold.
    if (std::isalnum(static_cast<unsigned char>(*c)) != 0) name += *c;
  }
  return name;
}

Placed ReadPlaced(const std::filesystem::path& jed, const std::filesystem::path& gal) {
  Placed placed{jedec::ReadJedec(support::Slurp(jed)), galsource::ReadSource(support::Slurp(gal)).pins};
  // With their names cleared, supply and unconnected pins count as unnamed, so CheckBoard can't
  // join them across devices.
  for (std::string& name : placed.pin_names) {
    if (name == "NC" || name == "GND" || name == "VCC") name.clear();
  }
  return placed;
}

std::string JedecText(const jedec::FuseMap& map) {
  auto hex4 = [](unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
    return std::string(text);
  };
  std::string digits;
  for (bool fuse : map.fuses) digits += fuse ? '1' : '0';
  std::string text = "\x02\r\nread back\r\n*F0\r\n*QF" + std::to_string(map.fuses.size()) + "\r\n*L0 " +
                     digits + "\r\n*C" + hex4(jedec::FuseChecksum(map.fuses)) + "\r\n*\r\n\x03";
  // The transmission checksum covers the text from the 02 byte through the 03 byte, so it is taken
  // once the text is complete and appended after it.
  return text + hex4(jedec::TransmissionChecksum(text));
}

std::vector<Enable> Enables(const std::string& list) {
  std::vector<Enable> enables;
  std::size_t start = 0;
  // An empty list gives no enables, and a trailing comma adds none, because start then equals the
  // size. "/CE1,CE2" gives CE1 active low and CE2 active high.
  while (start < list.size()) {
    std::size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    std::string word = list.substr(start, end - start);
    const bool low = !word.empty() && word[0] == '/';
    enables.push_back({low ? word.substr(1) : word, low});
    start = end + 1;
  }
  return enables;
}

std::string CheckBoard(const std::vector<Placed>& devices, const evaluator::Image& image,
                       const std::vector<unsigned>& bits, const std::vector<Enable>& enables) {
  std::vector<std::unique_ptr<jedec::Simulator>> simulators;
  jedec::Board board;
  for (std::size_t d = 0; d < devices.size(); ++d) {
    // Held by pointer so that each simulator keeps its address while the vector grows, as the
    // board is handed a reference to it.
    simulators.push_back(std::make_unique<jedec::Simulator>(devices[d].map));
    std::vector<std::string> nets = devices[d].pin_names;
    for (std::size_t pin = 0; pin < nets.size(); ++pin) {
      std::string& name = nets[pin];
      bool shared = IsAddress(name) || IsData(name);
      for (const Enable& enable : enables) shared = shared || name == enable.name;
      // Any other pin of a cell on a wire of its own, so that what it drives is seen.
      if (!shared && simulators.back()->CellAt(static_cast<unsigned>(pin)) != nullptr) {
        // Pin 14 of device 1 without a name becomes "1/14/". The device number keeps equal names
        // on two devices apart, and the leading digit keeps the wire from matching an address or
        // data name.
        name = std::to_string(d) + "/" + std::to_string(pin) + "/" + name;
      } else if (!shared) {
        name.clear();
      }
    }
    board.Add(*simulators.back(), nets);
  }
  std::map<std::string, bool> wired;  // the names on some device's pin
  for (const Placed& placed : devices) {
    for (const std::string& name : placed.pin_names) wired[name] = true;
  }

  std::string faults;
  unsigned count = 0;
  auto fault = [&](const std::string& what) {
    // Each fault is counted but only the first 12 are spelled out, which bounds the text when a
    // whole map is wrong.
    if (++count <= 12) faults += what + "\n";
  };
  for (std::size_t address = 0; address < image.size(); ++address) {
    if (!image[address]) continue;
    // Bit e of the combination stands for enable e. Two enables give combinations 0 to 3, of which
    // only 3 has both active; no enables give the single combination 0, which counts as active.
    for (unsigned combination = 0; combination < 1u << enables.size(); ++combination) {
      std::map<std::string, bool> outside;
      for (unsigned line = 0; line < 12; ++line) {
        const std::string name = "A" + std::to_string(line);
        // An address line found on no device's pin is left out of the driven inputs.
        if (wired.count(name) != 0) outside[name] = (address >> line & 1) != 0;
      }
      bool active = true;
      for (std::size_t e = 0; e < enables.size(); ++e) {
        const bool on = (combination >> e & 1) != 0;  // the enable active
        // An active-low enable that is on gets level 0, and one that is off gets 1.
        outside[enables[e].name] = on != enables[e].active_low;
        active = active && on;
      }
      const std::string where =
          "address " + std::to_string(address) + ", enables " + std::to_string(combination);
      std::map<std::string, jedec::Board::Net> nets;
      try {
        nets = board.Evaluate(outside);
      } catch (const std::runtime_error& e) {
        // A board that can't be evaluated is one fault for this combination, and the sweep goes on
        // with the next.
        fault(where + ": " + e.what());
        continue;
      }
      for (const auto& [name, net] : nets) {
        // Nets driven from outside are inputs here, not results to check.
        if (outside.count(name) != 0) continue;
        bool placed_bit = false;
        for (unsigned bit : bits) placed_bit = placed_bit || name == "D" + std::to_string(bit);
        if (active && placed_bit) {
          const bool expected = (*image[address] >> (name[1] - '0') & 1) != 0;
          // Both no driver and two or more end up here; the level is compared only when a single
          // device drives the net.
          if (net.drivers.size() != 1) {
            fault(where + ": " + name + " driven by " + std::to_string(net.drivers.size()) + " devices");
          } else if (net.level != expected) {
            fault(where + ": " + name + " is " + Level(net.level) + ", the PROM's bit " +
                  (expected ? "1" : "0"));
          }
        } else if ((!active || IsData(name)) && !net.drivers.empty()) {
          // Reached by a driven data pin outside `bits` while all enables are active, or by any
          // driven net, private wires included, while one is off.
          fault(where + ": " + name + " driven " + Level(net.level) +
                (active ? "" : " while an enable is off"));
        }
      }
    }
  }
  if (count > 0) faults += std::to_string(count) + " faults\n";
  return faults;
}

std::string FitsAsWritten(const boardproms::BoardProm& prom, const std::vector<std::string>& options) {
  namespace fs = std::filesystem;
  support::TempDir dir;
  const std::string& name = prom.name;
  support::Spit(dir / (name + ".bin"), prom.Bytes());
  std::vector<std::string> args = {"-g", "auto", "-b", name + ".bin"};
  if (prom.width == 4) args.insert(args.end(), {"--bits", "0-3"});
  args.insert(args.end(), options.begin(), options.end());
  const support::RunResult run = support::RunProgram(args, dir.path());
  std::vector<std::string> maps;
  for (const char* written : {"", "-A", "-B"}) {
    if (fs::exists(dir / (name + written + ".JED"))) maps.push_back(name + written);
  }
  std::string fault;
  if (run.status != 0) {
    // Status 110 with no map written leaves the fault empty, so a PROM that doesn't fit passes.
    if (run.status != 110) fault = "status " + std::to_string(run.status);
    if (!maps.empty()) fault += " a fuse map written by a run that did not fit";
  } else if (maps.size() != 1 && maps.size() != 2) {
    fault = std::to_string(maps.size()) + " fuse maps written";
  } else {
    std::vector<Placed> devices;
    for (const std::string& base : maps)
      devices.push_back(ReadPlaced(dir / (base + ".JED"), dir / (base + ".GAL")));
    std::vector<unsigned> bits;
    for (unsigned bit = 0; bit < prom.width; ++bit) bits.push_back(bit);
    fault = CheckBoard(devices, prom.image, bits, {});
  }
  return fault.empty() ? "" : fault + "\n" + run.out;
}

}  // namespace boardcheck
