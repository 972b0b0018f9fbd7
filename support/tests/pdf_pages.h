// PDF files looked at from outside, as a reader would: pages rendered and
// counted by poppler's own tools (pdftoppm, pdfinfo from poppler-utils),
// so that the tests see what the writing code made, not what it meant.
#pragma once

#include "platform/proc/process.h"
#include "platform/tests/scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// One page rendered as 8-bit RGB; origin top left, one pixel a point at 72
// dpi.
struct RenderedPage {
    int Width = 0, Height = 0;
    std::string Rgb;
    unsigned Pixel(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= Width || y >= Height)
            return 0xFFFFFFFFu;
        const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(Width) + static_cast<std::size_t>(x)) * 3;
        return (static_cast<unsigned char>(Rgb[at]) << 16) | (static_cast<unsigned char>(Rgb[at + 1]) << 8) |
               static_cast<unsigned char>(Rgb[at + 2]);
    }
    // Within a few steps of rgb in every component (rendering may round).
    bool Near(int x, int y, unsigned rgb, int steps = 8) const
    {
        const unsigned p = Pixel(x, y);
        if (p == 0xFFFFFFFFu)
            return false;
        for (int shift : {0, 8, 16}) {
            const int a = (p >> shift) & 0xFF, b = (rgb >> shift) & 0xFF;
            if (a - b > steps || b - a > steps)
                return false;
        }
        return true;
    }
};

// Runs a poppler tool; its standard output.
inline std::string RunPopplerTool(const std::vector<std::string>& argv)
{
    platform::ProcessOptions options;
    options.Stdout = platform::StdStream::Pipe;
    options.Stderr = platform::StdStream::Null;
    platform::Process tool;
    EXPECT_EQ(tool.Start(argv, options), 0u) << argv[0] << " (poppler-utils) is not installed";
    std::string out;
    tool.ReadToEnd(&out, nullptr, 60000);
    EXPECT_EQ(tool.Wait(60000), platform::WAIT_OBJECT_0);
    return out;
}

// Page page (from 1) of the PDF at 72 dpi, rendered by pdftoppm.
inline RenderedPage RenderPdfPageWithPoppler(const std::string& pdf, int page)
{
    const std::string stem = pdf + ".page" + std::to_string(page);
    RunPopplerTool({"pdftoppm", "-r", "72", "-f", std::to_string(page), "-l", std::to_string(page), "-singlefile",
                    pdf, stem});
    const std::string ppm = ReadFileText(stem + ".ppm");
    RenderedPage r;
    // "P6\n<w> <h>\n255\n" then the pixels.
    std::size_t pos = 0;
    auto token = [&] {
        while (pos < ppm.size() && std::isspace(static_cast<unsigned char>(ppm[pos])))
            ++pos;
        const std::size_t start = pos;
        while (pos < ppm.size() && !std::isspace(static_cast<unsigned char>(ppm[pos])))
            ++pos;
        return ppm.substr(start, pos - start);
    };
    EXPECT_EQ(token(), "P6") << "pdftoppm gave no picture of page " << page << " of " << pdf;
    r.Width = std::atoi(token().c_str());
    r.Height = std::atoi(token().c_str());
    token();
    ++pos;
    if (pos <= ppm.size())
        r.Rgb = ppm.substr(pos);
    if (r.Rgb.size() < static_cast<std::size_t>(r.Width) * static_cast<std::size_t>(r.Height) * 3) {
        ADD_FAILURE() << "short picture of page " << page << " of " << pdf;
        r.Width = r.Height = 0;
    }
    return r;
}

// The page count pdfinfo reads; 0 when it cannot read the file.
inline int PdfPageCountWithPoppler(const std::string& pdf)
{
    const std::string info = RunPopplerTool({"pdfinfo", pdf});
    const std::size_t at = info.find("Pages:");
    return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + 6);
}

// The text of one page, as pdftotext reads it.
inline std::string PdfPageTextWithPoppler(const std::string& pdf, int page)
{
    return RunPopplerTool({"pdftotext", "-f", std::to_string(page), "-l", std::to_string(page), pdf, "-"});
}
