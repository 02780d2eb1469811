#include "image/image.h"

namespace korvane {

void TrimErasedTail(const std::uint8_t* data, std::uint32_t& length) {
  // One byte always stays, so an erased image still gives a file.
  while (length > 1 && data[length - 1] == 0xFF) --length;
}

}  // namespace korvane
