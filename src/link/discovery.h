#pragma once
// Finding, opening and closing the programmer; its identity and the status
// texts the operator reads.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/operator_console.h"
#include "core/text_table.h"
#include "link/programmer_link.h"

namespace korvane {

// The default first seven characters of every serial string of our
// programmers; the port may accept another (UsbPort::ModelPrefix).
inline constexpr std::string_view kModelPrefix = kDefaultModelPrefix;
inline constexpr std::size_t kSerialConsidered = 23;

// One of our programmers among the attached devices, known from its serial
// string alone.
struct AttachedProgrammer {
  std::uint32_t index = 0;  // the port's device index
  std::string serial;       // the serial number, as ProgrammerLink::serial holds it
};

// Our programmers in the port's order, recognised as OpenProgrammer
// recognises them, without opening any: a front-end can lock one before it
// disturbs it.
std::vector<AttachedProgrammer> AttachedProgrammers(UsbPort& port);

// The serial strings (the considered 23 bytes, as the device gives them) of
// the devices the port lists whose prefix is not the port's: when no
// programmer is found, the operator learns what was passed over.
std::vector<std::string> SkippedForPrefix(UsbPort& port);

// Serial numbers compare as the device walk compares them (ASCII letter case
// ignored).
bool SameSerial(std::string_view a, std::string_view b);

// Walks the devices in the port's order and opens the first one that matches
// the model prefix (and, when wantedSerial is not empty, that serial number).
// Returns the handle, or kNoUsbHandle; the link's identity is set accordingly.
//
// refusal, when given, tells why nothing was opened: the operator must learn
// what went wrong with the programmer that was there, not guess at a cause.
struct OpenRefusal {
  enum class Kind : std::uint8_t {
    kNone,           // opened, or no programmer matched
    kPortRefused,    // the port did not open it (its LastError() may say why)
    kNoAnswer,       // opened, but the info exchange failed
    kBadBufferSize,  // it reported a buffer outside 512..2400 bytes
  };
  Kind kind = Kind::kNone;
  std::uint16_t reportedBufferSize = 0;  // with kBadBufferSize
};
UsbHandle OpenProgrammer(ProgrammerLink& link, std::string_view wantedSerial = {},
                         OpenRefusal* refusal = nullptr);
// The sentence for the operator about a refusal; empty for kNone.
std::string OpenRefusalReason(const OpenRefusal& refusal, const UsbPort& port);
// rejectedBufferSize, when given, receives a reported buffer size the link
// refuses (the result is then kSynchronization).
LinkStatus QueryProgrammerInfo(ProgrammerLink& link,
                               std::optional<std::uint16_t>* rejectedBufferSize = nullptr);
void CloseProgrammer(ProgrammerLink& link);
void ShowProgrammerStatus(const ProgrammerLink& link, OperatorConsole& console, bool withLogLine);
TextId LinkStatusMessage(LinkStatus status);
TextId LinkStatusMessage(unsigned status);

// The attached programmers, each opened, asked for its identity and closed.
struct ProgrammerIdentity {
  std::string serial;
  std::uint8_t version = 0;
  std::uint16_t bufferSize = kDefaultBufferSize;
};
std::vector<ProgrammerIdentity> ListProgrammers(ProgrammerLink& link);

}  // namespace korvane
