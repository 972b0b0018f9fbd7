// The library's own printers, on the private CUPS scheduler of the test
// services: a barcode printed without a device context becomes a job of
// its own on the default printer, whose PDF is rendered and decoded; image
// files take a named printer's resolution, and that printer stays the
// library's current one. The machine's default printer is never touched:
// the default here is this process's PRINTER variable.
#include "barcode/barwrap.h"

#include "barcode/tests/barcode_testutil.h"

#include "platform/proc/library.h"
#include "platform/tests/cupstest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdint>

namespace {

using barcode_test::Decode;
using barcode_test::ScratchMachine;

constexpr const char* kActionKey = "Software\\Tesk Marlov\\Orvik\\maps\\1\\Master";
constexpr const char* kFramesKey = "Software\\Tesk Marlov\\Orvik\\maps\\1\\Copy";

// Runs a command line of the test machine; its exit code.
int Run(const std::string& command)
{
    return std::system(command.c_str());
}

// The first page of a PDF as a PNG at 300 dpi; false when pdftoppm failed.
bool RenderFirstPage(const std::string& pdf, const std::string& png_stem)
{
    return Run("pdftoppm -r 300 -png -singlefile -f 1 -l 1 '" + pdf + "' '" + png_stem + "'") == 0;
}

// The width in pixels that a BMP file's header gives.
int BmpWidth(const std::string& path)
{
    const std::string b = ReadFileText(path);
    if (b.size() < 26 || b.compare(0, 2, "BM") != 0)
        return 0;
    return static_cast<int>(static_cast<std::uint32_t>(static_cast<unsigned char>(b[18])) |
                            static_cast<std::uint32_t>(static_cast<unsigned char>(b[19])) << 8 |
                            static_cast<std::uint32_t>(static_cast<unsigned char>(b[20])) << 16 |
                            static_cast<std::uint32_t>(static_cast<unsigned char>(b[21])) << 24);
}

class Printers : public ScratchMachine {
protected:
    void SetUp() override
    {
        const char* bin = std::getenv("ORVIK_PROGRAM_BIN");
        ASSERT_NE(bin, nullptr);
        ASSERT_EQ(lib_.Load(std::string(bin) + "/libbarwrap.so"), 0u) << lib_.LoadError();
        const std::string out = scratch_ / "out";
        std::string escaped;
        for (char c : out)
            escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
        // The action prints "INV-" and the text in Code 128, 50 mm wide at
        // 10 mm, 5 mm; the copy packs its data into Code 128 frames of 3
        // bytes, written as image files into out.
        ImportRegistry("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Tesk Marlov\\Orvik\\maps\\1\\Master]\r\n"
                       "\"MRV_BarX\"=dword:00000064\r\n\"MRV_BarY\"=dword:00000032\r\n"
                       "\"MRV_BarWidth\"=dword:000001f4\r\n\"MRV_Symbology\"=dword:00000005\r\n"
                       "\"MRV_Predata\"=\"INV-\"\r\n\r\n"
                       "[HKEY_LOCAL_MACHINE\\Software\\Tesk Marlov\\Orvik\\maps\\1\\Copy]\r\n"
                       "\"MRV_Symbology\"=dword:00000005\r\n\"MRV_IEncodeGreek\"=dword:00000001\r\n"
                       "\"MRV_DataFrameSize\"=dword:00000003\r\n\"MRV_ShowHRText\"=dword:00000000\r\n"
                       "\"MRV_BarWidth\"=dword:00000190\r\n\"MRV_OutDir\"=\"" +
                       escaped + "\"\r\n");
        print_ = lib_.GetProc<barwrap_print_barcodeEx_fn>("_print_barcodeEx");
        make_ = lib_.GetProc<barwrap_make_barcodeEx2_fn>("_make_barcodeEx2");
        ASSERT_NE(print_, nullptr);
        ASSERT_NE(make_, nullptr);
        CupsServiceEnv("CUPS_SERVER");
        CupsPurgeQueue("orvik_barcode");
    }

    // The frame bitmaps of one _make_barcodeEx2 call on the printer (null:
    // the current one): their count, and the width of the first.
    int MakeFrames(const char* printer, const std::string& prefix, int& width)
    {
        const int made = make_(kFramesKey, printer, prefix.c_str(), "Qz!p7#");
        width = made > 0 ? BmpWidth(scratch_ / ("out/" + prefix + "1.bmp")) : 0;
        return made;
    }

    platform::Library lib_;
    barwrap_print_barcodeEx_fn print_ = nullptr;
    barwrap_make_barcodeEx2_fn make_ = nullptr;
};

// One test, in this order, because the printer a call names stays the
// library's current printer for the rest of the process: first the
// default printer, then named ones.
TEST_F(Printers, TheDefaultPrinterThenANamedOneThatStaysChosen)
{
    // A default printer that the scheduler does not know is no default
    // printer: nothing prints, and the reason is logged.
    {
        EnvVar lpdest("LPDEST", "orvik_nowhere");
        EnvVar printer("PRINTER", "orvik_nowhere");
        EXPECT_EQ(print_(kActionKey, nullptr, "1"), 0);
        int width = 0;
        EXPECT_EQ(MakeFrames(nullptr, "n", width), 0);
        EXPECT_EQ(make_(kActionKey, "Nope", "p", "1"), 0);
        const std::string log = DayLog();
        EXPECT_NE(log.find("Could not print the barcode on a job of its own: no default printer: "),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find("Could not get the printer's resolution: no default printer: "), std::string::npos)
            << log;
        EXPECT_NE(log.find("Failed to set printer: no printer is named Nope"), std::string::npos) << log;
        EXPECT_EQ(CupsJobCount("orvik_barcode"), 0);
    }

    // Without a device context the barcode goes to the default printer as
    // a job of its own: one PDF whose page decodes back to the data.
    EnvVar lpdest("LPDEST", "orvik_barcode");
    EnvVar printer("PRINTER", "orvik_barcode");
    CupsCapture capture(CupsServiceEnv("ORVIK_TEST_CUPS_BARCODE_PORT"));
    ASSERT_EQ(capture.Error(), "");
    ASSERT_EQ(print_(kActionKey, nullptr, "0042"), 1) << DayLog();
    std::string job;
    ASSERT_TRUE(capture.Receive(job));
    ASSERT_EQ(job.compare(0, 5, "%PDF-"), 0) << job.substr(0, 64);
    const std::string pdf = scratch_ / "job.pdf";
    WriteFileText(pdf, job);
    ASSERT_TRUE(RenderFirstPage(pdf, scratch_ / "job"));
    EXPECT_EQ(Decode(scratch_ / "job.png"), "INV-0042");

    // Image files take the resolution of the printer a call names: the
    // driven queue reports 300 dpi, a raw queue the common 600.
    int at300 = 0, at600 = 0, current = 0;
    ASSERT_EQ(MakeFrames("orvik_ppd", "ppd", at300), 2) << DayLog();
    ASSERT_EQ(MakeFrames("orvik_barcode", "raw", at600), 2) << DayLog();
    ASSERT_GT(at300, 0);
    EXPECT_NEAR(at600, 2 * at300, at300 / 50 + 2);
    EXPECT_NE(Decode(scratch_ / "out/ppd1.bmp"), "");
    // The named printer stays chosen for the calls without one.
    ASSERT_EQ(MakeFrames(nullptr, "cur", current), 2);
    EXPECT_EQ(current, at600);
    EXPECT_EQ(FolderNames(scratch_ / "out"), (std::vector<std::string>{"cur1.bmp", "cur2.bmp", "ppd1.bmp", "ppd2.bmp",
                                                                    "raw1.bmp", "raw2.bmp"}));

}

} // namespace
