/*
 * Turns the texts held in the page's rows into what the value dialogs start from, and the dialogs'
 * answers back into row texts. Apart from RunBarcodeSetup the functions only compute on their
 * arguments. For the barcode set-up, BarcodeSetupKey and BarcodeWrapperPath supply the key and
 * path that RunBarcodeSetup takes.
 */
#include "control/printactions/page/valuerows.h"

#include "barcode/barwrap.h"
#include "platform/base/text.h"
#include "platform/proc/library.h"
#include "support/settings/records.h"
#include "support/text/strutil.h"

#include <charconv>

namespace {

const char* const kWrapperLibrary = "libbarwrap.so";

// The first UTF-8 character of a text (its bytes).
std::string FirstCharacter(const std::string& text)
{
    if (text.empty())
        return {};
    // Read as unsigned, or bytes from 0x80 up would compare as negative. The lead byte gives the
    // length: "Ω" starts with 0xCE, so two bytes are taken.
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 1;
    if (lead >= 0xF0)
        length = 4;
    else if (lead >= 0xE0)
        length = 3;
    else if (lead >= 0xC0)
        length = 2;
    return text.substr(0, length);
}

} // namespace

bool ForwardIsEinvForeign(const std::string& row)
{
    const std::string word = "\\\\EINVFOREIGN";
    // The size check keeps a shorter row from matching; only the prefix is compared, so anything
    // may follow it.
    return row.size() >= word.size() && platform::AnsiSameText(row.substr(0, word.size()), word);
}

std::string ForwardResult(const std::string& row, bool einv_foreign)
{
    if (einv_foreign == ForwardIsEinvForeign(row))
        return row;
    return einv_foreign ? kEinvForeignText : "";
}

std::string SeparatorPromptText(const std::string& row)
{
    int code = -1;
    const auto [end, error] = std::from_chars(row.data(), row.data() + row.size(), code);
    // The whole row has to be a number from 0 to 255; "59x" is handed back as text.
    if (error != std::errc() || end != row.data() + row.size() || code < 0 || code > 255)
        return row;
    if (code == 0)
        return {};
    return platform::Cp1253ToUtf8(std::string(1, static_cast<char>(code)));
}

bool SeparatorFromPrompt(const std::string& entered, std::string& row)
{
    if (entered.empty()) {
        row.clear();
        return true;
    }
    std::string byte;
    if (!platform::Utf8ToCp1253Exact(FirstCharacter(entered), byte) || byte.size() != 1)
        return false;
    // Without the unsigned cast "Ω", byte 0xD9, would be stored as -39 instead of 217.
    row = std::to_string(static_cast<unsigned char>(byte[0]));
    return true;
}

bool FontFromRow(const std::string& row, platform::TFont& font)
{
    const std::size_t cut = row.find(';');
    const std::string first = row.substr(0, cut);
    if (first.empty())
        return false;
    // The rest keeps its leading ";" because the charset before it is passed separately.
    cFONTTOKENS rest(cut == std::string::npos ? std::string() : row.substr(cut));
    TokensToFont(font, first, rest);
    return true;
}

std::string FontRow(const platform::TFont& font)
{
    return FontToStr(font);
}

std::string BarcodeSetupKey(const cACTIONCONTEXT& context, const std::string& caption)
{
    return context.SettingsKey + "\\maps\\" + std::to_string(context.DefinitionId) + "\\" +
           platform::Utf8ToCp1253(caption);
}

std::string BarcodeWrapperPath(const cACTIONCONTEXT& context)
{
    std::string folder = context.BarcDllPath;
    if (folder.empty() || folder.front() != '/')
        folder = context.ProgramFolder;
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder + kWrapperLibrary;
}

bool RunBarcodeSetup(const std::string& path, const std::string& key, std::string& message)
{
    if (path.empty() || path.front() != '/') {
        message = "Could not load library barwrap!";
        return false;
    }
    // Must outlive both calls below, since the function pointers lead into the loaded library.
    platform::Library library;
    if (library.Load(path) != platform::ERROR_SUCCESS) {
        message = "Could not load library barwrap!";
        return false;
    }
    auto initialize = library.GetProc<barwrap_dll_initialize_fn>("_dll_initialize");
    if (!initialize) {
        message = "Could not get proc. address for _dll_initialize!";
        return false;
    }
    // The key has to be handed over before the set-up dialog is looked up and run.
    initialize(key.c_str());
    auto setup = library.GetProc<barwrap_setup_UI_fn>("_setup_UI");
    if (!setup) {
        message = "Could not get proc. address for _setup_UI!";
        return false;
    }
    setup();
    return true;
}
