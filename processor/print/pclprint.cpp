// The PCL text of a page: the text runs and rules of a PCL document drawn
// at their PCL positions, in the fonts its font commands choose.
//
// Only the commands that place text and rules are followed: the unit of
// measure ("&u#D"), positions in decipoints ("&a#H", "&a#V") and in units
// ("*p#X", "*p#Y"), the font's weight, style, height, spacing and pitch
// ("(s" and ")s" alike), and the rule size and fill ("*c#H", "*c#V",
// "*c#P"). Text runs do not move the position.
#include "processor/print/printthread.h"

#include "platform/base/text.h"
#include "processor/folder/spoolnames.h"
#include "support/environ/environ.h"
#include "support/environ/profiler.h"
#include "support/forms/printdc.h"
#include "support/settings/records.h"
#include "support/text/strutil.h"
#include "support/text/textutil.h"

#include <charconv>
#include <cmath>

namespace {

// Decipoints (1/720 inch) as form units (tenths of a millimetre).
std::string FormUnits(std::int64_t decipoints)
{
    return std::to_string(static_cast<std::int64_t>(static_cast<double>(decipoints) * 2.54 / 7.2 + 0.5));
}

bool IsPjl(const std::string& text)
{
    return text.size() >= 4 && platform::AnsiSameText(std::string_view(text).substr(0, 4), "@PJL");
}

// Where the walk through the commands stands.
struct cPCLSTATE {
    std::int64_t X = 0; // decipoints
    std::int64_t Y = 0;
    std::int64_t RuleWidth = 0;
    std::int64_t RuleHeight = 0;
    std::int32_t Unit = 600; // units per inch
    double Pitch = 0;        // characters per inch; 0: none
    bool FontSeen = false;
    int Page = 0;
};

} // namespace

void TPrintThread::pclDataPrint(cPRINTDC& page, const platform::TFont& start_font, int page_index,
                                const std::vector<cPCLCOMMAND>& commands)
{
    cPROFILER profiler("TPrintThread::pclDataPrint", 1000);
    if (commands.empty()) {
        LogLine("No PCL data!");
        return;
    }
    // Every page is walked from the first command: the font starts where
    // the caller's starts, never where the walk of another page ended.
    platform::TFont font = start_font;
    cPCLSTATE state;
    const unsigned previous_align = page.SetTextAlign(platform::TA_BASELINE);

    for (const cPCLCOMMAND& command : commands) {
        const bool on_page = state.Page == page_index;
        if (!command.IsCommand()) {
            if (!on_page || command.text.empty() || IsPjl(command.text))
                continue;
            cLOCALOBJ text(OBJ_TEXT);
            text.SetValue("NoRect", "1");
            text.SetValue("Out_Width", "1");
            text.SetValue("Out_Height", "1");
            text.SetValue("Out_X", FormUnits(state.X));
            text.SetValue("Out_Y", FormUnits(state.Y));
            if (state.Pitch > 0)
                text.SetValue("Out_Cpi", FixedText(state.Pitch));
            if (state.FontSeen)
                text.SetValue("Font", FontToStr(font));
            page.DrawTextBox(text, command.text);
            continue;
        }
        if (command.text == "PAGE_EJECT") {
            ++state.Page;
            continue;
        }
        const char letter =
            command.term.empty() ? '\0' : static_cast<char>(platform::AnsiUpperChar(command.term[0]));
        const std::int32_t value = NumberAfter(command.value, 0);
        const std::string& group = command.text;

        if (group == "&u") {
            if (letter != 'D')
                continue;
            // Positions are divided by the unit: one of 0 or less would
            // place everything after it nowhere.
            if (value <= 0) {
                if (on_page)
                    LogLine("TPrintThread::pclDataPrint: unit of measure " + std::to_string(value) + " refused, " +
                            std::to_string(state.Unit) + " kept");
                continue;
            }
            state.Unit = value;
        } else if (group == "&a") {
            if (letter == 'H')
                state.X = value;
            else if (letter == 'V')
                state.Y = value;
        } else if (group == "*p") {
            const std::int64_t decipoints = std::llround(static_cast<double>(value) * 720.0 / state.Unit);
            if (letter == 'X')
                state.X = decipoints;
            else if (letter == 'Y')
                state.Y = decipoints;
        } else if (group == "(s" || group == ")s") {
            switch (letter) {
            case 'B':
                font.Style = value < 3 ? (font.Style & ~platform::fsBold) : (font.Style | platform::fsBold);
                state.FontSeen = true;
                break;
            case 'S':
                font.Style = value == 1 ? (font.Style | platform::fsItalic) : (font.Style & ~platform::fsItalic);
                state.FontSeen = true;
                break;
            case 'V':
                if (value > 0) {
                    font.Size = value;
                    state.FontSeen = true;
                }
                break;
            case 'P':
                font.Name = value == 0 ? "Courier New" : "Arial";
                state.Pitch = 0;
                state.FontSeen = true;
                break;
            case 'H':
                state.Pitch = StrToDouble(command.value);
                state.FontSeen = true;
                break;
            default:
                break;
            }
        } else if (group == "*c" && on_page) {
            if (letter == 'H') {
                state.RuleWidth = value;
            } else if (letter == 'V') {
                state.RuleHeight = value;
            } else if (letter == 'P' && state.RuleWidth > 0 && state.RuleHeight > 0 && (value == 0 || value == 2)) {
                cLOCALOBJ rule(OBJ_RECTANGLE);
                rule.SetValue("Out_X", FormUnits(state.X));
                rule.SetValue("Out_Y", FormUnits(state.Y));
                rule.SetValue("Out_Width", FormUnits(state.RuleWidth));
                rule.SetValue("Out_Height", FormUnits(state.RuleHeight));
                rule.SetValue("Line_color", "0");
                rule.SetValue("Inside_color", value == 0 ? "0" : "12632256");
                page.DrawRectangle(rule);
            }
        }
    }
    page.SetTextAlign(previous_align);
}
