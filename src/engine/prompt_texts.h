#pragma once
// The texts of the operator's questions and notices, joined as the dialogs
// show them (CR LF line ends, blank lines included).

#include <cstdint>
#include <string>

namespace korvane {

enum class PromptKind : std::uint8_t {
  kManyChips,
  kNoChip,
  kOverwrite,
  kUnpatchable,
  kBadSignature,
  kSizeMismatch,
  kDumpFile,
};

struct PromptShape {
  bool question;       // YES/NO; otherwise an OK box (or the dump-file choice)
  unsigned countdown;  // start value in seconds; 0 for none
};

PromptShape ShapeOf(PromptKind kind);

// mask is used by kSizeMismatch only (kMismatch* flags of the engine).
std::string PromptText(PromptKind kind, std::uint32_t mask = 0);

}  // namespace korvane
