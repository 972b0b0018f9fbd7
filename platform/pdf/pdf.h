// The PDF library: one instance per operation, holding loaded documents that
// it can read, draw on, join and save, and read-only files opened for direct
// access (page sizes and rendering).
//
// The calls, their numeric arguments and their results follow the PDF
// library that the system's code was written against: results are 1 (or an
// id above 0) for success and 0 for failure, pages count from 1, and
// coordinates are points (1/72 inch) measured from the origin that
// SetOrigin chose. Behind them, poppler reads text, page sizes and renders
// pages; qpdf opens, changes and writes documents; drawings are made with
// cairo and Pango into a one-page PDF per touched page and laid over that
// page as a form XObject when the document is next read or written.
//
// An instance belongs to one thread at a time; separate instances may work
// in separate threads. File names are UTF-16, as the library takes them.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct PdfDocument;
struct PdfImage;
struct PdfDirectFile;
class TDeviceContext;

class PdfLibrary {
public:
    PdfLibrary();
    ~PdfLibrary();
    PdfLibrary(const PdfLibrary&) = delete;
    PdfLibrary& operator=(const PdfLibrary&) = delete;

    // Whether the library could not be made ready. Everything it needs is
    // linked into the program, so this stays false; callers keep the check.
    bool Failed() const { return false; }

    // --- Documents --------------------------------------------------------
    // An instance starts with one blank A4 page as its selected document
    // (made when first used). LoadFromFile adds the file as a new document and
    // selects it; 0 when the file cannot be read or is not a PDF that opens
    // with the password.
    int LoadFromFile(const std::u16string& file, const std::u16string& password);
    // Id of the selected document (ids count from 1).
    int SelectedDocument();
    int SelectDocument(int id);
    // Appends every page of document id after the pages of the selected one.
    int MergeDocument(int id);
    // Writes the selected document with every drawing made so far; the file
    // is replaced as a whole (a new file renamed over the old one).
    int SaveToFile(const std::u16string& file);

    // --- Pages ------------------------------------------------------------
    int PageCount();
    // Makes page n (1..PageCount) the target of page calls; 0 when out of range.
    int SelectPage(int page);
    // Appends a blank page of the selected page's size and selects it;
    // returns the new page count.
    int NewPage();
    // "A4", "A3", "A5", "Letter", "Legal": sets the selected page's size.
    int SetPageSize(const std::u16string& name);
    // Rewrites the selected page so that its media box starts at 0,0, it is
    // not rotated and it shows what it showed before: coordinates then refer
    // to the page as it is displayed. Deferred until the page is next
    // measured or drawn on, so text extraction does not pay for it.
    int NormalizePage(int options);
    // 0: origin at the bottom left corner, y growing upwards (PDF's own);
    // 1: origin at the top left corner, y growing downwards.
    int SetOrigin(int origin);
    // A box of the selected page in its own (unrotated) space.
    // box: 1 MediaBox, 2 CropBox, 3 BleedBox, 4 TrimBox, 5 ArtBox (a missing
    // box falls back as PDF says); dimension: 0 left, 1 top (from the origin:
    // with origin 1 the distance below the media box's top edge), 2 width,
    // 3 height. Other numbers give 0.
    double GetPageBox(int box, int dimension);
    // Sets the media box of the selected page to width x height, keeping the
    // corner at the origin fixed (with origin 1 the page grows or shrinks at
    // its bottom edge); the other boxes move their far edges with it.
    int SetPageDimensions(double width, double height);

    // --- Text -------------------------------------------------------------
    // The text of the selected page, as displayed (rotation applied, origin
    // at the crop box's corner). Options:
    //   4  one line per text item: "font",#colour,size,x1,y1,x2,y2,x3,y3,x4,y4,"text"
    //      with the corners bottom left, bottom right, top right, top left in
    //      the current origin's coordinates; an item is a run of words of one
    //      font and size on one line. Quotes inside quoted fields are doubled.
    //      The colour is always 0 (poppler does not report it).
    //   7  the page laid out as it looks: columns kept apart by blanks.
    //   any other value: the text in reading order.
    // Lines end with "\n". The page's text holds no form feed of the library's
    // own (characters of the page's text are as the PDF maps them).
    std::u16string GetPageText(int options);

    // --- Drawing on the selected page (origin as SetOrigin chose) ----------
    // Fonts: every Add*Font call adds a font and selects it; ids count from 1.
    // Standard fonts 0..13: Courier (0 regular, 1 bold, 2 bold oblique,
    // 3 oblique), Helvetica (4..7 likewise), Times (8 roman, 9 bold,
    // 10 italic, 11 bold italic), 12 Symbol, 13 Dingbats, drawn with the
    // Liberation (metric-compatible) faces where they exist.
    int AddStandardFont(int number);
    // TrueType font by family name, with an optional style "[Bold]",
    // "[Italic]" or "[BoldItalic]" and an optional character-set suffix
    // "{1253}" (Courier New {1253}); fontconfig resolves the name, as the
    // system's font mapper does on Windows. Glyphs the face lacks come from
    // a fallback face. The font is always subset and embedded.
    int AddTrueTypeFont(const std::u16string& name, int embed);
    int AddTrueTypeSubsettedFont(const std::u16string& name, const std::u16string& subset, int options);
    int SelectFont(int id);
    int SetTextSize(double size);
    // Text with its baseline starting at x, y; rotated counter-clockwise by
    // angle degrees around that point.
    int DrawText(double x, double y, const std::u16string& text);
    int DrawRotatedText(double x, double y, double angle, const std::u16string& text);

    // Colours are 0..1 per component.
    int SetFillColor(double red, double green, double blue);
    int SetLineColor(double red, double green, double blue);
    int SetLineWidth(double width);
    // A box whose top left corner is left, top. options: 0 outline, 1 fill,
    // 2 fill and outline.
    int DrawBox(double left, double top, double width, double height, int options);
    int DrawLine(double x1, double y1, double x2, double y2);
    // A QR code of the UTF-8 bytes of text (error correction level M), its
    // modules filling the square of side size whose top left corner is
    // left, top. No quiet zone is drawn. encode_options and options take no
    // other values here than the system passes (5 and 0).
    int DrawQRCode(double left, double top, double size, const std::u16string& text, int encode_options,
                   int options);
    // Barcodes come from the barcode layer; until it is joined here this
    // returns 0 (not drawn).
    int DrawBarcode(double left, double top, double width, double height, const std::u16string& text,
                    int symbology, int options);

    // Pictures (BMP, PNG, GIF, TIFF, JPEG). options 6 keeps the picture's
    // transparency; any other value lays it on white. Returns an image id
    // (selected) or 0.
    int AddImageFromFile(const std::u16string& file, int options);
    int SelectImage(int id);
    // Size of the selected image in pixels; 0 when none is selected.
    int ImageWidth();
    int ImageHeight();
    // The selected image stretched into the box whose top left corner is
    // left, top.
    int DrawImage(double left, double top, double width, double height);
    // The selected image with its bottom left corner at left, bottom, rotated
    // counter-clockwise by angle degrees around that corner.
    int DrawRotatedImage(double left, double bottom, double width, double height, double angle);
    int ReleaseImage(int id);

    // --- Direct access (read-only, no document loaded) ----------------------
    // Returns a file handle above 0, or 0.
    int DAOpenFileReadOnly(const std::u16string& file, const std::u16string& password);
    int DAGetPageCount(int handle);
    // Returns a page reference above 0 for page 1..count, else 0.
    int DAFindPage(int handle, int page);
    // 0, 90, 180 or 270 (clockwise, as the page is shown).
    int DAPageRotation(int handle, int page_ref);
    // The crop box's size, before rotation.
    double DAGetPageWidth(int handle, int page_ref);
    double DAGetPageHeight(int handle, int page_ref);
    // Renders the page as displayed at dpi dots per inch into a picture file.
    // options: 0 BMP (24 bits); other values are refused.
    int DARenderPageToFile(int handle, int page_ref, int options, double dpi, const std::u16string& file);
    // Draws the page as displayed (its rotation applied) onto the open page
    // of a device context, at its own size (a point is ResX / 72 device
    // pixels across, ResY / 72 down) with its top-left corner at the
    // context's origin. What the page holds as vectors and text stays so;
    // dpi (above 0, at most 2400) is the resolution the library's
    // rasterising would have used and changes nothing here. 0 without an
    // open page or for a page that cannot be read.
    int DARenderPageToDC(int handle, int page_ref, double dpi, TDeviceContext& dc);
    int DACloseFile(int handle);

private:
    int PaintImage(double left, double y, double width, double height, double angle,
                   bool anchored_at_bottom);
    PdfDocument* Selected();

    std::vector<std::unique_ptr<PdfDocument>> documents_;
    int selected_ = 0; // index into documents_ + 1; 0 before the first use

    struct FontSpec;
    std::vector<FontSpec> fonts_;
    int font_ = 0;
    double text_size_ = 12;
    double fill_[3] = {0, 0, 0};
    double line_[3] = {0, 0, 0};
    double line_width_ = 1;

    std::map<int, std::unique_ptr<PdfImage>> images_;
    int next_image_ = 1;
    int image_ = 0;

    std::map<int, std::unique_ptr<PdfDirectFile>> direct_;
    int next_direct_ = 1;
};

} // namespace platform
