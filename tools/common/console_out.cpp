#include "common/console_out.h"

namespace korvane::tools {

void Put(std::FILE* out, std::string_view text) { std::fwrite(text.data(), 1, text.size(), out); }

}  // namespace korvane::tools
