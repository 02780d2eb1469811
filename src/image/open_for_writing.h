#pragma once
// Opens an existing file for writing without creating, truncating or blocking
// on it: the test behind FileExists and the replace check of every save.
// Internal to the image module.

#include <filesystem>

#include "image/file_descriptor.h"

namespace korvane {

// err receives errno when the open fails.
FileDescriptor OpenExistingForWriting(const std::filesystem::path& file, int& err);

}  // namespace korvane
