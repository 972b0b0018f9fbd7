/*
 * Gives the component package's static TTeskFunction helpers a plain function form in this
 * namespace. Each function passes its arguments on in the same order and returns the result as it
 * comes, so the rules for limits, empty input and errors are those of the package. No state is
 * kept here.
 */
#include "transport/util/passthrough.h"

#include "package/function/teskfunction.h"

namespace encdec {

void AnsiSplit(const std::string& text, const std::string& delimiters, std::deque<std::string>& out, int max_pieces)
{
    TTeskFunction::AnsiSplit(text, delimiters, out, max_pieces);
}

void AnsiSplit2(const std::string& text, const std::string& delimiters, std::deque<std::string>& out, int max_pieces)
{
    TTeskFunction::AnsiSplit2(text, delimiters, out, max_pieces);
}

// The package's pointer goes to the caller as it is; nothing is copied or released here.
char* TempFileName(const char* ext) { return TTeskFunction::TempFileName(ext); }

// The text is taken by value and moved on, which saves a second copy.
std::string AnsiTempFileName(std::string ext) { return TTeskFunction::AnsiTempFileName(std::move(ext)); }

std::string zHTMLEncode(const std::string& text) { return TTeskFunction::zHTMLEncode(text); }

std::string zHTMLDecode(const std::string& text) { return TTeskFunction::zHTMLDecode(text); }

std::string GetErrorMessage(int unused) { return TTeskFunction::GetErrorMessage(unused); }

std::string GetErrorMessage(platform::HWND owner, const std::string& caption, int unused)
{
    return TTeskFunction::GetErrorMessage(owner, caption, unused);
}

void dlog(const std::string& file_name, const std::string& text, const std::string& suffix)
{
    TTeskFunction::dlog(file_name, text, suffix);
}

bool PostData(const std::string& url, const std::deque<std::string>& names, const std::deque<std::string>& values,
              platform::DWORD* error, std::string* reply, std::string referrer)
{
    // The error and reply pointers are passed on untested, so the package decides what a null one
    // means. The two functions below do the same.
    return TTeskFunction::PostData(url, names, values, error, reply, std::move(referrer));
}

bool ThreadedPostData(const std::string& url, const std::deque<std::string>& names,
                      const std::deque<std::string>& values, platform::DWORD* error, std::string* reply,
                      std::string referrer)
{
    return TTeskFunction::ThreadedPostData(url, names, values, error, reply, std::move(referrer));
}

bool GetHttpData(const std::string& url, platform::DWORD* error, std::string* reply, std::string referrer)
{
    return TTeskFunction::GetHttpData(url, error, reply, std::move(referrer));
}

} // namespace encdec
