#pragma once
// The File info command: describes the image file of the main window without
// touching the chip.

#include "core/status_codes.h"
#include "engine/engine_context.h"

namespace korvane {

// Runs the loading in report mode, with the patch check. Always kOk (the
// cycle ignores the result); context.outcome says completed, aborted or
// file failed, and carries the image's scan.
LinkStatus RunFileInfo(EngineContext& context);

}  // namespace korvane
