// Start-up of the drawing libraries. Composed pages need the font
// configuration: a program that draws checks it once, before its first
// drawing thread starts, and does not run without it.
#pragma once

namespace platform {

// Loads the font configuration. 0 when it is ready; otherwise a non-zero
// status (1: the configuration could not be loaded).
int StartGraphics();

} // namespace platform
