// The pinout drawing, in whole pixels, so that its text is the same
// wherever it is made.
#include "pinout_svg.h"

#include <string>
#include <vector>

#include "pinout.h"

namespace gal {

namespace {

// The package and its two columns of text, left to right.
constexpr int kPitch = 30;      // between pins
// The left pins begin at 198 - 18 = 180, so 176 leaves 4 pixels between text and pin; the right
// column mirrors this.
constexpr int kTextEdge = 176;  // where the left pins' text ends
constexpr int kBodyLeft = 198;
constexpr int kBodyWidth = 140;
constexpr int kStub = 18;  // a pin's length outside the body
constexpr int kBodyTop = 60;
// The margin is the same on both sides of the body, 2 * 198 + 140 = 536, which lets the right
// side's text be placed at kWidth - kTextEdge.
constexpr int kWidth = 2 * kBodyLeft + kBodyWidth;

// `css_class` must be one of the selectors in the style block of PinoutSvg, or the pin loses its
// colour; `label` is text for the reader.
struct RoleLook {
  const char* css_class;
  const char* label;
};

RoleLook LookOf(PinRole role) {
  switch (role) {
    case PinRole::kAddress:
      return {"address", "address input"};
    case PinRole::kData:
      return {"data", "data output"};
    case PinRole::kEnable:
      return {"enable", "enable"};
    case PinRole::kExpander:
      return {"expander", "expander, not connected"};
    case PinRole::kSpare:
      return {"spare", "spare cell, not connected"};
    case PinRole::kUnused:
      return {"unused", "not connected"};
    case PinRole::kGnd:
      return {"gnd", "ground"};
    case PinRole::kVcc:
      return {"vcc", "supply"};
  }
  // Reached only by a value outside the enumerators; the switch has no default, so a compiler can
  // warn of a role left out.
  return {"unused", "not connected"};
}

// What the pin does, in a few words: its role, and the signal where the
// pin file renames it.
std::string RoleText(const Pin& pin) {
  const RoleLook look = LookOf(pin.role);
  // The slash of an active-low enable is not a renaming: name CE1 with signal /CE1 counts as the
  // same, name RD with signal /CE1 does not.
  const bool renamed = !pin.signal.empty() && pin.signal != pin.name &&
                       !(pin.role == PinRole::kEnable && pin.signal == "/" + pin.name);
  switch (pin.role) {
    case PinRole::kAddress:
      // Tested before lending, so a lent pin whose line no term reads says only that.
      if (!pin.read) return pin.signal + ", read by no term";
      // `lent_from` is one more than the line, 0 being none: 11 gives "A10's pin".
      if (pin.lent_from != 0) return pin.signal + " on A" + std::to_string(pin.lent_from - 1) + "'s pin";
      return renamed ? std::string(look.label) + " " + pin.signal : look.label;
    case PinRole::kData:
      return renamed ? std::string(look.label) + " " + pin.signal : look.label;
    case PinRole::kEnable: {
      std::string text = renamed                       ? "enable " + pin.signal
                         : pin.signal.starts_with('/') ? "enable, active low"
                                                       : "enable, active high";
      if (pin.lent_from != 0) text += ", A" + std::to_string(pin.lent_from - 1) + "'s pin";
      return text;
    }
    case PinRole::kExpander:
      return pin.signal.empty() ? look.label : "expander of " + pin.signal + ", not connected";
    case PinRole::kSpare:
      return pin.drives ? "spare cell, drives: leave open" : look.label;
    default:
      return look.label;
  }
}

// Text as XML character data: markup escaped, and only printable ASCII,
// so that no byte of a file name can break the document.
std::string Escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '"') {
      out += "&quot;";
    } else {
      // Works byte by byte, so a character of two UTF-8 bytes comes out as two question marks.
      out += u < 0x20 || u >= 0x7F ? '?' : c;
    }
  }
  return out;
}

// Escapes `text` itself, so callers pass it raw; escaping it beforehand would show "&amp;" in the
// drawing. The class and the anchor go in as they are and must be plain literals.
std::string Text(const char* css_class, int x, int y, const char* anchor, const std::string& text) {
  return "<text class=\"" + std::string(css_class) + "\" x=\"" + std::to_string(x) + "\" y=\"" +
         std::to_string(y) + "\" text-anchor=\"" + anchor + "\">" + Escaped(text) + "</text>";
}

// Carries no class: the outline comes from the ".pin rect" rule and the fill is inherited from the
// pin's group.
std::string Rect(int x, int y, int width, int height) {
  return "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
         std::to_string(width) + "\" height=\"" + std::to_string(height) + "\"/>";
}

}  // namespace

std::string PinoutSvg(const Placed& placed, std::string_view design) {
  if (!placed.fits()) return {};
  const std::vector<Pin> pins = PinsOf(placed);
  // Half the pins stand on each side. With 24 pins that is 12 rows, a body of 12 * 30 + 10 = 370
  // and a drawing 60 + 370 + 30 = 460 high.
  const unsigned side = static_cast<unsigned>(pins.size()) / 2;
  const int body_height = static_cast<int>(side) * kPitch + 10;
  const int height = kBodyTop + body_height + 30;
  const int middle = kBodyLeft + kBodyWidth / 2;
  std::string mode;
  if (HasModes(placed.design().device))
    mode = placed.placement().mode == Mode::kSimple ? "simple mode" : "complex mode";
  const std::string device = DeviceName(placed.design().device);

  std::vector<std::string> lines;
  lines.push_back("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(kWidth) +
                  "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(kWidth) +
                  " " + std::to_string(height) + "\" font-family=\"sans-serif\">");
  lines.push_back("<title>" + Escaped(std::string(design) + ": " + device + " pinout, top view") +
                  "</title>");
  lines.push_back(
      "<style>.body{fill:#f4f4f4;stroke:#333;stroke-width:2}.pin rect{stroke:#333}"
      ".number{font-size:11px;fill:#333}.name{font-size:13px;font-weight:bold}.role{font-size:10px}"
      ".address{fill:#1f5fbf}.data{fill:#b5401a}.enable{fill:#7a3db8}.expander{fill:#a07000}"
      ".heading{font-size:16px;font-weight:bold}.subheading{font-size:12px;fill:#555}"
      ".device{font-size:16px;font-weight:bold;fill:#333}.spare{fill:#888}.unused{fill:#888}.gnd{fill:#222}."
      "vcc{fill:#222}</style>");
  lines.push_back("<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>");
  lines.push_back(Text("heading", kWidth / 2, 24, "middle", std::string(design)));
  lines.push_back(Text("subheading", kWidth / 2, 42, "middle",
                       device + (mode.empty() ? "" : ", " + mode) + ", top view"));
  lines.push_back("<rect class=\"body\" x=\"" + std::to_string(kBodyLeft) + "\" y=\"" +
                  std::to_string(kBodyTop) + "\" width=\"" + std::to_string(kBodyWidth) + "\" height=\"" +
                  std::to_string(body_height) + "\" rx=\"4\"/>");
  // The notch that marks the pin 1 end: a half circle of radius 14 from left to right, whose sweep
  // flag 0 makes it dip into the body instead of rising above it. It comes after the body's
  // rectangle so as to be drawn over its top edge.
  lines.push_back("<path class=\"body\" d=\"M " + std::to_string(middle - 14) + " " +
                  std::to_string(kBodyTop) + " A 14 14 0 0 0 " + std::to_string(middle + 14) + " " +
                  std::to_string(kBodyTop) + "\"/>");
  lines.push_back(Text("device", middle, kBodyTop + body_height / 2 + 5, "middle", device));

  for (const Pin& pin : pins) {
    const bool left = pin.number <= side;
    // Numbers run down the left side and back up the right. With 24 pins, pin 12 and pin 13 share
    // row 11, and pin 24 is in row 0 across from pin 1.
    const unsigned row = left ? pin.number - 1 : static_cast<unsigned>(pins.size()) - pin.number;
    // The middle of the row, with half of the body's 10 spare pixels above the first: row 0 is at
    // 60 + 5 + 15 = 80.
    const int y = kBodyTop + 5 + static_cast<int>(row) * kPitch + kPitch / 2;
    const RoleLook look = LookOf(pin.role);
    const int stub_x = left ? kBodyLeft - kStub : kBodyLeft + kBodyWidth;
    const int text_x = left ? kTextEdge : kWidth - kTextEdge;
    // Text is anchored at its end nearest the pin, so a long name grows away from the package and
    // not across it.
    const char* outward = left ? "end" : "start";
    std::string line =
        "<g id=\"pin-" + std::to_string(pin.number) + "\" class=\"pin " + look.css_class + "\">";
    // Viewers commonly show a group's title when the pointer rests on it. It is not built by Text,
    // so name and role are escaped here.
    line += "<title>Pin " + std::to_string(pin.number) + ": " + Escaped(pin.name) + ", " +
            Escaped(RoleText(pin)) + "</title>";
    line += Rect(stub_x, y - 5, kStub, 10);
    line += Text("number", left ? kBodyLeft + 6 : kBodyLeft + kBodyWidth - 6, y + 4, left ? "start" : "end",
                 std::to_string(pin.number));
    // Name and role are two baselines 12 pixels apart around the pin's centre, which fits within
    // the pitch of 30.
    line += Text("name", text_x, y - 1, outward, pin.name);
    line += Text("role", text_x, y + 11, outward, RoleText(pin));
    line += "</g>";
    lines.push_back(line);
  }
  lines.push_back("</svg>");

  std::string text;
  // Lines are kept without their ends until here, so each of them, the last included, gets the
  // same CR LF.
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace gal
