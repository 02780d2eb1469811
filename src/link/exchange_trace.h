#pragma once
// What the link saw of one exchange, for a front-end that shows the protocol
// as it runs. Each exchange kind reports through one ExchangeWatch at its own
// site, so the simulator, the emulated bus and a real programmer give the
// same lines for the same exchange. Without a trace set on the link a watch
// costs a null check.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/diagnostic_log.h"
#include "link/programmer_link.h"

namespace korvane {

struct ExchangeRecord {
  CommandPacket packet{};              // as sent
  std::span<const std::uint8_t> up;    // data sent after the packet
  std::span<const std::uint8_t> down;  // reply or data received before the acknowledge
  std::optional<std::uint8_t> ack;     // none when it never came
  LinkStatus status = LinkStatus::kOk;
  std::uint64_t ms = 0;  // from the exchange's start to its acknowledge, or to its failure
};

class ExchangeTrace {
 public:
  virtual ~ExchangeTrace() = default;
  // Called on the thread that runs the exchange, once it has ended.
  virtual void OnExchange(const ExchangeRecord& exchange) = 0;
};

// One line without its line end: the command's name and arguments decoded,
// the acknowledge, its time and the status.
std::string DescribeExchange(const ExchangeRecord& exchange);
// The bytes that crossed, in hex: the packet, then the data each way; lines
// of at most 32 bytes, each ended by "\n".
std::string ExchangeBytes(const ExchangeRecord& exchange);

// Writes each exchange into a diagnostic log: the decoded line at the
// exchanges level, with its bytes at the bytes level.
class ExchangeLogger final : public ExchangeTrace {
 public:
  explicit ExchangeLogger(DiagnosticLog& log, std::string header = {})
      : log_(log), header_(std::move(header)) {}
  void OnExchange(const ExchangeRecord& exchange) override;

 private:
  DiagnosticLog& log_;
  std::string header_;
};

// Sets an ExchangeLogger on the link when the log wants exchanges, so a run
// without them pays nothing for the trace.
void TraceInto(ProgrammerLink& link, ExchangeLogger& logger, const DiagnosticLog& log);

class ExchangeWatch {
 public:
  ExchangeWatch(ProgrammerLink& link, const CommandPacket& packet) : trace_(link.Trace()), link_(link) {
    if (trace_ != nullptr) Start(packet);
  }
  ExchangeWatch(const ExchangeWatch&) = delete;
  ExchangeWatch& operator=(const ExchangeWatch&) = delete;

  void Up(const std::uint8_t* data, std::size_t length) {
    if (trace_ != nullptr) record_.up = {data, length};
  }
  void Down(const std::uint8_t* data, std::size_t length) {
    if (trace_ != nullptr) record_.down = {data, length};
  }
  void Ack(std::uint8_t byte) {
    if (trace_ != nullptr) record_.ack = byte;
  }
  // Reports the exchange and hands its status back.
  LinkStatus End(LinkStatus status) {
    if (trace_ != nullptr) Report(status);
    return status;
  }

 private:
  void Start(const CommandPacket& packet);
  void Report(LinkStatus status);

  ExchangeTrace* trace_;
  ProgrammerLink& link_;
  ExchangeRecord record_;
  std::uint64_t startMs_ = 0;
};

}  // namespace korvane
