/*
 * Draws a list of records onto a PDF that it loads into the caller's library object, and leaves
 * the result there unsaved. The records are sorted so that those of one page come together; the
 * page is then selected and its origin set once per group, and each record is drawn by its type.
 * The helpers draw on whatever page is selected at that moment, so they depend on that order.
 * Enlarging comes before the drawing, striking through after it.
 */
#include "support/documents/pdfdraw.h"

#include "support/documents/pdflib.h"

#include <algorithm>
#include <string>

namespace {

// Every negative page means the last page, so all of them sort alike,
// before page 0 and the numbered pages.
long long PageKey(int page)
{
    // Without the shared key, records for pages -1 and -2 would form two groups on the same last
    // page, and the order by type would hold only inside each.
    return page < 0 ? -1 : page;
}

// The bottom edge a record reaches, for enlarging short pages.
double RecordBottom(const cPDFTEXT& r)
{
    switch (r.Type) {
    case 0: return r.Y + 20;
    case 1: return r.Y + r.Height;
    case 2:
    case 3: return r.Y + r.Width;
    case 4: return r.Y;
    default: return 0;
    }
}

bool IsStandardFontNumber(const std::u16string& font)
{
    // At most two digits pass, which keeps the later std::stoi in range; "123" is therefore taken
    // as a TrueType name.
    if (font.empty() || font.size() > 2)
        return false;
    for (char16_t c : font) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

void DrawTextRecord(platform::PdfLibrary& lib, const cPDFTEXT& r)
{
    if (r.Text.empty())
        return;
    if (r.Font.empty()) {
        lib.AddStandardFont(4);
    } else if (IsStandardFontNumber(r.Font)) {
        lib.AddStandardFont(std::stoi(std::string(r.Font.begin(), r.Font.end())));
    } else {
        // The subset is made for this record's text, so the font is added anew for each such
        // record. When that gives no id, no font is selected here and the text is drawn all the
        // same.
        int id = lib.AddTrueTypeSubsettedFont(r.Font, r.Text, 0);
        if (id > 0)
            lib.SelectFont(id);
    }
    lib.SetTextSize(r.FontSize);
    if (r.Angle == 0)
        lib.DrawText(r.X, r.Y, r.Text);
    else
        lib.DrawRotatedText(r.X, r.Y, r.Angle, r.Text);
}

void DrawBoxRecord(platform::PdfLibrary& lib, const cPDFTEXT& r)
{
    switch (r.Kind) {
    case 0:
        // For example, 0x0080FF gives red 1.0, green about 0.5 and blue 0.
        if (r.Color == -1)
            lib.SetFillColor(1, 1, 1);
        else
            lib.SetFillColor((r.Color & 0xFF) / 255.0, ((r.Color >> 8) & 0xFF) / 255.0,
                             ((r.Color >> 16) & 0xFF) / 255.0);
        lib.DrawBox(r.X, r.Y, r.Width, r.Height, 1);
        break;
    case 1:
        lib.SetLineColor(0, 0, 0);
        lib.SetLineWidth(1);
        lib.DrawBox(r.X, r.Y, r.Width, r.Height, 0);
        break;
    case 2:
        lib.SetLineColor(0, 0, 0);
        lib.SetLineWidth(1);
        // Width and Height are offsets to the end point here, so a Height of 0 gives a level line.
        lib.DrawLine(r.X, r.Y, r.X + r.Width, r.Y + r.Height);
        break;
    default:
        break;
    }
}

void DrawImageRecord(platform::PdfLibrary& lib, const cPDFTEXT& r)
{
    const int id = lib.AddImageFromFile(r.Text, 0);
    if (id == 0)
        PdfErrorBox("Failed to load image");
    if (lib.SelectImage(id) == 0)
        PdfErrorBox("Image could not be selected");
    const int iw = lib.ImageWidth(), ih = lib.ImageHeight();
    if (iw == 0 || ih == 0) {
        PdfErrorBox("Could not get iage dimensions");
    } else {
        // r.Width is a double, so nothing is cut off: 200 by 100 pixels at Width 50 give a height
        // of 25. An upright image has its lower edge at r.Y and starts 25 above it; r.Height
        // counts only for a rotated one.
        const double drawn_height = ih * r.Width / iw;
        const int drawn = r.Angle == 0 ? lib.DrawImage(r.X, r.Y - drawn_height, r.Width, drawn_height)
                                       : lib.DrawRotatedImage(r.X, r.Y, r.Width, r.Height, r.Angle);
        if (drawn == 0)
            PdfErrorBox("Image could not be drawn");
    }
    if (id != 0)
        lib.ReleaseImage(id);
}

} // namespace

bool operator<(const cPDFTEXT& a, const cPDFTEXT& b)
{
    if (PageKey(a.Page) != PageKey(b.Page))
        return PageKey(a.Page) < PageKey(b.Page);
    if (a.Type != b.Type)
        return a.Type < b.Type;
    if (a.Y != b.Y)
        return a.Y < b.Y;
    return a.X < b.X;
}

bool DrawOnPdfPages(platform::PdfLibrary* lib, const std::u16string& file, std::vector<cPDFTEXT>& list,
                    bool enlarge_pages, bool strike_pages, int& page_count)
{
    if (!lib)
        return false;
    try {
        if (lib->LoadFromFile(file, u"") == 0) {
            PdfErrorBox(u"Failed to load PDF: " + file);
            return false;
        }
        page_count = lib->PageCount();

        if (enlarge_pages) {
            // The lowest edge of the whole list counts for every page, not just for the page of
            // its record.
            double lowest = 0;
            for (const cPDFTEXT& r : list) {
                if (r.Page != 0)
                    lowest = std::max(lowest, RecordBottom(r));
            }
            if (lowest > 0) {
                for (int n = 1; n <= page_count; ++n) {
                    lib->SelectPage(n);
                    lib->SetOrigin(1);
                    const double h2 = lib->GetPageBox(2, 3);
                    if (lowest > h2) {
                        const double w = lib->GetPageBox(1, 2);
                        const double h1 = lib->GetPageBox(1, 3);
                        // The surplus of box 1 over box 2 is kept: with lowest 900, h1 842 and h2
                        // 800 the new height is 942.
                        if (lib->SetPageDimensions(w, lowest + h1 - h2) != 1) {
                            PdfErrorBox("SetPageDimensions failed");
                            return false;
                        }
                    }
                }
            }
        }

        // Records for negative pages come first, so those that give the last page by its number
        // are drawn over them. Records equal in all four keys may come in any order, since
        // std::sort is not stable.
        std::sort(list.begin(), list.end());

        bool result = true;
        int current = 0;
        bool page_found = false;
        for (const cPDFTEXT& r : list) {
            if (r.Page == 0)
                continue;
            const int p = r.Page < 0 ? page_count : r.Page;
            if (p != current) {
                // Remembered even when the page is missing, so its other records are skipped
                // through page_found without a new try.
                current = p;
                // A page the document lacks gets nothing: its drawings must
                // not land on whatever page was selected before.
                page_found = lib->SelectPage(p) == 1;
                if (!page_found)
                    continue;
                lib->NormalizePage(0);
                if (lib->SetOrigin(1) != 1) {
                    PdfErrorBox("Failed to set PDF origin");
                    result = false;
                    // Only the drawing loop ends here; the pages are still struck through when
                    // asked.
                    break;
                }
            }
            if (!page_found)
                continue;
            switch (r.Type) {
            case 0:
                DrawTextRecord(*lib, r);
                break;
            case 1:
                DrawBoxRecord(*lib, r);
                break;
            case 2:
                // An X of -1 centres the code on a width of 595 points (A4), whatever the page's
                // real width: Width 95 starts at 250.
                lib->DrawQRCode(r.X == -1 ? (595 - r.Width) * 0.5 : r.X, r.Y, r.Width, r.Text, 5, 0);
                break;
            case 3:
                DrawImageRecord(*lib, r);
                break;
            case 4: {
                const std::u16string data = r.Angle == 90 ? r.Text + u"/RA" : r.Text;
                if (lib->DrawBarcode(r.X, r.Y, r.Width, r.Height, data, r.Kind, r.Options) == 0)
                    PdfErrorBox("Barcode could not be drawn");
                break;
            }
            default:
                break;
            }
        }

        if (strike_pages) {
            for (int n = 1; n <= page_count; ++n) {
                lib->SelectPage(n);
                lib->SetOrigin(1);
                const double w = lib->GetPageBox(1, 2);
                const double h = lib->GetPageBox(1, 3);
                lib->SetLineWidth(1);
                lib->SetLineColor(0, 0, 0);
                lib->DrawLine(w, 0, 0, h);
            }
        }
        return result;
    } catch (const std::exception& e) {
        PdfErrorBox(e.what());
        return false;
    }
}
