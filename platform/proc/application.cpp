/*
 * Builds the process-wide application record on first use, titled with the program's file name
 * without its last ending, and finds which button a message box's flags make the default.
 */
#include "platform/proc/application.h"

#include "platform/proc/progname.h"

namespace platform {

Application& App()
{
    static Application app = [] {
        Application a;
        std::string name = ProgramFileName();
        auto dot = name.rfind('.');
        a.Title = dot == std::string::npos ? name : name.substr(0, dot);
        return a;
    }();
    return app;
}

int DefaultButton(unsigned flags)
{
    static const int buttons[][3] = {
        {IDOK, IDOK, IDOK},            // MB_OK
        {IDOK, IDCANCEL, IDCANCEL},    // MB_OKCANCEL
        {IDABORT, IDRETRY, IDIGNORE},  // MB_ABORTRETRYIGNORE
        {IDYES, IDNO, IDCANCEL},       // MB_YESNOCANCEL
        {IDYES, IDNO, IDNO},           // MB_YESNO
        {IDRETRY, IDCANCEL, IDCANCEL}, // MB_RETRYCANCEL
    };
    unsigned type = flags & MB_TYPEMASK;
    // Unknown types count as MB_OK, which keeps the index inside the table.
    if (type > MB_RETRYCANCEL)
        type = MB_OK;
    // MB_YESNO with the second button as default gives column 1, IDNO.
    unsigned def = (flags & MB_DEFMASK) >> 8;
    if (def > 2)
        def = 0;
    return buttons[type][def];
}

} // namespace platform
