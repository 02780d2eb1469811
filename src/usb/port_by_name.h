#pragma once
// Choosing the port by name, as the command line and the settings give it:
//   usb                      the real programmer, default ids
//   usb:prefix=TEXT,ids=10C4:EA61+10C4:EA60
//                            the real programmer whose serial strings begin
//                            with TEXT (seven letters or digits, default
//                            KORVANE), with these ids (default 10C4:EA61);
//                            either option alone, in any order
//   usb:10C4:EA61,10C4:EA60  the ids alone, as the bare list of earlier versions
//   sim, sim:<options>       the simulated programmer (options as sim.h describes)
// An empty name means usb.

#include <memory>
#include <string>
#include <string_view>

#include "chipdb/chip_database.h"
#include "core/clock.h"
#include "link/usb_port.h"
#include "sim/sim.h"

namespace korvane {

struct NamedPort {
  std::unique_ptr<UsbPort> port;  // empty on failure
  // The same object as port when it is the simulated programmer, so a caller
  // can reach the simulated chip (for example to save its memory after a run).
  sim::SimPort* sim = nullptr;
};

// On failure port is empty and error holds the operator's text.
NamedPort MakeNamedPort(std::string_view name, const ChipDatabase& db, Clock& clock, std::string& error);
std::unique_ptr<UsbPort> MakePortByName(std::string_view name, const ChipDatabase& db, Clock& clock,
                                        std::string& error);

}  // namespace korvane
