#pragma once
// Saving an image from the file image: a Read's dump under the main
// window's file name, and a prepared image to the dump file when writing to
// the chip is disabled. Every file is written atomically: a failed or
// declined save leaves an existing file as it was.

#include <cstdint>

#include "core/chip_types.h"
#include "core/status_codes.h"
#include "engine/engine_context.h"

namespace korvane {

// After a Read: BIN or HEX (ReadBinFormat) of the family's layout (mask:
// UOC group 1, 2, 4, 16, 32; Leader 8; Top Fighter 64). kInvalidFormat when
// the operator declined to overwrite. Records the file in context.outcome
// (filesWritten, fileError); the Read's outcome is not changed.
FileError SaveDump(EngineContext& context, FamilyMask mask);

// The first byteCount bytes of the file image as BIN to context.dumpFileName;
// kInvalidFormat (13) when the operator declined to overwrite.
FileError SaveImageAsBin(EngineContext& context, std::uint32_t byteCount);

}  // namespace korvane
