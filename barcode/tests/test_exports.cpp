// The library as its callers use it: loaded by path, its functions bound by
// their exported names, drawing on a device context made in this program.
#include "barcode/barwrap.h"

#include "barcode/tests/barcode_testutil.h"

#include "platform/proc/library.h"

#include <gtest/gtest.h>

namespace {

using barcode_test::DarkBox;
using barcode_test::DecodePage;
using barcode_test::Page;
using barcode_test::ScratchMachine;

// Both tests that pass this key and the registry text in SetUp must spell the same path: a key
// that is not found does not fail a print, it falls back to the defaults.
constexpr const char* kActionKey = "Software\\Tesk Marlov\\Orvik\\maps\\1\\Master";

class Exports : public ScratchMachine {
protected:
    // gtest skips the test body when an ASSERT here fails, so no test binds names from a library
    // that did not load.
    void SetUp() override
    {
        const char* bin = std::getenv("ORVIK_PROGRAM_BIN");
        // Must come before the path is built, because a std::string cannot be made from a null
        // pointer.
        ASSERT_NE(bin, nullptr);
        ASSERT_EQ(lib_.Load(std::string(bin) + "/libbarwrap.so"), 0u) << lib_.LoadError();
        // The two keys differ on purpose, so a decoded symbol shows which one was read. Master has
        // symbology 5, the prefix INV- and width 0x1f4 = 500, which is 50 mm; Lead has symbology
        // 4, no prefix and width 0x258 = 600, which is 60 mm.
        ImportRegistry("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Tesk Marlov\\Orvik\\maps\\1\\Master]\r\n"
                       "\"MRV_BarX\"=dword:00000064\r\n\"MRV_BarY\"=dword:00000032\r\n"
                       "\"MRV_BarWidth\"=dword:000001f4\r\n\"MRV_Symbology\"=dword:00000005\r\n"
                       "\"MRV_Predata\"=\"INV-\"\r\n\r\n"
                       "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tesk Marlov\\LevySpooler\\Lead]\r\n"
                       "\"MRV_Symbology\"=dword:00000004\r\n\"MRV_BarWidth\"=dword:00000258\r\n");
    }

    template <typename Fn>
    Fn Bind(const char* name)
    {
        Fn fn = lib_.GetProc<Fn>(name);
        // EXPECT and not ASSERT, since gtest's fatal checks return void and cannot stand in a
        // function that returns a value.
        EXPECT_NE(fn, nullptr) << name;
        return fn;
    }

    // Destroyed before the base class's members, so the scratch folder and the environment
    // variables outlive this object.
    platform::Library lib_;
};

TEST_F(Exports, EveryNameAndItsTwinIsExported)
{
    // Seven names come in pairs, one with an underscore and one with std_. _setup_UIEs stands
    // alone, which the check after the loop confirms.
    for (const char* name : {"_dll_initialize", "_setup_UI", "_setup_UIEs", "_show_about", "_print_barcode",
                             "_print_barcodeEx", "_print_barcodeEx2", "_make_barcodeEx2", "std_dll_initialize",
                             "std_setup_UI", "std_show_about", "std_print_barcode", "std_print_barcodeEx",
                             "std_print_barcodeEx2", "std_make_barcodeEx2"})
        EXPECT_NE(lib_.GetProcAddress(name), nullptr) << name;
    // Only the C functions: nothing of the library's own support code.
    EXPECT_EQ(lib_.GetProcAddress("std_setup_UIEs"), nullptr);
    EXPECT_EQ(lib_.GetProcAddress("orvik_dc_fill_rect"), nullptr);
    // The name without either prefix must not resolve.
    EXPECT_EQ(lib_.GetProcAddress("print_barcodeEx"), nullptr);
}

TEST_F(Exports, PrintBarcodeExDrawsTheActionsBarcodeOnThePage)
{
    auto print = Bind<barwrap_print_barcodeEx_fn>("_print_barcodeEx");
    auto page = Page(2100, 1000);
    // The text passed is only 0042; the INV- read back comes from MRV_Predata, which proves that
    // the key's settings were applied.
    ASSERT_EQ(print(kActionKey, page->Handle(), "0042"), 1);
    EXPECT_EQ(DecodePage(*page, scratch_ / "action.png"), "INV-0042");
    const auto box = DarkBox(*page);
    EXPECT_EQ(box.left, 118); // 10 mm at 300 dpi
    EXPECT_EQ(box.top, 59);   // 5 mm
    // 500 tenths of a millimetre are 500 * 300 / 254 = 590.6 pixels; one pixel is left for
    // rounding.
    EXPECT_NEAR(box.Width(), 591, 1);

    // The Ex2 twin is called through the Ex function type, so this relies on both taking a key, a
    // device context and a text and returning an int.
    auto twin = Bind<barwrap_print_barcodeEx_fn>("std_print_barcodeEx2");
    auto again = Page(2100, 1000);
    ASSERT_EQ(twin(kActionKey, again->Handle(), "0043"), 1);
    EXPECT_EQ(DecodePage(*again, scratch_ / "twin.png"), "INV-0043");
}

TEST_F(Exports, AKeyThatDoesNotExistPrintsWithTheDefaults)
{
    auto print = Bind<barwrap_print_barcodeEx_fn>("_print_barcodeEx");
    auto page = Page(2100, 1000);
    // A missing key is logged but is no failure: the call still returns 1 and draws.
    ASSERT_EQ(print("Software\\Tesk Marlov\\Orvik\\maps\\7\\Nope", page->Handle(), "ABC"), 1);
    EXPECT_NE(DayLog().find(" Could not open registry key\r\n"), std::string::npos) << DayLog();
    // Code 39, 25.6 mm wide, at the origin.
    EXPECT_EQ(DecodePage(*page, scratch_ / "defaults.png"), "ABC");
    const auto box = DarkBox(*page);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.top, 0);
    // 256 tenths of a millimetre * 300 / 254 = 302.4 pixels.
    EXPECT_NEAR(box.Width(), 302, 1);
}

TEST_F(Exports, TheLibrarysOwnSettingsComeFromTheKeyItWasGiven)
{
    auto init = Bind<barwrap_dll_initialize_fn>("_dll_initialize");
    auto print = Bind<barwrap_print_barcode_fn>("_print_barcode");
    auto print_ex = Bind<barwrap_print_barcodeEx_fn>("_print_barcodeEx");
    // The default key first: Code 93.
    auto page = Page(2100, 1000);
    // This must run before init, which changes the key that later calls without one use. A null
    // key reads the Lead settings here, hence no prefix and a width of 600 * 300 / 254 = 708.7
    // pixels.
    ASSERT_EQ(print_ex(nullptr, page->Handle(), "LEAD"), 1);
    EXPECT_EQ(DecodePage(*page, scratch_ / "lead.png"), "LEAD");
    EXPECT_NEAR(DarkBox(*page).Width(), 709, 1);
    // Then the action's key, for every call without one.
    init(kActionKey);
    auto action = Page(2100, 1000);
    // _print_barcode has no key parameter, so the INV- prefix can only come from the key given to
    // init.
    ASSERT_EQ(print(action->Handle(), "7"), 1);
    EXPECT_EQ(DecodePage(*action, scratch_ / "init.png"), "INV-7");
}

TEST_F(Exports, WithoutAPrinterTheCallFailsWithItsReason)
{
    auto print = Bind<barwrap_print_barcodeEx_fn>("_print_barcodeEx");
    auto make = Bind<barwrap_make_barcodeEx2_fn>("_make_barcodeEx2");
    // A default printer that no scheduler knows.
    EnvVar lpdest("LPDEST", "orvik_nowhere");
    // CUPS looks at LPDEST before PRINTER when it picks a default, so both are set to keep a value
    // from the surrounding environment out of the test.
    EnvVar printer("PRINTER", "orvik_nowhere");
    // A null device context asks for a print job of its own, which needs a default printer.
    EXPECT_EQ(print(kActionKey, nullptr, "1"), 0);
    // The two make calls fail at different steps: a named printer that is unknown cannot be set,
    // while a null name goes on to the default printer and fails when its resolution is asked for.
    EXPECT_EQ(make(kActionKey, "Nope", "p", "1"), 0);
    EXPECT_EQ(make(kActionKey, nullptr, "p", "1"), 0);
    // Read once after all three calls, so each reason must have been logged separately and none
    // may replace another.
    const std::string log = DayLog();
    EXPECT_NE(log.find("Could not print the barcode on a job of its own: no default printer: "), std::string::npos)
        << log;
    EXPECT_NE(log.find("Failed to set printer: no printer is named Nope"), std::string::npos) << log;
    EXPECT_NE(log.find("Could not get the printer's resolution: no default printer: "), std::string::npos) << log;
}

TEST_F(Exports, DialogsAndAboutWithoutADesktopGoToTheLog)
{
    auto setup = Bind<barwrap_setup_UI_fn>("_setup_UI");
    auto setup_es = Bind<barwrap_setup_UIEs_fn>("_setup_UIEs");
    auto about = Bind<barwrap_show_about_fn>("_show_about");
    // Without a desktop both setup calls still return 1, so the log is the only sign that no
    // dialog was shown.
    EXPECT_EQ(setup(), 1);
    EXPECT_EQ(setup_es(3), 1);
    about();
    const std::string log = DayLog();
    EXPECT_NE(log.find("Barcode Setup needs the desktop of the control program"), std::string::npos) << log;
    // Matched only up to the major version, so another zint 2 release still passes.
    EXPECT_NE(log.find("Barcode symbols are drawn by zint 2."), std::string::npos) << log;
}

} // namespace
