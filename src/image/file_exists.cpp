/*
 * Counts a file as existing only if it opens for writing.
 */
#include "image/image.h"
#include "image/open_for_writing.h"

namespace korvane {

bool FileExists(const std::filesystem::path& file) {
  int err = 0;
  return OpenExistingForWriting(file, err).valid();
}

}  // namespace korvane
