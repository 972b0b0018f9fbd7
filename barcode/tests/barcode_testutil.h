// What the barcode library's tests share: a scratch machine (registry,
// data and log folder, temporary folder), the day log read back, pages to
// draw on, and barcodes decoded from pictures with zbar.
#pragma once

#include "platform/tests/scratch.h"
#include "platform/base/time.h"
#include "platform/gfx/dc.h"
#include "platform/registry/regedit4.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace barcode_test {

// A machine of its own for one test: ORVIK_ROOT, TESKLOGD and TMPDIR point
// into a scratch folder.
class ScratchMachine : public ::testing::Test {
protected:
    ScratchMachine()
        : root_("ORVIK_ROOT", (scratch_ / "root").c_str()), log_("TESKLOGD", (scratch_ / "log").c_str()),
          tmp_("TMPDIR", (scratch_ / "tmp").c_str())
    {
        std::filesystem::create_directories(scratch_ / "log");
        std::filesystem::create_directories(scratch_ / "tmp");
    }

    // Imports REGEDIT4 text into the scratch registry.
    void ImportRegistry(const std::string& text)
    {
        std::string error;
        ASSERT_EQ(platform::Regedit4Import(text, &error), 0u) << error;
    }

    // Today's day log.
    std::string DayLog() const
    {
        const platform::SYSTEMTIME now = platform::GetLocalTime();
        char name[32];
        std::snprintf(name, sizeof name, "/%04d%02d%02d.log", now.wYear, now.wMonth, now.wDay);
        return ReadFileText(scratch_ / "log" + name);
    }

    std::string Tmp() const { return scratch_ / "tmp"; }
    const ScratchFolder& Scratch() const { return scratch_; }

    ScratchFolder scratch_;

private:
    EnvVar root_;
    EnvVar log_;
    EnvVar tmp_;
};

// What zbar reads in a picture file: one line per symbol found ("" when
// none). zbarimg must be installed: a missing one fails the test.
inline std::string Decode(const std::string& picture)
{
    const std::string command = "zbarimg --raw -q '" + picture + "' 2>/dev/null; echo \"rc=$?\"";
    std::FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    if (!pipe)
        return {};
    std::string out;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    pclose(pipe);
    const std::size_t rc = out.rfind("rc=");
    const std::string code = rc == std::string::npos ? "" : out.substr(rc + 3);
    // zbarimg answers 4 when it found nothing; anything else but 0 means
    // it could not run or read the file.
    EXPECT_TRUE(code.rfind("0", 0) == 0 || code.rfind("4", 0) == 0) << "zbarimg: " << out;
    out.resize(rc == std::string::npos ? 0 : rc);
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// A white page at res dots per inch, width x height in 1/10 mm, the whole
// sheet printable.
inline std::unique_ptr<platform::TRasterDC> Page(int width, int height, int res = 300)
{
    return std::make_unique<platform::TRasterDC>(platform::TPageSetup::FromTenthsMm(width, height, res, res));
}

// The smallest box holding every dark pixel of a region of the page.
struct Box {
    int left = -1, top = -1, right = -1, bottom = -1; // right, bottom exclusive
    bool Empty() const { return left < 0; }
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};
inline Box DarkBox(const platform::TRasterDC& page, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1)
{
    const platform::TBitmap& sheet = page.Page();
    if (x1 < 0)
        x1 = sheet.Width();
    if (y1 < 0)
        y1 = sheet.Height();
    Box box;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const platform::COLORREF c = sheet.GetPixel(x, y);
            if ((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF) >= 3 * 128)
                continue;
            if (box.Empty()) {
                box = {x, y, x + 1, y + 1};
            } else {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
        }
    }
    return box;
}

// The page saved as a PNG file in the scratch folder, and what zbar reads
// in it.
inline std::string DecodePage(const platform::TRasterDC& page, const std::string& file)
{
    EXPECT_TRUE(page.WritePng(file));
    return Decode(file);
}

} // namespace barcode_test
