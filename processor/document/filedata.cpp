/*
 * Turns a captured document file into a record in memory and derives file names and titles from
 * it. Loading cuts marker values off the end of the bytes, stores what remains in Data and splits
 * that into pages, whose lines are pointers into Data's memory. Copying a record therefore has to
 * aim its page lines at the new buffer, while moving keeps them. The naming methods read the
 * finished pages through the objects of a form, so they depend on a completed load.
 */
#include "processor/document/filedata.h"

#include "platform/base/text.h"
#include "platform/base/time.h"
#include "platform/fs/safename.h"
#include "support/decode/filebytes.h"
#include "support/environ/environ.h"
#include "support/forms/fieldlist.h"
#include "support/forms/xmlpage.h"

#include <algorithm>
#include <cstdio>
#include <utility>

const cMARKER FileDataMarkers[8] = {
    {"~~~MYBARCODEX~~~", &cFILEDATA::MyBarcodeX}, {"~~~MYPROVIDER~~~", &cFILEDATA::MyProvider},
    {"~~~MARKMSG~~~", &cFILEDATA::MarkMsg},       {"~~~MYDATA~~~", &cFILEDATA::MyData},
    {"~~~QRCODE~~~", &cFILEDATA::QrCode},         {"~~~MYAUTHCODE~~~", &cFILEDATA::MyAuthCode},
    {"~~~MYUID~~~", &cFILEDATA::MyUid},           {"~~~XFILENAME~~~", &cFILEDATA::XFileName},
};

// Each value runs from its marker to the end of what is left, so table order matters: a marker
// later in the text has to be cut before an earlier one. With "page~~~MYUID~~~7~~~MYDATA~~~x",
// MYDATA goes first and takes "x", then MYUID takes "7", leaving "page". In the opposite text
// order MYUID's marker would be swallowed into MYDATA's value and not found afterwards.
void CutMarkers(std::string& data, cFILEDATA& record)
{
    for (const cMARKER& marker : FileDataMarkers) {
        const std::string_view text(marker.Text);
        const std::string::size_type at = data.find(text);
        if (at == std::string::npos)
            continue;
        // Trim removes the blanks and the control characters (line ends)
        // around the marker's text.
        record.*marker.Field = platform::Trim(std::string_view(data).substr(at + text.size()));
        data.resize(at);
    }
}

// An empty record counts as loaded, since there is no file to read.
cFILEDATA::cFILEDATA() : Loaded(true) {}

cFILEDATA::cFILEDATA(const std::string& file_name, const cIFKEYMAP& definition, std::int32_t action)
    : ActionNo(action), FileName(file_name), Definition(definition)
{
    // Actions count from 1, so action 1 reads element 0; zero, negative or too large numbers give
    // false without touching the vector.
    ProviderTarget = action >= 1 && static_cast<std::size_t>(action) <= definition.Actions.size() &&
                     platform::AnsiSameText(
                         platform::WideTo1253(definition.Actions[static_cast<std::size_t>(action) - 1].Printer),
                         "\\\\PROVIDER");

    LogToEnviron("About to load from file...");
    std::string bytes;
    if (!ReadFileBytes(file_name, bytes, platform::FILE_SHARE_READ))
        return;
    // Markers go before the bytes reach Data, so their text can't show up on a page. The split
    // comes after the write because the pages point into Data, and Loaded is set last, so a failed
    // read returns before it.
    CutMarkers(bytes, *this);
    Data.Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    SplitPages(Definition, Data, Pages);
    Loaded = true;
}

cFILEDATA::cFILEDATA(const cFILEDATA& other)
    : Loaded(other.Loaded), EinvoiceReady(other.EinvoiceReady), ForeignEinvoice(other.ForeignEinvoice),
      ProviderTarget(other.ProviderTarget), ActionNo(other.ActionNo), FileName(other.FileName),
      MyBarcodeX(other.MyBarcodeX), MyProvider(other.MyProvider), MarkMsg(other.MarkMsg), QrCode(other.QrCode),
      MyData(other.MyData), MyAuthCode(other.MyAuthCode), MyUid(other.MyUid), XFileName(other.XFileName),
      Definition(other.Definition), Data(other.Data), Signature(other.Signature), ABtxtBase(other.ABtxtBase),
      Recipients(other.Recipients)
{
    // Pages is left out of the initializers because copied pointers would still refer to the other
    // record's buffer; Data is already copied here, as the rebasing needs.
    RebasePages(other);
}

cFILEDATA& cFILEDATA::operator=(const cFILEDATA& other)
{
    if (this != &other) {
        // The copy is complete before anything here changes, so an exception while copying leaves
        // this record as it was.
        cFILEDATA copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// A moved buffer keeps its memory, so the moved pages stay valid.
cFILEDATA::cFILEDATA(cFILEDATA&& other) noexcept = default;
cFILEDATA& cFILEDATA::operator=(cFILEDATA&& other) noexcept = default;

void cFILEDATA::RebasePages(const cFILEDATA& other)
{
    const char* from = other.Data.Memory();
    const char* end = from + other.Data.Size();
    const char* to = Data.Memory();
    Pages.clear();
    Pages.reserve(other.Pages.size());
    for (const TDocPage& page : other.Pages) {
        TDocPage& copy = Pages.emplace_back();
        copy.reserve(page.size());
        // Lines that the layout rules inserted point at a shared empty text
        // outside the buffer and are kept as they are.
        for (const char* line : page)
            copy.push_back(line >= from && line < end ? to + (line - from) : line);
    }
}

namespace {

enum { S11, PROGRESSIVE8, YYMMDD6 };

// The result indexes the values array in MakeOutFileName; -1 marks a field that plays no part in
// the name.
int OutNameField(const std::string& name)
{
    if (platform::AnsiSameText(name, "S11"))
        return S11;
    if (platform::AnsiSameText(name, "PROGRESSIVE8"))
        return PROGRESSIVE8;
    if (platform::AnsiSameText(name, "YYMMDD6"))
        return YYMMDD6;
    return -1;
}

// "%" + spec + "d" is used as a format only when spec is what a number's
// flags, width and precision can be; widths and precisions are bounded so
// that a form cannot ask for a title of any length.
bool IsPageCountSpec(const std::string& spec)
{
    std::size_t i = 0;
    while (i < spec.size() && std::string_view("-+ #0").find(spec[i]) != std::string_view::npos)
        ++i;
    auto digits = [&](std::size_t most) {
        std::size_t n = 0;
        while (i < spec.size() && spec[i] >= '0' && spec[i] <= '9' && n < most) {
            ++i;
            ++n;
        }
    };
    digits(2);
    if (i < spec.size() && spec[i] == '.') {
        ++i;
        digits(2);
    }
    // Anything left over rejects the spec: "-5.2" passes, "123" fails on its third digit, and a
    // letter fails, so no other conversion can reach snprintf.
    return i == spec.size();
}

std::string FormatPageCount(const std::string& text, std::size_t pages)
{
    static const std::string tail = "OFPAGES%";
    // The whole text must be the placeholder, from "%" to "OFPAGES%"; otherwise it is returned
    // unchanged. The length test comes first because it keeps the subtraction from wrapping.
    // "%03OFPAGES%" yields the spec "03", so 5 pages give "005".
    if (text.size() <= 8 || text[0] != '%' || text.compare(text.size() - tail.size(), tail.size(), tail) != 0)
        return text;
    const std::string spec = text.substr(1, text.size() - 1 - tail.size());
    if (!IsPageCountSpec(spec))
        return text;
    const std::string format = "%" + spec + "d";
    char out[128];
    const int n = std::snprintf(out, sizeof out, format.c_str(), static_cast<int>(pages));
    return n < 0 ? text : std::string(out, std::min(static_cast<std::size_t>(n), sizeof out - 1));
}

} // namespace

std::string cFILEDATA::MakeOutFileName(const std::string& prefix, const cXMLPAGEDATA& form) const
{
    // A name carried by the document itself wins, and the form isn't consulted.
    if (!XFileName.empty())
        return platform::SafeFileNameComponent(prefix + XFileName);

    std::string values[3];
    for (int n = 0; n < form.Count(); ++n) {
        const cOBJECT* object = form.GetBySequence(n);
        if (!object || object->Properties.empty())
            continue;
        const int field = OutNameField(object->GetValue("FieldName"));
        if (field < 0)
            continue;
        if (object->Kind == OBJ_SOURCE) {
            std::string text;
            // Read from the last page, unlike the title, which uses the first. When several
            // objects name the same field, the later one found overwrites the earlier.
            if (!Pages.empty() && FieldAreaText(Pages.back(), *object, text))
                values[field] = platform::Trim(text);
        } else if (object->Kind == OBJ_TEXT) {
            values[field] = platform::Trim(object->GetValue("Text"));
        }
    }
    // Only the lengths are checked; an empty result tells the caller that no name could be built.
    if (values[S11].size() != 11 || values[PROGRESSIVE8].size() != 8)
        return {};

    std::string date;
    const std::string& ymd = values[YYMMDD6];
    if (ymd.size() >= 6) {
        // Year, month, day is turned round to day, month, year: "240315" becomes "150324". The
        // fallback below writes today's local date in the same order.
        date = ymd.substr(4, 2) + ymd.substr(2, 2) + ymd.substr(0, 2);
    } else {
        const platform::SYSTEMTIME now = platform::GetLocalTime();
        char text[16];
        std::snprintf(text, sizeof text, "%02u%02u%02u", static_cast<unsigned>(now.wDay),
                      static_cast<unsigned>(now.wMonth), static_cast<unsigned>(now.wYear % 100));
        date = text;
    }
    return platform::SafeFileNameComponent(prefix + date + values[S11] + values[PROGRESSIVE8]);
}

std::string cFILEDATA::GetDocTitle(const cXMLPAGEDATA& form) const
{
    if (Pages.empty())
        return {};
    std::string title;
    for (int n = 0; n < form.Count(); ++n) {
        const cOBJECT* object = form.GetBySequence(n);
        // Matching objects are joined in sequence order with no separator, and the comparison is
        // case sensitive.
        if (!object || object->Properties.empty() || object->GetValue("Special_Meaning") != "DocTitle")
            continue;
        if (object->Kind == OBJ_SOURCE) {
            std::string text;
            if (FieldAreaText(Pages.front(), *object, text))
                title += platform::Trim(text);
        } else if (object->Kind == OBJ_TEXT) {
            title += platform::Trim(FormatPageCount(object->GetValue("Text"), Pages.size()));
        }
    }
    return title.empty() ? title : platform::SafeFileNameComponent(title);
}
