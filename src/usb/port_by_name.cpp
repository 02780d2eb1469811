#include "usb/port_by_name.h"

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
  if (name.substr(0, kind.size()) != kind) return false;
  const std::string_view rest = name.substr(kind.size());
  if (rest.empty()) {
    options = {};
    return true;
  }
  if (rest.front() != ':') return false;
  options = rest.substr(1);
  return true;
}

}  // namespace

NamedPort MakeNamedPort(std::string_view name, const ChipDatabase& db, Clock& clock, std::string& error) {
  error.clear();
  NamedPort made;
  if (name.empty()) name = kUsbName;
  std::string_view options;
  if (Names(name, kUsbName, options)) {
    std::vector<UsbId> ids;
    if (!ParseUsbIdList(options.empty() ? kDefaultUsbIds : options, ids)) {
      error = FormatText<6>(options);
      return made;
    }
    made.port = MakeLibusbPort(std::move(ids));
    return made;
  }
  if (Names(name, kSimName, options)) {
    sim::SimOptionsError simError;
    std::unique_ptr<sim::SimPort> simPort = sim::MakeSimPort(options, db, clock, simError);
    if (simPort == nullptr) {
      error = simError.message;
      return made;
    }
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
