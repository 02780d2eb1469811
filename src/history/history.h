#pragma once
// The command history both front-ends keep: what other modules may use.

#include "history/history_entry.h"  // IWYU pragma: export
#include "history/history_file.h"   // IWYU pragma: export
#include "history/sha256.h"         // IWYU pragma: export
