#include <cstdio>

#include "core/translation.h"
#include "ldrconv/ldrconv.h"

int main(int argc, char** argv) {
  korvane::UseOperatorLanguage("ldrconv");
  return korvane::RunLdrconv(argc, argv, stdout, stderr);
}
