// The pins of a placed design, from its placement alone.
#include "pinout.h"

#include <algorithm>

#include "facts.h"

namespace gal {

// Builds the list in layers: each pin starts as NC, pins with an output cell become spare, then
// supply, address, data, enable and expander pins write over what stood there. A later layer wins,
// so the order of the steps matters. The entry of pin n is `pins[n - 1]` throughout, and lending
// is marked last, on pins that already have their role.
std::vector<Pin> PinsOf(const Placed& placed) {
  const Design& design = placed.design();
  const Placement& p = placed.placement();
  if (p.pin_file_fault) return {};
  const DeviceFacts& f = FactsOf(design.device);

  std::vector<Pin> pins(f.pins);
  for (unsigned at = 1; at <= f.pins; ++at) {
    Pin& pin = pins[at - 1];
    pin.number = at;
    pin.name = "NC";
    if (facts::CellAt(f, at) != nullptr) {
      pin.role = PinRole::kSpare;
      pin.drives = std::find(p.driving.begin(), p.driving.end(), at) != p.driving.end();
    }
  }
  // A pin number of 0 or past the package writes nothing. `drives` is cleared because it tells of
  // a spare cell alone, and the pin has a signal now.
  auto put = [&](unsigned at, PinRole role, const std::string& name, std::string signal) {
    if (at == 0 || at > f.pins) return;
    Pin& pin = pins[at - 1];
    pin.role = role;
    pin.name = name;
    pin.signal = std::move(signal);
    pin.drives = false;
  };
  pins[f.gnd - 1].role = PinRole::kGnd;
  pins[f.gnd - 1].name = "GND";
  pins[f.vcc - 1].role = PinRole::kVcc;
  pins[f.vcc - 1].name = "VCC";
  for (unsigned k = 0; k < 12; ++k) {
    put(p.address_pin[k], PinRole::kAddress, p.address_name[k], SignalName('A', k));
    // Bit k of `used_lines` stands for line k: with 0x005, A0 and A2 are read and A1 is not.
    if (p.address_pin[k] != 0) pins[p.address_pin[k] - 1].read = (p.used_lines >> k & 1u) != 0;
  }
  for (unsigned b = 0; b < 8; ++b) put(p.data_pin[b], PinRole::kData, p.data_name[b], SignalName('D', b));
  for (unsigned e = 0; e < design.enables.size() && e < 4; ++e) {
    const Enable& enable = design.enables[e];
    put(p.enable_pin[e], PinRole::kEnable, p.enable_name[e], (enable.active_low ? "/" : "") + enable.name);
  }
  for (const Placement::Expander& x : p.expanders) put(x.pin, PinRole::kExpander, x.name, SignalName('D', x.bit));
  for (const Placement::Lent& lent : p.lent)
    if (lent.pin != 0 && lent.pin <= f.pins) pins[lent.pin - 1].lent_from = lent.line + 1;
  return pins;
}

}  // namespace gal
