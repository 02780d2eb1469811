/*
 * Hands the arguments and standard streams to RunImgconv.
 */
#include <cstdio>

#include "imgconv/imgconv.h"

int main(int argc, char** argv) { return korvane::RunImgconv(argc, argv, stdout, stderr); }
