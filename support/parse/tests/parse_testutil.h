// What the parser's tests share: an environment of their own with a scan
// model folder, database hand-off folders, a spool root and document
// definitions; the sequence counter; PDF files of text lines drawn with
// cairo; the files a folder holds; and the names of table-driven cases.
#pragma once

#include "platform/base/text.h"
#include "platform/tests/pdf_fixture.h"
#include "support/parse/parseload.h"
#include "support/tests/environ_fixture.h"
#include "support/text/regex.h"

#include <cairo/cairo-pdf.h>
#include <cairo/cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Names a parameterised test after its case's name field, every character
// that a test name cannot hold made "_".
struct CaseName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const
    {
        std::string n = info.param.name;
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    }
};

// Pages of text lines (UTF-8), drawn one line under the other from the top
// left corner in a monospaced face, so that the laid-out page text keeps
// the lines' columns.
inline void MakeLinesPdf(const std::string& path, const std::vector<std::vector<std::string>>& pages,
                         double size = 7, const char* face = "Liberation Mono")
{
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 595, 842);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, face, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    for (const auto& page : pages) {
        double y = 40;
        for (const std::string& line : page) {
            cairo_move_to(cr, 20, y);
            cairo_show_text(cr, line.c_str());
            y += size * 1.5;
        }
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
}

// The names of the files (not folders) directly in a folder, sorted.
inline std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (e.is_regular_file())
            names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class ParserTest : public EnvironTest {
protected:
    // Index of the document definition that the tests parse for: its
    // number, and its database preference whose hand-off folder exists.
    static constexpr int kIndex = 2;
    static constexpr std::int32_t kNumber = 7;
    static constexpr std::int32_t kDatabase = 3;

    void SetUp() override
    {
        EnvironTest::SetUp();
        env_->PcreTables.reset(MakeGreekPcreTables());
        for (const std::string& f : {ScanMeta(), HandOff(), Spool(), Parse()})
            std::filesystem::create_directories(f);
        env_->UpdateSettings([&](cSETTINGS& s) {
            s.ScanMetaDir = ScanMeta();
            s.RdbmsTempDir = scratch_ / "rdbms";
            s.TempAscii = platform::WideFromUtf8(scratch_ / "spool");
            s.Maps.clear();
            for (int i = 0; i <= kIndex; ++i)
                s.Maps.emplace_back(i + 5);
            s.Maps[kIndex].TxtDbPref = kDatabase;
            cPDFINDEX source;
            source.SourceTempDir = HandOff();
            s.AdoMap.clear();
            s.AdoMap[kDatabase] = source;
        });
    }

    // Changes the settings the next parser reads.
    template <class Fill>
    void Settings(Fill&& fill)
    {
        env_->UpdateSettings(fill);
    }

    std::string ScanMeta() const { return scratch_ / "scanmeta"; }
    std::string HandOff() const { return scratch_ / "rdbms/3"; }
    std::string Spool() const { return scratch_ / "spool/7"; }
    std::string Parse() const { return scratch_ / "parse"; }
    std::string CounterFile() const { return scratch_ / "data/counter.dat"; }

    // The last number drawn is n: the next draw gives n + 1.
    void SetCounter(std::uint32_t n) const
    {
        const char bytes[4] = {static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
                               static_cast<char>(n >> 24)};
        WriteFileText(CounterFile(), std::string(bytes, 4));
    }
    std::uint32_t Counter() const
    {
        const std::string b = ReadFileText(CounterFile());
        if (b.size() < 4)
            return 0;
        return static_cast<unsigned char>(b[0]) | static_cast<unsigned char>(b[1]) << 8 |
               static_cast<unsigned char>(b[2]) << 16 | static_cast<std::uint32_t>(static_cast<unsigned char>(b[3])) << 24;
    }
    // counter.dat that cannot be opened as a file: every draw fails.
    void BreakCounter() const
    {
        std::filesystem::remove(CounterFile());
        std::filesystem::create_directories(CounterFile());
    }

    // A parser for the test's definition (or none with -1).
    std::unique_ptr<cPARSELOAD> Parser(int index = kIndex)
    {
        auto p = std::make_unique<cPARSELOAD>(env_.get());
        p->DefinitionIndex = index;
        return p;
    }
};
