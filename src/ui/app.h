#pragma once
// korvane, the desktop program: start-up, the main window's run and the
// orderly shutdown.

namespace korvane::ui {

// Returns the process's exit status: 0 when the main window was created,
// 255 otherwise (also when another copy runs for this user).
int RunDesktop(int argc, char** argv);

}  // namespace korvane::ui
