/*
 * Holds the object dialog's data: five pages of key and value rows, of which one is current. Load
 * fills them from the lines of an object, SetValue checks and stores an edit and brings the
 * dependent cells into line, and Result gives the lines back. Keys beginning with "#" exist just
 * in the dialog; they are worked out from the real properties and are left out of Result. The
 * current page and the object kind are shared state: the number helpers work on the current page,
 * and Result goes by the kind.
 */
#include "control/designer/form/objectdata.h"

#include "platform/base/text.h"
#include "support/forms/xmlpage.h"
#include "support/text/strutil.h"
#include "support/text/textutil.h"

#include <cmath>

namespace {

// The outer index is the page number and must match PageCaption. The last page, for lines, has a
// length where the others have right and bottom edges, and ComputeDerived relies on that
// difference.
const std::vector<std::vector<const char*>> kPageRows = {
    {"Alias", "Line", "Col", "Width", "Out_X", "Out_Y", "Out_Width", "Out_Height", "#Out_Right", "#Out_Bottom", "Trim",
     "Out_Align", "Font", "Out_Cpi", "BackColor", "HorzDeviation", "FieldName", "BarSequence", "BarAfter",
     "Special_Meaning", "Regex_Filter"},
    {"Alias", "Text", "Out_X", "Out_Y", "Out_Width", "Out_Height", "#Out_Right", "#Out_Bottom", "Out_Align", "Font",
     "Out_Cpi", "BackColor", "HorzDeviation", "FieldName", "BarSequence", "BarAfter", "Special_Meaning"},
    {"Alias", "Filename", "Out_X", "Out_Y", "Out_Width", "Out_Height", "#Out_Right", "#Out_Bottom", "#AspectRatio",
     "#KeepAspectRatio", "HorzDeviation"},
    {"Alias", "Out_X", "Out_Y", "Out_Width", "Out_Height", "#Out_Right", "#Out_Bottom", "Line_width", "Line_color",
     "Inside_color", "Bending"},
    {"Alias", "#Line_Type", "Out_X", "Out_Y", "Out_Width", "Out_Height", "#Out_Length", "Line_width", "Line_color"},
};

int PageOfKind(std::uint8_t kind)
{
    switch (kind) {
    case OBJ_SOURCE: return cOBJECTPAGES::SOURCE_PAGE;
    case OBJ_TEXT: return cOBJECTPAGES::TEXT_PAGE;
    case OBJ_BITMAP: return cOBJECTPAGES::BITMAP_PAGE;
    case OBJ_RECTANGLE: return cOBJECTPAGES::RECTANGLE_PAGE;
    // The three line kinds share one page and are told apart by "#Line_Type". Load deals with
    // OBJ_OTHER before it gets here.
    default: return cOBJECTPAGES::LINE_PAGE;
    }
}

std::string ToText(long long v)
{
    return std::to_string(v);
}

} // namespace

cOBJECTROW cOBJECTPAGES::RowEditing(const std::string& key, bool allow_source_edit)
{
    // A key that no branch names, such as "Alias" or "Text", keeps the row's default settings.
    cOBJECTROW row;
    if (key == "Trim" || key == "#KeepAspectRatio") {
        row.Edit = cOBJECTROW::Pick;
        row.Choices = {"Yes", "No"};
    } else if (key == "Out_Align") {
        row.Edit = cOBJECTROW::Pick;
        row.Choices = {"Left", "Right"};
    } else if (key == "#Line_Type") {
        row.Edit = cOBJECTROW::Pick;
        row.Choices = {"Diagonal", "Horizontal", "Vertical"};
    } else if (key == "Special_Meaning") {
        row.Edit = cOBJECTROW::Pick;
        row.Choices = {"No", "DocTitle", "Email", "Signature", "EInvoiceField"};
    } else if (key == "#AspectRatio") {
        row.Edit = cOBJECTROW::ReadOnly;
    } else if (key == "Font") {
        // Without source editing the font can still be chosen with the button, though not typed.
        row.Edit = allow_source_edit ? cOBJECTROW::Typed : cOBJECTROW::ReadOnly;
        row.Button = true;
    } else if (key == "Filename") {
        row.Button = true;
    } else if (key == "BackColor" || key == "Line_color" || key == "Inside_color") {
        // A colour as its decimal number.
        row.Edit = cOBJECTROW::Number;
        row.Rule = desktop::kWholeNumber;
        row.Button = true;
    } else if (key == "Out_Cpi" || key == "HorzDeviation") {
        row.Edit = cOBJECTROW::Number;
        row.Rule = desktop::kRealNumber;
    } else if (key == "Line" || key == "Col" || key == "Width" || key == "Out_X" || key == "Out_Y" ||
               key == "Out_Width" || key == "Out_Height" || key == "#Out_Right" || key == "#Out_Bottom" ||
               key == "#Out_Length" || key == "Line_width" || key == "Bending" || key == "BarSequence") {
        row.Edit = cOBJECTROW::Number;
        row.Rule = desktop::kWholeNumber;
    }
    return row;
}

const char* const cOBJECTPAGES::PageCaption[PAGE_COUNT] = {"Source text", "Extra text", "Bitmap", "Rectangle", "Line"};

// The set of rows is fixed here; later calls look rows up and change values but add none.
cOBJECTPAGES::cOBJECTPAGES()
{
    for (int p = 0; p < PAGE_COUNT; ++p)
        for (const char* key : kPageRows[static_cast<std::size_t>(p)])
            rows_[static_cast<std::size_t>(p)].emplace_back(key, "");
}

std::string& cOBJECTPAGES::Cell(int page, const std::string& key)
{
    for (auto& row : rows_[static_cast<std::size_t>(page)])
        if (row.first == key)
            return row.second;
    // A key the page does not have yields a scratch string, emptied at each call, so writing to it
    // has no effect on the rows. Callers need not check first whether a page has the key.
    static std::string none;
    none.clear();
    return none;
}

std::string cOBJECTPAGES::Value(int page, const std::string& key) const
{
    for (const auto& row : rows_[static_cast<std::size_t>(page)])
        if (row.first == key)
            return row.second;
    return {};
}

// Reads from the current page; an empty cell or text that is no number counts as 0.
int cOBJECTPAGES::Int(const std::string& key) const
{
    return StrToIntDef(Value(page_, key), 0);
}

void cOBJECTPAGES::SetInt(const std::string& key, long long value)
{
    Cell(page_, key) = ToText(value);
}

void cOBJECTPAGES::Load(const std::vector<std::string>& data)
{
    // Values of the object loaded before must go, since the lines need not name every key.
    for (auto& page : rows_)
        for (auto& row : page)
            row.second.clear();
    const std::uint8_t kind = data.empty() ? std::uint8_t(OBJ_OTHER) : ObjectKindFromName(data[0]);
    if (kind == OBJ_OTHER) {
        // Not a kind of the dialog: the Source page, without values.
        kind_ = OBJ_SOURCE;
        page_ = SOURCE_PAGE;
        return;
    }
    // Every page is filled, not just the one of the object's kind, so shared values such as Out_X
    // are already there when the user changes to another page.
    for (auto& page : rows_) {
        for (auto& row : page) {
            if (row.first[0] == '#')
                continue;
            for (std::size_t i = 1; i < data.size(); ++i) {
                const std::size_t eq = data[i].find('=');
                // Names match without regard to case, and the last matching line wins. The value
                // is all that follows the first "=", so "Text=a=b" gives "a=b".
                if (eq != std::string::npos && platform::AnsiCompareText(data[i].substr(0, eq), row.first) == 0)
                    row.second = data[i].substr(eq + 1);
            }
        }
    }
    // This has to follow the filling above, as the derived cells are computed from the loaded
    // values.
    for (int p = 0; p < PAGE_COUNT; ++p)
        ComputeDerived(p);
    Cell(BITMAP_PAGE, "#KeepAspectRatio") = "Yes";
    // Kinds that are not lines get "Diagonal" as well, so that changing to the line page starts
    // with a plain OBJ_LINE.
    Cell(LINE_PAGE, "#Line_Type") = kind == OBJ_HORZLINE ? "Horizontal" : kind == OBJ_VERTLINE ? "Vertical" : "Diagonal";
    kind_ = kind;
    page_ = PageOfKind(kind);
}

void cOBJECTPAGES::ComputeDerived(int page)
{
    // Int and SetInt work on the current page, so it is switched for the calculation and put back
    // at the end.
    const int saved = page_;
    page_ = page;
    if (page == LINE_PAGE) {
        // The length is cut to a whole number: 30 by 40 gives 50, 10 by 10 gives 14.
        SetInt("#Out_Length", static_cast<long long>(std::sqrt(std::pow(Int("Out_Width"), 2.0) + std::pow(Int("Out_Height"), 2.0))));
    } else {
        SetInt("#Out_Right", 0LL + Int("Out_X") + Int("Out_Width"));
        SetInt("#Out_Bottom", 0LL + Int("Out_Y") + Int("Out_Height"));
        if (page == BITMAP_PAGE) {
            const int w = Int("Out_Width");
            char ratio[32];
            // The ratio is height over width, 0.500000 for 200 wide and 100 high. A width of 0
            // gives 1 instead of a division by zero.
            std::snprintf(ratio, sizeof ratio, "%f", w != 0 ? static_cast<double>(Int("Out_Height")) / w : 1.0);
            Cell(page, "#AspectRatio") = ratio;
        }
    }
    page_ = saved;
}

// Changes the kind along with the page but moves no values between pages. The page must be a valid
// page number, because it serves as an index for the kinds that are not lines.
void cOBJECTPAGES::SetPage(int page)
{
    page_ = page;
    if (page == LINE_PAGE) {
        const std::string type = Value(LINE_PAGE, "#Line_Type");
        kind_ = type == "Horizontal" ? OBJ_HORZLINE : type == "Vertical" ? OBJ_VERTLINE : OBJ_LINE;
    } else {
        static const std::uint8_t kinds[] = {OBJ_SOURCE, OBJ_TEXT, OBJ_BITMAP, OBJ_RECTANGLE};
        kind_ = kinds[page];
    }
}

// The ratio comes from the stored cell, not from the present sizes, so repeated edits keep the
// loaded proportion. Width 300 at 0.5 gives height 150, and the bottom edge follows. An empty cell
// counts as 1.
void cOBJECTPAGES::HeightFromWidth()
{
    const std::string text = Value(page_, "#AspectRatio");
    const double r = text.empty() ? 1.0 : StrToDouble(text);
    SetInt("Out_Height", static_cast<long long>(Int("Out_Width") * r));
    SetInt("#Out_Bottom", 0LL + Int("Out_Y") + Int("Out_Height"));
}

void cOBJECTPAGES::WidthFromHeight()
{
    const std::string text = Value(page_, "#AspectRatio");
    const double r = text.empty() ? 1.0 : StrToDouble(text);
    // A ratio of 0, as from a picture with height 0, cannot be divided by, so the width takes the
    // height's value.
    SetInt("Out_Width", r == 0 ? Int("Out_Height") : static_cast<long long>(Int("Out_Height") / r));
    SetInt("#Out_Right", 0LL + Int("Out_X") + Int("Out_Width"));
}

void cOBJECTPAGES::SetPictureSize(int width_px, int height_px)
{
    const int saved = page_;
    page_ = BITMAP_PAGE;
    // The picture is taken at 72 pixels per inch, so 144 pixels become 508 tenths of a millimetre.
    // Multiplying in 64 bits before dividing keeps the precision.
    SetInt("Out_Width", static_cast<long long>(width_px) * 254 / 72);
    SetInt("Out_Height", static_cast<long long>(height_px) * 254 / 72);
    page_ = saved;
    ComputeDerived(BITMAP_PAGE);
}

// Returns the refusal text with nothing changed, or an empty string once the value is stored.
// Dependent cells are written with SetInt and not through this method, so a height derived from a
// width does not in turn set the width again.
std::string cOBJECTPAGES::SetValue(const std::string& key, const std::string& value)
{
    const cOBJECTROW row = RowEditing(key, true);
    if (row.Edit == cOBJECTROW::Number)
        if (std::string refused = desktop::NumberCellRefusal(key, value, row.Rule); !refused.empty())
            return refused;
    Cell(page_, key) = value;
    // The kind hangs on this cell, so SetPage is called to derive it anew.
    if (key == "#Line_Type") {
        SetPage(LINE_PAGE);
        return {};
    }
    if (page_ == LINE_PAGE) {
        if (key == "Out_X" || key == "Out_Y" || key == "Out_Width" || key == "Out_Height") {
            ComputeDerived(LINE_PAGE);
        } else if (key == "#Out_Length") {
            // cos a x L and sin a x L, taken as w / |v| and h / |v| so that
            // whole lengths stay whole (30, 40 over 100 gives 60, 80).
            const double length = Int("#Out_Length");
            const double w = Int("Out_Width"), h = Int("Out_Height");
            const double norm = std::sqrt(w * w + h * h);
            // A line without extent has no direction to keep, so it becomes horizontal with the
            // full length.
            SetInt("Out_Width", norm == 0 ? static_cast<long long>(length) : static_cast<long long>(w * length / norm));
            SetInt("Out_Height", norm == 0 ? 0 : static_cast<long long>(h * length / norm));
        }
        return {};
    }
    // Read after the new value was stored, so an edit of "#KeepAspectRatio" itself already counts
    // here.
    const bool keep = page_ == BITMAP_PAGE && Value(page_, "#KeepAspectRatio") == "Yes";
    if (key == "Out_X" || key == "Out_Width") {
        // Editing the left position moves the object and keeps its width, while editing the right
        // edge below keeps the left position: Out_X 100 with right edge 260 gives width 160.
        SetInt("#Out_Right", 0LL + Int("Out_X") + Int("Out_Width"));
        if (key == "Out_Width" && keep)
            HeightFromWidth();
    } else if (key == "#Out_Right") {
        SetInt("Out_Width", 0LL + Int("#Out_Right") - Int("Out_X"));
        if (keep)
            HeightFromWidth();
    } else if (key == "Out_Y" || key == "Out_Height") {
        SetInt("#Out_Bottom", 0LL + Int("Out_Y") + Int("Out_Height"));
        if (key == "Out_Height" && keep)
            WidthFromHeight();
    } else if (key == "#Out_Bottom") {
        SetInt("Out_Height", 0LL + Int("#Out_Bottom") - Int("Out_Y"));
        if (keep)
            WidthFromHeight();
    } else if (key == "#KeepAspectRatio" && keep) {
        // Switching the ratio back on lets the width lead and fits the height to it.
        HeightFromWidth();
    }
    return {};
}

std::vector<std::string> cOBJECTPAGES::Result() const
{
    std::vector<std::string> lines{ObjectKindName(kind_)};
    // The rows are those of the kind's page. Empty values are written too, as "key=", so a cell
    // the user cleared reaches the object as an empty property instead of being left as it was.
    for (const auto& [key, value] : rows_[static_cast<std::size_t>(PageOfKind(kind_))])
        if (!key.empty() && key[0] != '#')
            lines.push_back(key + "=" + value);
    return lines;
}
