/*
 * Passes the command line to RunDesktop, whose result becomes the exit code.
 */
#include "ui/app.h"

int main(int argc, char** argv) { return korvane::ui::RunDesktop(argc, argv); }
