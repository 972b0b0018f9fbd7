/*
 * Checks how a print file becomes the sample shown behind a form. The definition's Encoding picks
 * the way: text is decoded with the rules of EscFile and split into Pages of lines, while PCL
 * input gives tokens and leaves Pages empty. Load returns false and fills the error text when it
 * cannot deliver a sample.
 */
#include "control/designer/form/sample.h"

#include "control/designer/form/formedit.h"
#include "platform/base/text.h"
#include "platform/tests/scratch.h"

#include <gtest/gtest.h>

#include <fstream>

using platform::G;

// The decoded text keeps CR LF line ends; the split makes the CR a blank.
namespace {

std::string DecodeData(const std::string& name)
{
    return std::string(ORVIK_SOURCE_DIR) + "/support/decode/tests/data/" + name;
}

// at() throws on a missing page or line, so a short result fails the test instead of reading past
// the end.
std::string Line(const cSAMPLEDOC& sample, std::size_t page, std::size_t line)
{
    return sample.Pages.at(page).at(line);
}

cIFKEYMAP Definition(std::int32_t encoding)
{
    cIFKEYMAP definition(1);
    definition.Encoding = encoding;
    definition.EscFile = platform::WideFrom1253(DecodeData("generic.esc"));
    return definition;
}

} // namespace

TEST(Sample, GreekDosPrintFile)
{
    cIFKEYMAP definition = Definition(437);
    cSAMPLEDOC sample;
    std::string error;
    ASSERT_TRUE(sample.Load(DecodeData("invoice737.prn"), definition, "/nowhere", error)) << error;
    EXPECT_FALSE(sample.IsPcl());
    // Checked with ASSERT because the lines below index page 0.
    ASSERT_GE(sample.PageCount(), 1);
    EXPECT_EQ(Line(sample, 0, 0), G("ΤΙΜΟΛΟΓΙΟ ΠΩΛΗΣΗΣ "));
    EXPECT_EQ(Line(sample, 0, 1), G("Πελάτης: Ωμέγα Α.Ε. "));
}

TEST(Sample, Utf8PrintFileGivesTheSameText)
{
    ScratchFolder scratch;
    const std::string path = scratch / "invoice.txt";
    // The byte order mark must not show up in the first line, and the form feed starts page two.
    // Lines ending in a bare LF are expected with the same trailing blank as those ending in CR
    // LF.
    WriteFileText(path, "\xEF\xBB\xBFΤΙΜΟΛΟΓΙΟ ΠΩΛΗΣΗΣ\r\nΠελάτης: Ωμέγα Α.Ε.\n\fΣελίδα 2\n");
    cIFKEYMAP definition = Definition(1800);
    cSAMPLEDOC sample;
    std::string error;
    ASSERT_TRUE(sample.Load(path, definition, "/nowhere", error)) << error;
    ASSERT_EQ(sample.PageCount(), 2);
    EXPECT_EQ(Line(sample, 0, 0), G("ΤΙΜΟΛΟΓΙΟ ΠΩΛΗΣΗΣ "));
    EXPECT_EQ(Line(sample, 0, 1), G("Πελάτης: Ωμέγα Α.Ε. "));
    EXPECT_EQ(Line(sample, 1, 0), G("Σελίδα 2 "));
}

TEST(Sample, PclPrintFileGivesTokens)
{
    cIFKEYMAP definition = Definition(2001);
    cSAMPLEDOC sample;
    std::string error;
    ASSERT_TRUE(sample.Load(DecodeData("sample.pcl"), definition, "/nowhere", error)) << error;
    EXPECT_TRUE(sample.IsPcl());
    // Code that walks Pages has to ask IsPcl first: PageCount is at least 1 here although Pages
    // holds nothing.
    EXPECT_TRUE(sample.Pages.empty());
    EXPECT_GE(sample.PageCount(), 1);
}

TEST(Sample, FailuresAreReported)
{
    ScratchFolder scratch;
    const struct {
        std::int32_t encoding;
        std::string file;
        std::string content; // written when not empty
        std::string message_start;
    } cases[] = {
        {2001, scratch / "missing.pcl", "", "Could not read PCL file: "},
        {2002, scratch / "empty.pcl", "", "No PCL data!"},
        {437, scratch / "missing.prn", "", "Could not remove escapes!"},
    };
    // The file has to exist, or the second case would fail as unreadable instead of as having no
    // data.
    WriteFileText(scratch / "empty.pcl", "");
    for (const auto& c : cases) {
        cIFKEYMAP definition = Definition(c.encoding);
        cSAMPLEDOC sample;
        std::string error;
        EXPECT_FALSE(sample.Load(c.file, definition, "/nowhere", error)) << c.file;
        // Only the start is compared, since the message may go on with details of the file.
        EXPECT_EQ(error.substr(0, c.message_start.size()), c.message_start) << c.file;
    }
}

TEST(Sample, SizeLimitOfTheDecodedText)
{
    ScratchFolder scratch;
    // Lines of 98 characters and CR LF: exactly the limit, then one more.
    std::string text;
    while (text.size() < static_cast<std::size_t>(kMaxSampleSize))
        text += std::string(98, 'x') + "\r\n";
    // The loop adds 100 bytes at a time and meets the limit exactly only if that is a multiple of
    // 100; otherwise the text would overshoot and the test would prove nothing.
    ASSERT_EQ(text.size(), static_cast<std::size_t>(kMaxSampleSize));
    WriteFileText(scratch / "limit.txt", text);
    WriteFileText(scratch / "over.txt", text + "y");
    cIFKEYMAP definition = Definition(0);
    definition.EscFile = platform::WideFrom1253(scratch / "none.esc"); // no rules: copied as it is
    cSAMPLEDOC sample;
    std::string error;
    EXPECT_TRUE(sample.Load(scratch / "limit.txt", definition, "/nowhere", error)) << error;
    EXPECT_FALSE(sample.Pages.empty());
    // The same sample is used again on purpose: a failed load must also drop the pages of the
    // earlier, successful one.
    EXPECT_FALSE(sample.Load(scratch / "over.txt", definition, "/nowhere", error));
    EXPECT_EQ(error, "File size too big (exceeds limit). Can not process!");
    EXPECT_TRUE(sample.Pages.empty());
}
