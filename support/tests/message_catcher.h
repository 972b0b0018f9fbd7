// Message boxes and plain messages answered by the test instead of the
// operator: while a MessageCatcher lives, ShowMsgBox (through its hook)
// and ShowMessage (through the application's presenter) record their
// texts, in order, and answer with Answer.
#pragma once

#include "platform/proc/application.h"
#include "support/environ/msgbox.h"

#include <string>
#include <vector>

class MessageCatcher {
public:
    MessageCatcher()
    {
        Texts.clear();
        Answer = platform::IDOK;
        MsgBoxHook = Box;
        platform::App().Presenter = Plain;
    }
    ~MessageCatcher()
    {
        MsgBoxHook = nullptr;
        platform::App().Presenter = nullptr;
    }
    MessageCatcher(const MessageCatcher&) = delete;
    MessageCatcher& operator=(const MessageCatcher&) = delete;

    static inline std::vector<std::string> Texts;
    static inline int Answer = platform::IDOK;

private:
    static int Box(platform::HWND, const char* text, const char*, unsigned)
    {
        Texts.push_back(text);
        return Answer;
    }
    static int Plain(platform::HWND, const std::string& text, const std::string&, unsigned)
    {
        Texts.push_back(text);
        return platform::IDOK;
    }
};
