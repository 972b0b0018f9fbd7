// Message boxes and plain messages answered by the test instead of the
// operator: while a MessageCatcher lives, ShowMsgBox (through its hook)
// and ShowMessage (through the application's presenter) record their
// texts and the windows that own them, in order, and answer with Answer.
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
        Owners.clear();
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
    static inline std::vector<platform::HWND> Owners;
    static inline int Answer = platform::IDOK;

private:
    static int Box(platform::HWND owner, const char* text, const char*, unsigned)
    {
        Texts.push_back(text);
        Owners.push_back(owner);
        return Answer;
    }
    static int Plain(platform::HWND owner, const std::string& text, const std::string&, unsigned)
    {
        Texts.push_back(text);
        Owners.push_back(owner);
        return platform::IDOK;
    }
};
