// What the class library's application object gives every program: its
// title, its main window, and the message box it shows. Desktop programs
// install a message-box presenter; programs without a desktop have none.
#pragma once

#include <string>

namespace platform {

enum : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_TYPEMASK = 0xF,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_DEFBUTTON1 = 0x000,
    MB_DEFBUTTON2 = 0x100,
    MB_DEFBUTTON3 = 0x200,
    MB_DEFMASK = 0xF00,
    MB_TOPMOST = 0x40000,
    // Shown on the desktop of whoever is at the machine, even by a program
    // without a window of its own.
    MB_SERVICE_NOTIFICATION = 0x200000,
};

enum : int {
    IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7,
};

using HWND = void*;

// Shows text and caption (1253 text) with the flags and returns the button.
using MessageBoxPresenter = int (*)(HWND owner, const std::string& text,
                                    const std::string& caption, unsigned flags);

struct Application {
    std::string Title;          // 1253 text; the program's name until set
    HWND MainWindow = nullptr;  // the main form, when there is one
    MessageBoxPresenter Presenter = nullptr;
};

// The process's one application object.
Application& App();

// The button that a box of these flags answers when nobody can press one:
// its default button.
int DefaultButton(unsigned flags);

} // namespace platform
