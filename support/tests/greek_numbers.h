// The numbers of a Greek locale ("0,5") in this process for one scope, as a
// desktop session with a Greek locale gives them to the control program: a
// locale holding only el_GR's numbers is made with localedef (from Debian's
// "locales" definitions) into a scratch folder and set for LC_NUMERIC; the C
// numbers come back at the end. A machine that cannot make it fails the
// test that asks for it.
#pragma once

#include "platform/proc/process.h"
#include "platform/tests/scratch.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

class GreekNumbers {
public:
    GreekNumbers()
    {
        const std::string source = scratch_ / "greeknum";
        WriteFileText(source, "comment_char %\nescape_char /\nLC_NUMERIC\ncopy \"el_GR\"\nEND LC_NUMERIC\n");
        platform::Process make;
        platform::ProcessOptions options;
        options.Stdout = platform::StdStream::Null;
        options.Stderr = platform::StdStream::Null;
        // -c: the other categories are missing on purpose (exit code 1).
        EXPECT_EQ(make.Start({"localedef", "-c", "-i", source, "-f", "UTF-8", scratch_ / "el_GR.UTF-8"}, options),
                  0u);
        EXPECT_EQ(make.Wait(120000), platform::WAIT_OBJECT_0);
        if (const char* old = std::getenv("LOCPATH"))
            old_locpath_ = old;
        setenv("LOCPATH", scratch_.Path().c_str(), 1);
        EXPECT_NE(std::setlocale(LC_NUMERIC, "el_GR.UTF-8"), nullptr) << "no Greek numbers from localedef";
        char text[16];
        std::snprintf(text, sizeof text, "%.1f", 0.5);
        EXPECT_STREQ(text, "0,5") << "the Greek locale's numbers are not in force";
    }
    ~GreekNumbers()
    {
        std::setlocale(LC_NUMERIC, "C");
        if (old_locpath_.empty())
            unsetenv("LOCPATH");
        else
            setenv("LOCPATH", old_locpath_.c_str(), 1);
    }
    GreekNumbers(const GreekNumbers&) = delete;
    GreekNumbers& operator=(const GreekNumbers&) = delete;

private:
    ScratchFolder scratch_;
    std::string old_locpath_;
};
