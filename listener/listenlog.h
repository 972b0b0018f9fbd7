// The listener's day-log lines, written with the format texts that the
// operators' tools search for ("Writing %d in %s" ...).
#pragma once

// One line into the program's day log (nothing without an environment).
void ListenLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
