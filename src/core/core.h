#pragma once
// What the core offers every other module.

#include "chip_types.h"        // IWYU pragma: export
#include "clock.h"             // IWYU pragma: export
#include "input_file.h"        // IWYU pragma: export
#include "json_text.h"         // IWYU pragma: export
#include "null_console.h"      // IWYU pragma: export
#include "oem_codepage.h"      // IWYU pragma: export
#include "operator_console.h"  // IWYU pragma: export
#include "progress_sink.h"     // IWYU pragma: export
#include "status_codes.h"      // IWYU pragma: export
#include "text_table.h"        // IWYU pragma: export
