#pragma once
// The chip database and identification: what other modules may use.

#include "chipdb/boot_register.h"  // IWYU pragma: export
#include "chipdb/chip_database.h"  // IWYU pragma: export
#include "chipdb/chip_record.h"    // IWYU pragma: export
#include "chipdb/chip_tables.h"    // IWYU pragma: export
#include "chipdb/identify.h"       // IWYU pragma: export
#include "chipdb/patch_points.h"   // IWYU pragma: export
#include "chipdb/signature.h"      // IWYU pragma: export
#include "chipdb/user_records.h"   // IWYU pragma: export
