/*
 * Fills a settings record from the registry and reads the settings that are stored as composed
 * text. Load writes value by value over what the record already holds, so defaults or earlier
 * values survive wherever the key has nothing usable. ApplyEsDefaults overrides part of a record
 * and therefore has to run after Load. The text parsers have no failure result: unreadable numbers
 * become 0 and missing font parts stay unflagged.
 */
#include "barcode/mrv.h"

#include "barcode/barlog.h"

#include "platform/base/text.h"
#include "platform/fs/folders.h"
#include "platform/registry/registry.h"
#include "support/text/strutil.h"

#include <clocale>
#include <exception>
#include <cstdlib>
#include <locale.h>

cMRV::cMRV() = default;

void cMRV::Load()
{
    platform::TRegistry reg(platform::KEY_READ);
    reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
    if (!reg.OpenKeyReadOnly("\\" + key)) {
        BarMessage("Could not open registry key");
        return;
    }
    // A value that is missing or of another type leaves its field alone.
    auto guarded = [&reg](const char* name, auto&& read) {
        // The try block encloses a single value, so one bad value does not stop those after it.
        // The field is assigned only once the read has succeeded.
        try {
            if (reg.ValueExists(name))
                read();
        } catch (const std::exception&) {
        }
    };
    auto integer = [&](const char* name, std::int32_t& field) { guarded(name, [&] { field = reg.ReadInteger(name); }); };
    auto boolean = [&](const char* name, bool& field) { guarded(name, [&] { field = reg.ReadBool(name); }); };
    auto text = [&](const char* name, std::string& field) { guarded(name, [&] { field = reg.ReadString(name); }); };

    integer(mrv::BarX, x);
    integer(mrv::BarY, y);
    integer(mrv::BarWidth, width);
    guarded(mrv::Rotate, [&] { rotation = ParseRotation(reg.ReadString(mrv::Rotate)); });
    boolean(mrv::AutoSize, autosize);
    boolean(mrv::ShowHRText, show_text);
    text(mrv::FontStr, text_font);
    boolean(mrv::ShowComment, show_comment);
    text(mrv::CmtFontStr, comment_font);
    boolean(mrv::IEncrypt, scramble);
    boolean(mrv::IEncodeGreek, binary_encode);
    boolean(mrv::ForceBitmap, force_bitmap);
    integer(mrv::BorderWidth, border_width);
    integer(mrv::SymbolMarginTop, margin_top);
    integer(mrv::SymbolMarginBottom, margin_bottom);
    integer(mrv::SymbolMarginLeft, margin_left);
    integer(mrv::SymbolMarginRight, margin_right);
    integer(mrv::BarHeight, bar_height);
    integer(mrv::Symbology, symbology);
    integer(mrv::DataFrameSize, frame_size);
    integer(mrv::DataMatrixModuleSize, module_size);
    boolean(mrv::Monochrome, monochrome);
    text(mrv::Predata, prepend);
    text(mrv::Metadata, append);
    text(mrv::OutDir, out_dir);
    text(mrv::ScrambleKey, scramble_key);

    // A record whose key did not open never gets here and may keep an empty folder; OutputFolder
    // in the renderer falls back to the same place.
    if (out_dir.empty())
        out_dir = platform::TempFolder() + "/Tesk Encoder";
    reg.CloseKey();
    loaded = true;
}

// Position, size, margins and fonts keep their loaded values. Clearing the output folder also
// undoes the default that Load may just have filled in.
void ApplyEsDefaults(cMRV& s)
{
    s.show_text = false;
    s.show_comment = false;
    s.scramble = false;
    s.binary_encode = false;
    s.symbology = 40;
    s.comment.clear();
    s.out_dir.clear();
    s.fixed_setup = true;
}

double ParseRotation(const std::string& text)
{
    // Stored by other programs as "90" or "90.0"; a comma ends the number,
    // as it does for the C library in the "C" locale.
    static const locale_t c_locale = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    // Naming the locale keeps the host's own locale out: with a decimal comma in force, plain
    // strtod would read "90.5" as 90.
    return strtod_l(text.c_str(), nullptr, c_locale);
}

// "Arial,1,12,x" gives Arial, bold, size 12, and anything after the third comma is dropped. Empty
// text sets no flag at all.
cFONTSPEC ParseFontSpec(const std::string& text)
{
    cFONTSPEC spec;
    std::string parts[3];
    int count = 0;
    if (!text.empty()) {
        std::size_t start = 0;
        while (count < 3) {
            const std::size_t comma = text.find(',', start);
            parts[count++] = platform::Trim(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
    }
    // A blank name counts as absent, but a blank bold or size part counts as present: ",1" has no
    // name yet is bold.
    if (count >= 1 && !parts[0].empty()) {
        spec.has_name = true;
        spec.name = parts[0];
    }
    if (count >= 2) {
        spec.has_bold = true;
        // Exactly "1" means bold; any other text is regular.
        spec.bold = parts[1] == "1";
    }
    if (count >= 3) {
        spec.has_size = true;
        spec.size = LeadingNumber(parts[2]);
    }
    return spec;
}

std::int32_t LeadingNumber(const std::string& text)
{
    return LeadingInt(text);
}
