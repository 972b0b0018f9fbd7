// The control program's process: the application titled "Tesk Orvik" (the
// caption of its message boxes), the main window, the forms of every area,
// and the event loop. With ORVIK_UNATTENDED set (scripted runs and tests)
// message boxes are not shown: their texts go to the day log and their
// default buttons answer.
#pragma once

// Returns the exit code.
int RunControlProgram(int argc, char** argv);
