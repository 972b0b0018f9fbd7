// Exports that hand their arguments to the component package's helpers of
// the same role (package/function/teskfunction.h tells what each does).
#pragma once

#include "platform/base/winerror.h"
#include "platform/proc/application.h"

#include <deque>
#include <string>

namespace encdec {

// The same package function also serves split in split.cpp, so a change to its rule reaches both.
void AnsiSplit(const std::string& text, const std::string& delimiters, std::deque<std::string>& out, int max_pieces);
// Not the code behind split2: that one has its own loop in split.cpp, and a change to either does
// not reach the other.
void AnsiSplit2(const std::string& text, const std::string& delimiters, std::deque<std::string>& out, int max_pieces);
char* TempFileName(const char* ext);
std::string AnsiTempFileName(std::string ext);
std::string zHTMLEncode(const std::string& text);
std::string zHTMLDecode(const std::string& text);
std::string GetErrorMessage(int unused);
// Differs from the form above by the owner window and the caption, which go to the package's own
// overload.
std::string GetErrorMessage(platform::HWND owner, const std::string& caption, int unused);
void dlog(const std::string& file_name, const std::string& text, const std::string& suffix);
bool PostData(const std::string& url, const std::deque<std::string>& names, const std::deque<std::string>& values,
              platform::DWORD* error, std::string* reply, std::string referrer);
// Takes the same arguments as PostData but reaches a separate package function.
bool ThreadedPostData(const std::string& url, const std::deque<std::string>& names,
                      const std::deque<std::string>& values, platform::DWORD* error, std::string* reply,
                      std::string referrer);
bool GetHttpData(const std::string& url, platform::DWORD* error, std::string* reply, std::string referrer);

} // namespace encdec
