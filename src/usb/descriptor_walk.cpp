#include "usb/descriptor_walk.h"

namespace korvane {

namespace {

bool IsBulk(const EndpointDescriptor& e) {
  return (e.attributes & kUsbTransferTypeMask) == kUsbTransferTypeBulk;
}
bool IsIn(const EndpointDescriptor& e) { return (e.address & kUsbEndpointDirIn) != 0; }

}  // namespace

bool FindBulkInterface(const ConfigDescriptor& config, BulkInterface& found) {
  for (const InterfaceDescriptor& iface : config.interfaces) {
    // Another alternate setting would need a set-interface request we never send.
    if (iface.interfaceClass != kUsbClassVendorSpecific || iface.alternate != 0) continue;
    const EndpointDescriptor* in = nullptr;
    const EndpointDescriptor* out = nullptr;
    for (const EndpointDescriptor& e : iface.endpoints) {
      if (!IsBulk(e)) continue;
      if (IsIn(e) && in == nullptr) in = &e;
      if (!IsIn(e) && out == nullptr) out = &e;
    }
    // A zero packet size would make every IN read length zero.
    if (in == nullptr || out == nullptr || in->maxPacketSize == 0) continue;
    found = {iface.number, in->address, out->address, in->maxPacketSize};
    return true;
  }
  return false;
}

}  // namespace korvane
