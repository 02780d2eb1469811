#pragma once
// Which questions a run answers YES without asking: --overwrite and
// --accept=LIST name them one by one, --yes takes them all. A script can so
// replace a dump it made before without also writing an image of another
// family.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/prompt_texts.h"

namespace korvane::cli {

enum AcceptBit : std::uint8_t {
  kAcceptOverwrite = 1,    // "File already exist! Replace it?"
  kAcceptSize = 2,         // the chip's memories are smaller than the file's, or it has no P26
  kAcceptFeatures = 4,     // the chip lacks features the file's chip has
  kAcceptFamily = 8,       // the file's signature is not of the chip's family
  kAcceptUnpatchable = 16  // the image can't be patched for this chip
};
using AcceptSet = std::uint8_t;
inline constexpr AcceptSet kAcceptAll = 31;

// The words of --accept, comma-separated, in any case. False, with the
// offending word in bad, for a word that names no question.
bool ParseAcceptList(std::string_view list, AcceptSet& accepted, std::string& bad);

// The words --accept takes, for messages: "overwrite, size, ...".
std::string AcceptWords();

// Whether the set answers YES to a question of this kind; for the size
// question every reason the mask gives must be accepted.
bool Accepts(AcceptSet accepted, PromptKind kind, std::uint32_t mask = 0);

// The words of the set the question needs, comma-separated ("size,features").
std::string AcceptedFor(PromptKind kind, std::uint32_t mask);

}  // namespace korvane::cli
