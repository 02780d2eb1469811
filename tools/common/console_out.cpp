#include "common/console_out.h"

namespace korvane::tools {

// Flushed at once: progress goes to one stream and failures to the other, and
// on one terminal each must show where it was written.
void Put(std::FILE* out, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), out);
  std::fflush(out);
}

}  // namespace korvane::tools
