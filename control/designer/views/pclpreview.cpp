/*
 * Builds the PCL underlay of one page in two steps: PclPagePieces interprets the command tokens
 * and collects text runs and filled rectangles as form objects, and DrawPclPieces hands them to
 * the print context. Interpretation starts at the first token even for a later page, because
 * cursor, unit and font carry over page ejects; only the output is limited to the wanted page.
 * Positions are kept in decipoints and converted to tenths of a millimetre when a piece is made.
 */
#include "control/designer/views/pclpreview.h"

#include "platform/gfx/font.h"
#include "support/forms/printdc.h"
#include "support/settings/records.h"
#include "support/text/strutil.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace {

constexpr const char* kPageEject = "PAGE_EJECT";
constexpr int kSilver = 12632256;

// std::from_chars takes no leading plus sign, so one is cut off first: "+16.67" gives 16.67. It
// ignores the locale, stops at the first character that cannot belong to the number, and leaves 0
// when nothing can be read.
double Decimal(const std::string& value)
{
    std::string v = value;
    if (!v.empty() && v.front() == '+')
        v.erase(0, 1);
    double number = 0;
    std::from_chars(v.data(), v.data() + v.size(), number);
    return number;
}

// Lasts for the whole walk; a page eject raises Page and resets nothing else here.
struct cPCLSTATE {
    long long X = 0, Y = 0;   // decipoints
    long long Unit = 600;     // units per inch
    long long RectWidth = 0, RectHeight = 0;
    // 0 means no pitch is in force, and text pieces then carry no Out_Cpi.
    double Pitch = 0;
    platform::TFont Font;
    bool FontSeen = false;
    int Page = 0;
};

// Finds printer job lines, which must not be drawn as page text. The test runs on an upper-cased
// copy, so "@pjl SET" matches too.
bool StartsWithPjl(const std::string& text)
{
    if (text.size() < 4)
        return false;
    std::string head = text.substr(0, 4);
    for (char& c : head)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return head == "@PJL";
}

} // namespace

// 720 decipoints, one inch, give 254; 10 decipoints give 3.53 and so 4.
int DecipointsToTenths(long long decipoints)
{
    return static_cast<int>(static_cast<double>(decipoints) * 2.54 / 7.2 + 0.5);
}

std::vector<cPCLPIECE> PclPagePieces(const std::vector<cPCLCOMMAND>& tokens, int page,
                                     const std::string& form_font)
{
    cPCLSTATE s;
    s.Font.Color = 0;
    if (!form_font.empty())
        StrToFont(s.Font, form_font);
    std::vector<cPCLPIECE> pieces;
    // The inner parameters of a combined sequence ("(s1p12v3B") come
    // without their group characters: they belong to the group before.
    std::string group;
    for (const cPCLCOMMAND& t : tokens) {
        if (t.IsCommand() && t.text == kPageEject) {
            ++s.Page;
            group.clear();
            continue;
        }
        // For "(s1p12v3B" the first command sets the group "(s", and 12v and 3B keep it: the name
        // becomes Arial, the size 12, and bold is set. A command with neither group nor value
        // empties the group, so what follows is not read under the old one.
        if (t.IsCommand() && (!t.text.empty() || t.value.empty()))
            group = t.text;
        if (!t.IsCommand()) {
            group.clear();
            if (s.Page != page || t.text.empty() || StartsWithPjl(t.text))
                continue;
            cPCLPIECE piece{cLOCALOBJ(OBJ_TEXT), t.text};
            piece.Object.SetValue("NoRect", "1");
            piece.Object.SetValue("Out_Width", "1");
            piece.Object.SetValue("Out_Height", "1");
            piece.Object.SetValue("Out_X", std::to_string(DecipointsToTenths(s.X)));
            piece.Object.SetValue("Out_Y", std::to_string(DecipointsToTenths(s.Y)));
            if (s.Pitch > 0)
                piece.Object.SetValue("Out_Cpi", FixedText(s.Pitch));
            if (s.FontSeen)
                piece.Object.SetValue("Font", FontToStr(s.Font));
            piece.Object.SetValue("Text", t.text);
            pieces.push_back(std::move(piece));
            continue;
        }
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(t.term.empty() ? 0 : t.term[0])));
        const long long number = LeadingInt(t.value);
        if (group == "&u" && letter == 'D') {
            // A unit of 0 would divide by zero; it is not a unit.
            if (number > 0)
                s.Unit = number;
        } else if (group == "&a" && letter == 'H') {
            s.X = number;
        } else if (group == "&a" && letter == 'V') {
            s.Y = number;
        } else if (group == "*p" && (letter == 'X' || letter == 'Y')) {
            // Units become decipoints at once, so a later change of Unit does not move the cursor:
            // 300 at 600 units per inch is 360.
            const long long at = static_cast<long long>(static_cast<double>(number) / s.Unit * 720 + 0.5);
            (letter == 'X' ? s.X : s.Y) = at;
        } else if (group == "(s" || group == ")s") {
            switch (letter) {
            case 'B':
                s.Font.Style = number >= 3 ? (s.Font.Style | platform::fsBold) : (s.Font.Style & ~platform::fsBold);
                s.FontSeen = true;
                break;
            case 'H':
                s.Pitch = Decimal(t.value);
                s.FontSeen = true;
                break;
            case 'P':
                // Choosing the spacing clears the pitch, so a pitch holds only when its H comes
                // after the P.
                s.Font.Name = number == 0 ? "Courier New" : "Arial";
                s.Pitch = 0;
                s.FontSeen = true;
                break;
            case 'S':
                s.Font.Style = number == 1 ? (s.Font.Style | platform::fsItalic) : (s.Font.Style & ~platform::fsItalic);
                s.FontSeen = true;
                break;
            case 'V':
                if (number >= 1) {
                    s.Font.Size = static_cast<int>(number);
                    s.FontSeen = true;
                }
                break;
            default:
                break;
            }
        } else if (group == "*c" && s.Page == page) {
            if (letter == 'H')
                s.RectWidth = number;
            else if (letter == 'V')
                s.RectHeight = number;
            else if (letter == 'P' && s.RectWidth > 0 && s.RectHeight > 0 && (number == 0 || number == 2)) {
                // The size stays in the state, so another P at a new cursor position repeats the
                // rectangle.
                cPCLPIECE piece{cLOCALOBJ(OBJ_RECTANGLE), {}};
                piece.Object.SetValue("Out_X", std::to_string(DecipointsToTenths(s.X)));
                piece.Object.SetValue("Out_Y", std::to_string(DecipointsToTenths(s.Y)));
                piece.Object.SetValue("Out_Width", std::to_string(DecipointsToTenths(s.RectWidth)));
                piece.Object.SetValue("Out_Height", std::to_string(DecipointsToTenths(s.RectHeight)));
                piece.Object.SetValue("Line_color", "0");
                piece.Object.SetValue("Inside_color", number == 0 ? "0" : std::to_string(kSilver));
                pieces.push_back(std::move(piece));
            }
        }
    }
    return pieces;
}

void DrawPclPieces(cPRINTDC& dc, const std::vector<cPCLPIECE>& pieces)
{
    // The old alignment is put back at the end, or whatever draws on dc next would inherit the
    // baseline setting.
    const unsigned old_align = dc.SetTextAlign(platform::TA_BASELINE);
    for (const cPCLPIECE& piece : pieces) {
        if (piece.Object.Kind == OBJ_RECTANGLE)
            dc.DrawRectangle(piece.Object);
        else
            dc.DrawTextBox(piece.Object, piece.Text);
    }
    dc.SetTextAlign(old_align);
}
