// File times as the monitor windows show them, in local time.
#pragma once

#include "platform/base/time.h"

#include <string>

// "hh:mm:ss.mmm"; false, with the text empty and error the message to show
// ("FileTimeToLocalFileTime error :" or "FileTimeToSystemTime error :" and
// the code), when the time cannot be converted.
bool FileTimeText(const platform::FILETIME& time, std::string& text, std::string* error = nullptr);
// "yyyy-mm-dd hh:mm:ss.mmm", empty when the time cannot be converted.
std::string FileDateTimeText(const platform::FILETIME& time);
