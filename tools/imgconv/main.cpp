#include <cstdio>

#include "core/translation.h"
#include "imgconv/imgconv.h"

int main(int argc, char** argv) {
  korvane::UseOperatorLanguage("imgconv");
  return korvane::RunImgconv(argc, argv, stdout, stderr);
}
