/*
 * Hands the arguments and standard streams to RunLdrconv.
 */
#include <cstdio>

#include "ldrconv/ldrconv.h"

int main(int argc, char** argv) { return korvane::RunLdrconv(argc, argv, stdout, stderr); }
