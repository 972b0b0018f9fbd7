// Message boxes, the event log and small system helpers that every program
// shares.
#pragma once

#include "platform/proc/application.h"
#include "platform/fs/fileversion.h"

#include <sstream>
#include <string>

// Set by nobody in the delivered programs; tests and embedders may answer
// message boxes through it.
using MsgBoxHookFn = int (*)(platform::HWND owner, const char* text, const char* caption,
                             unsigned flags);
extern MsgBoxHookFn MsgBoxHook;

// Shows the text (1253) with the application title as caption. Without a
// desktop the text goes to the log and the box's default button answers.
int ShowMsgBox(const std::string& text, unsigned flags);
int ShowMsgBox(const std::ostringstream& text, unsigned flags);
// The same, owned by the window that raises it (a desktop program's
// window handle, desktop::WindowHandle): the box opens in front of that
// window. A null owner: the program's main window.
int ShowMsgBox(platform::HWND owner, const std::string& text, unsigned flags);
// The class library's plain message dialog: the text with the application
// title and an OK button; no cut and no hook. Without a desktop the text
// goes to the log.
void ShowMessage(const std::string& text);

void WriteEventLog(const std::string& text);
bool IsOs64Bit();
void ReadMyPath(std::u16string* path);
// "Undefined", "Undefined, error %ul" or "a.b.c.d"; an empty name is the
// running program.
void GetFileVersionText(const std::u16string* file, std::string& text);
// "a.b.c.d".
std::string FileVersionText(const platform::FileVersion& version);
