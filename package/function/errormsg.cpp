// The error texts of TTeskFunction.
#include "package/function/teskfunction.h"

namespace {

// The longest text a message box is given, in UTF-16 characters.
constexpr std::size_t kBoxTextLimit = 1023;

std::string SystemText(platform::DWORD error)
{
    if (const char* text = platform::KnownErrorText(error))
        return std::string(text) + "\r\n";
    return "System error " + std::to_string(static_cast<long>(static_cast<std::int32_t>(error)));
}

// The first limit characters of 1253 text (one byte each).
std::string CutForBox(const std::string& text)
{
    return text.substr(0, kBoxTextLimit);
}

} // namespace

std::string TTeskFunction::GetErrorMessage(int)
{
    return SystemText(platform::GetLastError());
}

std::string TTeskFunction::GetErrorMessage(platform::HWND owner, const std::string& caption, int)
{
    const platform::DWORD error = platform::GetLastError();
    const std::string text = SystemText(error);
    if (const platform::MessageBoxPresenter show = platform::App().Presenter)
        show(owner, CutForBox(text), CutForBox(caption.empty() ? std::string("Error") : caption),
             platform::MB_OK | platform::MB_ICONERROR | platform::MB_SERVICE_NOTIFICATION);
    return text;
}
