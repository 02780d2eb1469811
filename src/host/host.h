#pragma once
// What both programs do on the host around the engine: one process per
// programmer and one desktop program per user (flock files), the choice of
// the attached programmer, and the command history's lines.

#include "host/command_history.h"    // IWYU pragma: export
#include "host/instance_lock.h"      // IWYU pragma: export
#include "host/programmer_choice.h"  // IWYU pragma: export
#include "host/programmer_lock.h"    // IWYU pragma: export
