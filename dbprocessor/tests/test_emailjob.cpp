// The pieces of an e-mail job, case by case: which names are jobs, the
// job's time and ID lines, and the body template's encoding (the relay and
// the recipient lists are read by the support library's mail settings).
#include "dbprocessor/mail/emailjob.h"

#include "platform/base/text.h"

#include <gmock/gmock.h>


// Calls the job helpers directly with strings in memory, so no folder, database or mail server is
// needed. Name recognition, the ID and time lines, and the UTF-8 work are free functions, and the
// tests share no state, so their order does not matter.
TEST(EmailJob, NamesThatAreJobs)
{
    EXPECT_TRUE(IsEmailJobName("12_345.snd"));
    EXPECT_TRUE(IsEmailJobName("a.b.snd"));
    EXPECT_TRUE(IsEmailJobName("_x.snd")) << "an empty first part counts";
    EXPECT_FALSE(IsEmailJobName("report.snd"));
    EXPECT_FALSE(IsEmailJobName("snd"));
}

TEST(EmailJob, IdLine)
{
    struct Case {
        const char* line;
        bool has_id;
        std::int32_t station, seq_no;
    };
    // A part that is absent or not a number becomes 0 and the line still counts as an ID line.
    // "7.8.9" loses its third part. The prefix must be in capitals at the very first position.
    const Case cases[] = {
        {"ID=12.345", true, 12, 345}, {"ID=12", true, 12, 0},       {"ID=x.y", true, 0, 0},
        {"ID=7.8.9", true, 7, 8},     {"id=12.345", false, 0, 0},   {"", false, 0, 0},
        {" ID=1.2", false, 0, 0},
    };
    for (const Case& c : cases) {
        // Starting at -1 tells a part that was set to 0 from one the parser never touched.
        std::int32_t station = -1, seq_no = -1;
        EXPECT_EQ(ParseJobId(c.line, station, seq_no), c.has_id) << c.line;
        if (c.has_id) {
            EXPECT_EQ(station, c.station) << c.line;
            EXPECT_EQ(seq_no, c.seq_no) << c.line;
        }
    }
    // The text after "ID=" is read up to 64 characters.
    std::int32_t station = 0, seq_no = 0;
    // "1." and 62 zeros fill the 64 characters exactly, so "123" is cut off. Without the limit
    // seq_no would be 123.
    ASSERT_TRUE(ParseJobId("ID=1." + std::string(62, '0') + "123", station, seq_no));
    EXPECT_EQ(seq_no, 0);
}

TEST(EmailJob, TimeLine)
{
    platform::TDateTime when = 0;
    ASSERT_TRUE(ParseJobTime("2026-06-18 11:38:59", when));
    platform::SYSTEMTIME st;
    ASSERT_TRUE(platform::DateTimeToSystemTime(when, st));
    EXPECT_EQ(platform::FormatSystemTime(st), "2026-06-18 11:38:59");
    for (const char* bad : {"2026-06-18", "2026-02-30 10:00:00", "2026-06-18 24:00:00", "2026-06-18  11:38:59",
                            "x-06-18 11:38:59", ""})
        EXPECT_FALSE(ParseJobTime(bad, when)) << bad;
}

TEST(EmailJob, TemplateBecomesUtf8WhateverItWasWrittenIn)
{
    const std::string utf8 = "<p>Καλησπέρα €</p>";
    EXPECT_EQ(TemplateToUtf8(utf8), utf8);
    EXPECT_EQ(TemplateToUtf8("\xEF\xBB\xBF" + utf8), utf8) << "the byte-order mark goes";
    EXPECT_EQ(TemplateToUtf8(platform::G("<p>Καλησπέρα €</p>")), utf8) << "a 1253 template is converted";
    EXPECT_EQ(TemplateToUtf8("plain ascii"), "plain ascii");
}

TEST(EmailJob, Utf8Validity)
{
    EXPECT_TRUE(IsValidUtf8("a\xCE\xB1\xE2\x82\xAC\xF0\x9F\x98\x80"));
    // Overlong forms, a surrogate, a code point above U+10FFFF, and lead and continuation bytes
    // without their partners.
    for (const char* bad : {"\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xCE", "\x80", "\xE1\xE2"})
        EXPECT_FALSE(IsValidUtf8(bad)) << bad;
}
