// The processor's close request: any thread that wants the program to end
// (a folder thread after a print that overran its time limit) sets it, and
// the main window closes within one period of its stop timer.
#pragma once

void RequestProcessorClose();
bool ProcessorCloseRequested();
// Clears it; the main window does when it is created.
void ClearProcessorCloseRequest();
