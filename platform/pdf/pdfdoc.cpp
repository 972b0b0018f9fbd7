// A loaded document: qpdf for changes, poppler for reading, overlays for
// drawings.
#include "platform/pdf/pdfdoc.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cairo-pdf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace platform {

namespace {

// An affine map as PDF writes it: x' = a x + c y + e, y' = b x + d y + f.
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    void Apply(double x, double y, double& ox, double& oy) const
    {
        ox = a * x + c * y + e;
        oy = b * x + d * y + f;
    }
    // Divides by the determinant, so the map must not collapse the plane. The four maps Normalize
    // builds are quarter turns with a shift, and their determinant is 1.
    Matrix Inverse() const
    {
        double det = a * d - b * c;
        Matrix m;
        m.a = d / det;
        m.b = -b / det;
        m.c = -c / det;
        m.d = a / det;
        m.e = (c * f - d * e) / det;
        m.f = (b * e - a * f) / det;
        return m;
    }
    // The map as a PDF "cm" operator. Fixed notation is required here, because PDF numbers have no
    // exponent form.
    std::string Cm() const
    {
        char buf[200];
        std::snprintf(buf, sizeof buf, "%.6f %.6f %.6f %.6f %.6f %.6f cm\n", a, b, c, d, e, f);
        return buf;
    }
};

// Maps all four corners and takes the extremes, because a quarter turn changes which corner is the
// lower left one. The result is again an ordered rectangle.
QPDFObjectHandle::Rectangle Transform(const Matrix& m, const QPDFObjectHandle::Rectangle& r)
{
    double xs[4], ys[4];
    m.Apply(r.llx, r.lly, xs[0], ys[0]);
    m.Apply(r.urx, r.lly, xs[1], ys[1]);
    m.Apply(r.urx, r.ury, xs[2], ys[2]);
    m.Apply(r.llx, r.ury, xs[3], ys[3]);
    return QPDFObjectHandle::Rectangle(*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4),
                                       *std::max_element(xs, xs + 4), *std::max_element(ys, ys + 4));
}

// The argument order matters: b is returned when the boxes share no area, which includes boxes
// that only touch along an edge. Callers pass the enclosing page box second.
QPDFObjectHandle::Rectangle Intersect(const QPDFObjectHandle::Rectangle& a, const QPDFObjectHandle::Rectangle& b)
{
    QPDFObjectHandle::Rectangle r(std::max(a.llx, b.llx), std::max(a.lly, b.lly), std::min(a.urx, b.urx),
                                  std::min(a.ury, b.ury));
    if (r.urx <= r.llx || r.ury <= r.lly)
        return b; // no overlap: PDF readers fall back to the media box
    return r;
}

// The page's rotation as 0, 90, 180 or 270; other values count as 0.
int Rotation(QPDFPageObjectHelper& page)
{
    QPDFObjectHandle r = page.getAttribute("/Rotate", false);
    if (!r.isInteger())
        return 0;
    // The remainder keeps the sign of the value: -90 stays -90 and becomes 270 below, 450 becomes
    // 90, and 45 ends as 0.
    long long v = r.getIntValue() % 360;
    if (v < 0)
        v += 360;
    return (v % 90 == 0) ? static_cast<int>(v) : 0;
}

const char* const kOtherBoxes[] = {"/BleedBox", "/TrimBox", "/ArtBox"};

} // namespace

QPDFObjectHandle::Rectangle PdfRect(QPDFObjectHandle box)
{
    if (!box.isRectangle())
        return QPDFObjectHandle::Rectangle(0, 0, 612, 792); // PDF's default page
    QPDFObjectHandle::Rectangle r = box.getArrayAsRectangle();
    // A PDF rectangle may name any two opposite corners. [595 842 0 0] becomes [0 0 595 842], so
    // callers can subtract for width and height without getting negative sizes.
    return QPDFObjectHandle::Rectangle(std::min(r.llx, r.urx), std::min(r.lly, r.ury), std::max(r.llx, r.urx),
                                       std::max(r.lly, r.ury));
}

// --- PdfOverlay ---------------------------------------------------------------

PdfOverlay::PdfOverlay(double left, double bottom, double width, double height)
    : left_(left), bottom_(bottom), width_(width), height_(height)
{
    // Cairo keeps this pointer and hands it to Append whenever it has output, so the object must
    // stay at its address until the surface is finished.
    surface_ = cairo_pdf_surface_create_for_stream(&PdfOverlay::Append, this, width, height);
    cr_ = cairo_create(surface_);
}

PdfOverlay::~PdfOverlay()
{
    // Finish sets both handles to null, so this releases them only for an overlay dropped before
    // it was finished.
    if (cr_)
        cairo_destroy(cr_);
    if (surface_)
        cairo_surface_destroy(surface_);
}

cairo_status_t PdfOverlay::Append(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<PdfOverlay*>(closure)->pdf_.append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

std::string PdfOverlay::Finish()
{
    // The context goes first because it holds a reference to the surface. Finishing the surface
    // then makes cairo write the rest of the PDF through Append, so pdf_ is complete only after
    // that call. The text is moved out and Cr() is null afterwards, which allows one call per
    // overlay.
    cairo_destroy(cr_);
    cr_ = nullptr;
    cairo_surface_finish(surface_);
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
    return std::move(pdf_);
}

// --- PdfDocument --------------------------------------------------------------

std::unique_ptr<PdfDocument> PdfDocument::Blank()
{
    auto doc = std::make_unique<PdfDocument>();
    doc->Bytes = std::make_shared<const std::string>();
    doc->Edit = std::make_shared<QpdfFile>();
    doc->Edit->Bytes = doc->Bytes;
    QPDF& pdf = doc->Edit->Pdf;
    pdf.emptyPDF();
    QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Page /MediaBox [0 0 595 842] /Resources << >> >>"));
    page.replaceKey("/Contents", pdf.newStream(std::string()));
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(page), false);
    // Bytes holds no PDF yet. With Changed set, EnsureView commits before poppler reads anything.
    doc->Changed = true;
    return doc;
}

int PdfDocument::PageCount()
{
    try {
        // Edit comes first because it may hold page changes that Bytes lacks. Without it,
        // poppler's view is enough and qpdf need not load the file. A document that cannot be read
        // counts 0 pages.
        if (Edit)
            return static_cast<int>(Edit->Pdf.getAllPages().size());
        if (EnsureView())
            return View->pages();
    } catch (const std::exception&) {
    }
    return 0;
}

bool PdfDocument::EnsureEdit()
{
    if (Edit)
        return true;
    try {
        // Built in a local object, so a failed load leaves Edit null.
        auto file = std::make_shared<QpdfFile>();
        // qpdf reads from this memory without copying it. The shared pointer keeps the text alive
        // after Commit puts a new one in the document's Bytes.
        file->Bytes = Bytes;
        file->Pdf.setSuppressWarnings(true);
        file->Pdf.processMemoryFile("document", Bytes->data(), Bytes->size(), Password.c_str());
        // Walking the page tree now makes a file with a broken tree fail here, inside the try, and
        // not at a later page access.
        file->Pdf.getAllPages();
        Edit = std::move(file);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool PdfDocument::EnsureView()
{
    // poppler sees nothing but Bytes, so waiting changes and drawings have to be written there
    // first. Commit drops the old View when it writes.
    if (Changed || !Overlays.empty()) {
        if (!Commit())
            return false;
    }
    if (View)
        return true;
    // poppler takes the length as an int, so 2147483647 bytes is the limit.
    if (Bytes->size() > 0x7fffffff)
        return false;
    // poppler does not copy the data either, so a View is valid only while the text it was loaded
    // from lives.
    View.reset(poppler::document::load_from_raw_data(Bytes->data(), static_cast<int>(Bytes->size()), Password,
                                                     Password));
    // A locked document is one the password did not open; it counts as a failure.
    if (View && View->is_locked())
        View.reset();
    return View != nullptr;
}

bool PdfDocument::Commit()
{
    // FlushOverlay removes the entry it handles, so begin() moves on to the next page and the loop
    // ends. Changed is tested only afterwards, because each flush sets it.
    while (!Overlays.empty()) {
        if (!FlushOverlay(Overlays.begin()->first))
            return false;
    }
    if (!Changed)
        return true;
    try {
        QPDFWriter writer(Edit->Pdf);
        writer.setOutputMemory();
        writer.write();
        std::shared_ptr<Buffer> out = writer.getBufferSharedPointer();
        Bytes = std::make_shared<const std::string>(reinterpret_cast<const char*>(out->getBuffer()),
                                                   out->getSize());
    } catch (const std::exception&) {
        return false;
    }
    // Reached only when the write succeeded. A failed write leaves Bytes and Changed as they were.
    // Edit stays loaded for further changes.
    Changed = false;
    View.reset();
    return true;
}

QPDFObjectHandle PdfDocument::PageObject(int index)
{
    // The index counts from 0. One outside the document throws, and the methods here call this
    // inside their try blocks.
    return Edit->Pdf.getAllPages().at(index);
}

// Folds the page's rotation and crop offset into its content, so that drawing can count from (0,
// 0) in a media box of the displayed size. Pages not in PendingNormalize are left as they are.
bool PdfDocument::Normalize(int index)
{
    if (!PendingNormalize.count(index))
        return true;
    // Drawings made before in the page's old space keep their place.
    if (!FlushOverlay(index))
        return false;
    PendingNormalize.erase(index);
    try {
        QPDFPageObjectHelper page(PageObject(index));
        QPDFObjectHandle::Rectangle media = PdfRect(page.getMediaBox());
        QPDFObjectHandle::Rectangle crop = Intersect(PdfRect(page.getCropBox(false, false)), media);
        int rotate = Rotation(page);
        double cw = crop.urx - crop.llx, ch = crop.ury - crop.lly;
        bool has_crop = page.getAttribute("/CropBox", false).isRectangle();
        if (rotate == 0 && crop.llx == 0 && crop.lly == 0 && media.llx == 0 && media.lly == 0 && !has_crop)
            return true;

        // Displayed space (u to the right, v upwards from the displayed
        // page's bottom left corner) to the page's own space.
        Matrix shown;
        // For 90 with crop box [0 0 595 842], a displayed point (u, v) lies at (595 - v, u) on the
        // page. The displayed bottom left corner is thus the page's lower right one, which a
        // clockwise quarter turn brings there.
        switch (rotate) {
        case 90:
            shown = {0, 1, -1, 0, crop.urx, crop.lly};
            break;
        case 180:
            shown = {-1, 0, 0, -1, crop.urx, crop.ury};
            break;
        case 270:
            shown = {0, -1, 1, 0, crop.llx, crop.ury};
            break;
        default:
            shown = {1, 0, 0, 1, crop.llx, crop.lly};
            break;
        }
        Matrix to_new = shown.Inverse();
        // A quarter turn swaps the sides: a 595 by 842 crop box is displayed 842 wide and 595
        // high.
        double w = (rotate == 90 || rotate == 270) ? ch : cw;
        double h = (rotate == 90 || rotate == 270) ? cw : ch;
        QPDFObjectHandle::Rectangle new_media(0, 0, w, h);

        QPDF& pdf = Edit->Pdf;
        // The first stream goes before the old content and the second after it. The q and Q pair
        // confines the map to the old content, so streams appended later work in the new space.
        page.addPageContents(pdf.newStream("q\n" + to_new.Cm()), true);
        page.addPageContents(pdf.newStream("\nQ\n"), false);

        QPDFObjectHandle dict = page.getObjectHandle();
        // These boxes are moved with the content and clipped to the new page. One that ends up
        // wholly outside becomes the full page through the fallback in Intersect.
        for (const char* name : kOtherBoxes) {
            QPDFObjectHandle box = page.getAttribute(name, false);
            if (box.isRectangle())
                dict.replaceKey(name, QPDFObjectHandle::newFromRectangle(
                                          Intersect(Transform(to_new, PdfRect(box)), new_media)));
        }
        dict.replaceKey("/MediaBox", QPDFObjectHandle::newFromRectangle(new_media));
        dict.removeKey("/CropBox");
        // Written as 0 and not removed, because a page without the key would inherit the rotation
        // of its parent node.
        dict.replaceKey("/Rotate", QPDFObjectHandle::newInteger(0));
        QPDFObjectHandle annots = dict.getKey("/Annots");
        if (annots.isArray()) {
            for (int i = 0; i < annots.getArrayNItems(); ++i) {
                QPDFObjectHandle annot = annots.getArrayItem(i);
                // Annotations are placed by /Rect and not by the content stream, so the "cm" above
                // does not move them.
                if (annot.isDictionary() && annot.getKey("/Rect").isRectangle())
                    annot.replaceKey("/Rect", QPDFObjectHandle::newFromRectangle(
                                                  Transform(to_new, PdfRect(annot.getKey("/Rect")))));
            }
        }
        Touched();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool PdfDocument::FlushOverlay(int index)
{
    // A page without waiting drawings counts as success. Edit must be loaded, which Overlay sees
    // to before it makes an entry.
    auto it = Overlays.find(index);
    if (it == Overlays.end())
        return true;
    std::unique_ptr<PdfOverlay> overlay = std::move(it->second);
    Overlays.erase(it);
    try {
        auto source = std::make_shared<QpdfFile>();
        source->Bytes = std::make_shared<const std::string>(overlay->Finish());
        source->Pdf.setSuppressWarnings(true);
        source->Pdf.processMemoryFile("overlay", source->Bytes->data(), source->Bytes->size());
        QPDFPageObjectHelper drawn(source->Pdf.getAllPages().at(0));
        QPDF& pdf = Edit->Pdf;
        // The form belongs to the overlay's own qpdf document and has to be copied before a page
        // of this one may refer to it.
        QPDFObjectHandle form = pdf.copyForeignObject(drawn.getFormXObjectForPage(false));

        QPDFPageObjectHelper page(PageObject(index));
        QPDFObjectHandle dict = page.getObjectHandle();
        // With true the page gets its own copy of resources it inherits or shares, so an /XObject
        // key added below does not appear on other pages.
        QPDFObjectHandle resources = page.getAttribute("/Resources", true);
        if (!resources.isDictionary()) {
            resources = QPDFObjectHandle::newDictionary();
            dict.replaceKey("/Resources", resources);
        }
        QPDFObjectHandle xobjects = resources.getKey("/XObject");
        if (!xobjects.isDictionary()) {
            xobjects = QPDFObjectHandle::newDictionary();
            resources.replaceKey("/XObject", xobjects);
        }
        int suffix = 1;
        // Picks a name the resources do not use yet. If suffix 1 is taken by an earlier flush of
        // the same page, the next one gets 2.
        std::string name = resources.getUniqueResourceName("/OrvikFx", suffix);
        xobjects.replaceKey(name, form);

        // The overlay's PDF starts at (0, 0). For a media box [10 20 605 862] this shifts it by 10
        // and 20 onto the page's lower left corner.
        Matrix place{1, 0, 0, 1, overlay->Left(), overlay->Bottom()};
        // The old content is enclosed in q and Q, so a matrix or colour it leaves changed does not
        // affect the drawing that follows.
        page.addPageContents(pdf.newStream("q\n"), true);
        page.addPageContents(pdf.newStream("\nQ\nq\n" + place.Cm() + name + " Do\nQ\n"), false);
        Sources.push_back(std::move(source));
        Touched();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

PdfOverlay* PdfDocument::Overlay()
{
    int index = Page - 1;
    auto it = Overlays.find(index);
    // Calls for the same page share one overlay, so drawings pile up in call order. The pointer is
    // good only until the page is flushed.
    if (it != Overlays.end())
        return it->second.get();
    // Normalising comes before the media box is read below, since it can change the page's size
    // and origin.
    if (!EnsureEdit() || !Normalize(index))
        return nullptr;
    try {
        QPDFPageObjectHelper page(PageObject(index));
        QPDFObjectHandle::Rectangle media = PdfRect(page.getMediaBox());
        auto overlay = std::make_unique<PdfOverlay>(media.llx, media.lly, media.urx - media.llx,
                                                    media.ury - media.lly);
        // Cairo reports failure through the status of the object it returns, not through a null
        // pointer.
        if (cairo_status(overlay->Cr()) != CAIRO_STATUS_SUCCESS)
            return nullptr;
        PdfOverlay* result = overlay.get();
        Overlays[index] = std::move(overlay);
        View.reset();
        return result;
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace platform
