/*
 * Turns a port name into a ready port: the kind is matched first, then the text after its colon is
 * parsed as that kind's options. The real programmer's options become an id list, a prefix and a
 * purge flag for MakeLibusbPort, while the simulator's text goes unparsed to MakeSimPort. Each
 * failure returns an empty port with the reason in error.
 */
#include "usb/port_by_name.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/text_table.h"
#include "usb/libusb_port.h"
#include "usb/usb_ids.h"

namespace korvane {

namespace {

constexpr std::string_view kUsbName = "usb";
constexpr std::string_view kSimName = "sim";

// "usb" alone, or "usb:" followed by its options; "usbx" is neither.
bool Names(std::string_view name, std::string_view kind, std::string_view& options) {
  // substr clamps to the name's length, so a name shorter than the kind compares unequal and needs
  // no length check.
  if (name.substr(0, kind.size()) != kind) return false;
  const std::string_view rest = name.substr(kind.size());
  if (rest.empty()) {
    // "usb" and "usb:" end alike, with empty options.
    options = {};
    return true;
  }
  if (rest.front() != ':') return false;
  options = rest.substr(1);
  return true;
}

bool ValidPrefix(std::string_view text) {
  return text.size() == kModelPrefixLength && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
         });
}

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

struct UsbOptions {
  // A view into the caller's name once ids are given, so it must be parsed before that text goes
  // away.
  std::string_view ids = kDefaultUsbIds;
  std::string prefix{kDefaultModelPrefix};
  bool purgeAlways = false;
};

// "prefix=TEXT,ids=LIST,purge=always" in any order, or a bare id list.
bool ParseUsbOptions(std::string_view text, UsbOptions& out, std::string& error) {
  if (text.empty()) return true;
  // Without an equals sign the commas belong to the id list. In the named form they separate
  // options, which is why ids are joined there with a plus sign.
  if (text.find('=') == std::string_view::npos) {
    out.ids = text;
    return true;
  }
  for (;;) {
    const std::size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    const std::size_t eq = item.find('=');
    const std::string_view name = item.substr(0, eq);
    // The test for npos matters: npos + 1 wraps to 0 and would make the whole item its own value.
    const std::string_view value = eq == std::string_view::npos ? std::string_view{} : item.substr(eq + 1);
    if (eq != std::string_view::npos && name == "prefix") {
      if (!ValidPrefix(value)) {
        error = FormatText<22200>(value);
        return false;
      }
      // The device walk compares upper case, so "prefix=korvane" is stored as KORVANE.
      out.prefix = Upper(value);
    } else if (eq != std::string_view::npos && name == "ids") {
      out.ids = value;
    } else if (eq != std::string_view::npos && name == "purge") {
      if (value != "always") {
        error = FormatText<23600>(value);
        return false;
      }
      out.purgeAlways = true;
    } else {
      // An empty item ends here too, so a trailing comma as in "purge=always," is an error.
      error = FormatText<22201>(item);
      return false;
    }
    if (comma == std::string_view::npos) return true;
    text.remove_prefix(comma + 1);
  }
}

}  // namespace

NamedPort MakeNamedPort(std::string_view name, const ChipDatabase& db, Clock& clock, std::string& error) {
  error.clear();
  NamedPort made;
  if (name.empty()) name = kUsbName;
  std::string_view options;
  if (Names(name, kUsbName, options)) {
    UsbOptions usb;
    if (!ParseUsbOptions(options, usb, error)) return made;
    std::vector<UsbId> ids;
    if (!ParseUsbIdList(usb.ids, ids)) {
      error = FormatText<6>(usb.ids);
      return made;
    }
    made.port = MakeLibusbPort(std::move(ids), usb.prefix, usb.purgeAlways);
    return made;
  }
  if (Names(name, kSimName, options)) {
    sim::SimOptionsError simError;
    std::unique_ptr<sim::SimPort> simPort = sim::MakeSimPort(options, db, clock, simError);
    if (simPort == nullptr) {
      error = simError.message;
      return made;
    }
    // Taken before the move, which leaves simPort null. This pointer does not own the simulator
    // and is valid only while port lives.
    made.sim = simPort.get();
    made.port = std::move(simPort);
    return made;
  }
  error = FormatText<5>(name);
  return made;
}

std::unique_ptr<UsbPort> MakePortByName(std::string_view name, const ChipDatabase& db, Clock& clock,
                                        std::string& error) {
  return MakeNamedPort(name, db, clock, error).port;
}

}  // namespace korvane
