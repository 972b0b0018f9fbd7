// The PDF library's documents, pages and page text.
#include "platform/pdf/pdf.h"

#include "platform/pdf/pdfdoc.h"
#include "platform/base/text.h"

#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

// --- Files ------------------------------------------------------------------

std::string PdfSysName(const std::u16string& file)
{
    return WideToUtf8(file);
}

// bytes is assigned only once the file has been opened and found to be a regular one, so a
// caller's string keeps its old content when the result is false.
bool PdfReadFile(const std::u16string& file, std::string& bytes)
{
    int fd = ::open(PdfSysName(file).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    // A directory can also be opened for reading, and st_size tells the content's length only for
    // a regular file; anything else is refused here.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    std::string data;
    if (ok) {
        data.resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        // read may deliver less than was asked for, so the loop goes on from done; a call
        // interrupted by a signal is simply repeated.
        while (done < data.size()) {
            ssize_t n = ::read(fd, data.data() + done, data.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        // A file that shrank after fstat ends the loop early; the string is cut to the bytes that
        // arrived, so no zero filling from the first resize is left at its end.
        data.resize(done);
    }
    ::close(fd);
    if (ok)
        bytes = std::move(data);
    return ok;
}

// Writes a temporary file beside the target and renames it over the target at the end. Being in
// the same directory keeps both on one file system, which rename needs; a failure before that
// leaves the old file as it was.
bool PdfWriteFile(const std::u16string& file, const std::string& bytes)
{
    // The process id tells processes apart and the counter tells calls within one process apart,
    // also across threads: out.pdf becomes out.pdf.4711.0.tmp, then out.pdf.4711.1.tmp.
    static std::atomic<unsigned> counter{0};
    const std::string name = PdfSysName(file);
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".%d.%u.tmp", static_cast<int>(::getpid()), counter++);
    const std::string temp = name + suffix;
    // O_EXCL makes the open fail when the temporary name already exists, instead of writing into
    // somebody else's file.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    // The rename puts a new file in the old one's place, so the old permission bits are copied
    // first; without this a file of mode 0600 would come back with the default mode.
    struct stat old;
    if (::stat(name.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(fd, old.st_mode & 07777);
    std::size_t done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // The data must reach the disk before the rename does, or a crash could leave the final name
    // on an incomplete file.
    if (ok && ::fsync(fd) != 0)
        ok = false;
    // close runs even after an earlier failure, to free the descriptor; its own result counts
    // because some file systems report a write error only here.
    if (::close(fd) != 0)
        ok = false;
    if (ok && ::rename(temp.c_str(), name.c_str()) != 0)
        ok = false;
    // After a successful rename the temporary name no longer exists, so there is something to
    // remove only on failure.
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}

namespace {
void Discard(const std::string&, void*) {}
} // namespace

void PdfQuietPoppler()
{
    // poppler's error function is one setting for the whole process, while instances may be
    // constructed in several threads; call_once sets it a single time and makes the other threads
    // wait until it is set.
    static std::once_flag once;
    std::call_once(once, [] { poppler::set_debug_error_function(Discard, nullptr); });
}

// --- Instance and documents ---------------------------------------------------

PdfLibrary::PdfLibrary()
{
    PdfQuietPoppler();
}

PdfLibrary::~PdfLibrary() = default;

// Every call that works on the selected document comes through here, which is how the blank first
// document gets made on demand. Null means that making it threw; selected_ then stays 0 and the
// next call tries again.
PdfDocument* PdfLibrary::Selected()
{
    if (selected_ == 0) {
        try {
            documents_.push_back(PdfDocument::Blank());
        } catch (const std::exception&) {
            return nullptr;
        }
        selected_ = static_cast<int>(documents_.size());
    }
    // selected_ counts from 1, so document 1 is at index 0. LoadFromFile and SelectDocument set it
    // only to ids that exist, so the index is in range.
    return documents_[selected_ - 1].get();
}

int PdfLibrary::LoadFromFile(const std::u16string& file, const std::u16string& password)
{
    std::string bytes;
    if (!PdfReadFile(file, bytes))
        return 0;
    auto doc = std::make_unique<PdfDocument>();
    doc->Bytes = std::make_shared<const std::string>(std::move(bytes));
    doc->Password = WideToUtf8(password);
    // The document joins the list only after it has opened with the password, so a failed load
    // leaves both the list and the selection unchanged. Loading into a fresh instance gives id 1,
    // with no blank document before it.
    if (!doc->EnsureView())
        return 0;
    documents_.push_back(std::move(doc));
    selected_ = static_cast<int>(documents_.size());
    return 1;
}

int PdfLibrary::SelectedDocument()
{
    // Selected runs first for its effect: on a fresh instance it makes the blank document, so the
    // answer is 1 and not 0.
    return Selected() ? selected_ : 0;
}

int PdfLibrary::SelectDocument(int id)
{
    if (id < 1 || id > static_cast<int>(documents_.size()))
        return 0;
    selected_ = id;
    return 1;
}

// Takes the pages of document id into the selected one; id itself stays in the list and keeps its
// number. A document cannot be merged into itself.
int PdfLibrary::MergeDocument(int id)
{
    PdfDocument* doc = Selected();
    if (!doc || id < 1 || id > static_cast<int>(documents_.size()) || id == selected_)
        return 0;
    PdfDocument* other = documents_[id - 1].get();
    if (!doc->EnsureEdit() || !other->EnsureEdit())
        return 0;
    // The other document's drawings travel with its pages.
    while (!other->Overlays.empty()) {
        // The loop always takes the first entry again, so it relies on a successful FlushOverlay
        // removing that entry from Overlays.
        if (!other->FlushOverlay(other->Overlays.begin()->first))
            return 0;
    }
    try {
        std::vector<QPDFObjectHandle> pages = other->Edit->Pdf.getAllPages();
        // Pages of another QPDF are copied with the objects they refer to; the false passed to
        // addPage means at the end, which keeps their order.
        QPDFPageDocumentHelper target(doc->Edit->Pdf);
        for (QPDFObjectHandle& page : pages)
            target.addPage(QPDFPageObjectHelper(page), false);
    } catch (const std::exception&) {
        return 0;
    }
    // Copied streams may still fetch their data from the QPDF they came from, so the selected
    // document holds on to it. The other document's own Sources are taken over too, as its pages
    // may stem from earlier merges.
    doc->Sources.push_back(other->Edit);
    doc->Sources.insert(doc->Sources.end(), other->Sources.begin(), other->Sources.end());
    doc->Touched();
    return 1;
}

int PdfLibrary::SaveToFile(const std::u16string& file)
{
    PdfDocument* doc = Selected();
    // Commit has to come before Bytes is read, since Bytes is what gets written to the file.
    if (!doc || !doc->Commit())
        return 0;
    return PdfWriteFile(file, *doc->Bytes) ? 1 : 0;
}

// --- Pages ------------------------------------------------------------------

int PdfLibrary::PageCount()
{
    PdfDocument* doc = Selected();
    return doc ? doc->PageCount() : 0;
}

int PdfLibrary::SelectPage(int page)
{
    PdfDocument* doc = Selected();
    if (!doc || page < 1 || page > doc->PageCount())
        return 0;
    // Page counts from 1 as callers do; the methods here pass Page - 1 where an index from 0 is
    // wanted.
    doc->Page = page;
    return 1;
}

int PdfLibrary::NewPage()
{
    PdfDocument* doc = Selected();
    if (!doc || !doc->EnsureEdit())
        return 0;
    try {
        QPDF& pdf = doc->Edit->Pdf;
        // The size is read while the old page is still selected. Only width and height are carried
        // over: a media box of 10 20 605 862 gives the new page 0 0 595 842.
        QPDFObjectHandle::Rectangle size = PdfRect(QPDFPageObjectHelper(doc->PageObject(doc->Page - 1)).getMediaBox());
        QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /Resources << >> >>"));
        page.replaceKey("/MediaBox", QPDFObjectHandle::newFromRectangle(
                                         QPDFObjectHandle::Rectangle(0, 0, size.urx - size.llx, size.ury - size.lly)));
        page.replaceKey("/Contents", pdf.newStream(std::string()));
        QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(page), false);
        doc->Touched();
        // The new page is the last one, so the page count is also its number.
        doc->Page = static_cast<int>(pdf.getAllPages().size());
        return doc->Page;
    } catch (const std::exception&) {
        return 0;
    }
}

int PdfLibrary::SetPageSize(const std::u16string& name)
{
    struct Paper {
        const char* name;
        double width, height;
    };
    // Upright sizes in whole points: A4 is 210 x 297 mm, or 595.28 x 841.89 points, entered as 595
    // x 842. A name not in the table leaves the page alone.
    static const Paper papers[] = {
        {"A3", 842, 1191}, {"A4", 595, 842}, {"A5", 420, 595}, {"Letter", 612, 792}, {"Legal", 612, 1008},
    };
    const std::string wanted = WideToUtf8(name);
    for (const Paper& p : papers) {
        if (AnsiSameText(wanted, p.name))
            return SetPageDimensions(p.width, p.height);
    }
    return 0;
}

int PdfLibrary::NormalizePage(int)
{
    PdfDocument* doc = Selected();
    if (!doc)
        return 0;
    // Only the page's index is noted; GetPageBox and SetPageDimensions call Normalize before they
    // measure.
    doc->PendingNormalize.insert(doc->Page - 1);
    return 1;
}

int PdfLibrary::SetOrigin(int origin)
{
    PdfDocument* doc = Selected();
    if (!doc || (origin != 0 && origin != 1))
        return 0;
    // The origin is kept per document, so selecting another document also changes which origin
    // applies.
    doc->Origin = origin;
    return 1;
}

double PdfLibrary::GetPageBox(int box, int dimension)
{
    PdfDocument* doc = Selected();
    // A pending normalisation can change the boxes, so it is carried out before they are read. A
    // failure gives 0, which a caller cannot tell from a coordinate of 0.
    if (!doc || !doc->EnsureEdit() || !doc->Normalize(doc->Page - 1))
        return 0;
    try {
        QPDFPageObjectHelper page(doc->PageObject(doc->Page - 1));
        QPDFObjectHandle::Rectangle media = PdfRect(page.getMediaBox());
        QPDFObjectHandle::Rectangle r;
        switch (box) {
        case 1: r = media; break;
        case 2: r = PdfRect(page.getCropBox()); break;
        case 3: r = PdfRect(page.getBleedBox()); break;
        case 4: r = PdfRect(page.getTrimBox()); break;
        case 5: r = PdfRect(page.getArtBox()); break;
        default: return 0;
        }
        switch (dimension) {
        case 0: return r.llx;
        // With a media box 0 0 595 842 and a crop box 10 20 585 800, the crop box's top is 842 -
        // 800 = 42 for origin 1 and 800 for origin 0.
        case 1: return doc->Origin == 1 ? media.ury - r.ury : r.ury;
        case 2: return r.urx - r.llx;
        case 3: return r.ury - r.lly;
        default: return 0;
        }
    } catch (const std::exception&) {
        return 0;
    }
}

int PdfLibrary::SetPageDimensions(double width, double height)
{
    PdfDocument* doc = Selected();
    if (!doc || width <= 0 || height <= 0 || !doc->EnsureEdit())
        return 0;
    const int index = doc->Page - 1;
    // Drawings still pending were placed by the old box, so they are laid onto the page before the
    // box changes.
    if (!doc->Normalize(index) || !doc->FlushOverlay(index))
        return 0;
    try {
        QPDFPageObjectHelper page(doc->PageObject(index));
        QPDFObjectHandle dict = page.getObjectHandle();
        QPDFObjectHandle::Rectangle media = PdfRect(page.getMediaBox());
        // How far the far edges move: from 595 x 842 to 612 x 792, dw is 17 and dh is -50.
        const double dw = width - (media.urx - media.llx);
        const double dh = height - (media.ury - media.lly);
        const bool top = doc->Origin == 1;
        // In that example, starting at 0 0, origin 1 keeps the top edge at 842 and gives 0 50 612
        // 842; origin 0 keeps the bottom edge and gives 0 0 612 792.
        QPDFObjectHandle::Rectangle fresh = top
            ? QPDFObjectHandle::Rectangle(media.llx, media.ury - height, media.llx + width, media.ury)
            : QPDFObjectHandle::Rectangle(media.llx, media.lly, media.llx + width, media.lly + height);
        for (const char* name : {"/CropBox", "/BleedBox", "/TrimBox", "/ArtBox"}) {
            QPDFObjectHandle box = page.getAttribute(name, false);
            // A box the page does not have is not created; it goes on following its fallback.
            if (!box.isRectangle())
                continue;
            QPDFObjectHandle::Rectangle r = PdfRect(box);
            // The margins at the moving edges stay the same: with origin 1 a crop box 10 20 585
            // 800 becomes 10 70 602 800, still 10 from the right edge and 20 from the bottom.
            r.urx += dw;
            if (top)
                r.lly -= dh;
            else
                r.ury += dh;
            r.llx = std::max(r.llx, fresh.llx);
            r.lly = std::max(r.lly, fresh.lly);
            r.urx = std::min(r.urx, fresh.urx);
            r.ury = std::min(r.ury, fresh.ury);
            // Shrinking can leave nothing of a box: one from x 400 to 585 on a page cut from 595
            // to 100 wide would end at 90. It then becomes the whole page.
            if (r.urx <= r.llx || r.ury <= r.lly)
                r = fresh;
            // The box is stored in the page's own dictionary, so a value inherited from the page
            // tree stays as it is for other pages.
            dict.replaceKey(name, QPDFObjectHandle::newFromRectangle(r));
        }
        dict.replaceKey("/MediaBox", QPDFObjectHandle::newFromRectangle(fresh));
        doc->Touched();
        return 1;
    } catch (const std::exception&) {
        return 0;
    }
}

// --- Text -------------------------------------------------------------------

namespace {

std::u16string FromPoppler(const poppler::ustring& u)
{
    // Both types hold 16-bit UTF-16 units; the length is passed along, so a zero within the text
    // does not end it.
    return std::u16string(reinterpret_cast<const char16_t*>(u.data()), u.size());
}

// Embedded subsets carry a tag of six capitals and "+" before the name.
std::string BaseFontName(const std::string& name)
{
    // "ABCDEF+Arial" gives "Arial". The size must be above 7 so that a name is left after the "+";
    // "ABCDEF+" alone is returned unchanged.
    if (name.size() > 7 && name[6] == '+') {
        bool tag = true;
        for (int i = 0; i < 6; ++i)
            tag = tag && name[i] >= 'A' && name[i] <= 'Z';
        if (tag)
            return name.substr(7);
    }
    return name;
}

// The text say "hi" comes out as "say ""hi""".
void AppendQuoted(std::string& out, const std::string& text)
{
    out += '"';
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

// The comma comes with the number, so 12 is appended as ",12.000" and callers add no separator
// before it.
void AppendNumber(std::string& out, double v)
{
    char buf[48];
    std::snprintf(buf, sizeof buf, ",%.3f", v);
    out += buf;
}

// One line per run of words of one font and size on one line of text.
std::u16string TextItems(const poppler::page& page, int origin)
{
    // Without the font option the text boxes carry no font name or size, and both are needed for
    // grouping and output.
    std::vector<poppler::text_box> words = page.text_list(poppler::page::text_list_include_font);
    double shown_height = 0;
    if (origin != 1) {
        poppler::rectf crop = page.page_rect(poppler::crop_box);
        poppler::page::orientation_enum o = page.orientation();
        bool turned = o == poppler::page::landscape || o == poppler::page::seascape;
        // page_rect does not take rotation into account: a 595 x 842 page shown turned by a
        // quarter is 595 high, so its width is used.
        shown_height = turned ? crop.width() : crop.height();
    }
    // poppler measures down from the top, which is origin 1 already; for origin 0 the value is
    // flipped, so 100 on a page 842 high becomes 742.
    auto y = [&](double v) { return origin == 1 ? v : shown_height - v; };

    std::string out;
    for (std::size_t i = 0; i < words.size();) {
        const poppler::text_box& first = words[i];
        const std::string font = first.get_font_name();
        const std::string base = BaseFontName(font);
        const double size = first.get_font_size();
        double left = first.bbox().left(), top = first.bbox().top();
        double right = first.bbox().right(), bottom = first.bbox().bottom();
        poppler::byte_array utf8 = first.text().to_utf8();
        std::string text(utf8.begin(), utf8.end());
        std::size_t j = i + 1;
        // A word joins the run only if the word before it is followed by a space and rotation,
        // size and font agree. Fonts are compared without their subset tags, so two subsets of one
        // face do not split a line.
        while (j < words.size() && words[j - 1].has_space_after() && words[j].rotation() == first.rotation() &&
               words[j].get_font_size() == size && BaseFontName(words[j].get_font_name()) == base) {
            const poppler::rectf b = words[j].bbox();
            // The item's box is the union of its words' boxes; y still grows downwards here, so
            // top takes the minimum and bottom the maximum.
            left = std::min(left, b.left());
            top = std::min(top, b.top());
            right = std::max(right, b.right());
            bottom = std::max(bottom, b.bottom());
            poppler::byte_array more = words[j].text().to_utf8();
            text += ' ';
            text.append(more.begin(), more.end());
            ++j;
        }
        i = j;

        // The name is written as the first word has it, subset tag included, although the grouping
        // ignored the tag.
        AppendQuoted(out, font);
        out += ",#0";
        AppendNumber(out, size);
        // For a box with left 72, top 100, right 200 and bottom 112 on a page 842 high, origin 0
        // gives 72,730, 200,730, 200,742 and 72,742.
        AppendNumber(out, left);
        AppendNumber(out, y(bottom));
        AppendNumber(out, right);
        AppendNumber(out, y(bottom));
        AppendNumber(out, right);
        AppendNumber(out, y(top));
        AppendNumber(out, left);
        AppendNumber(out, y(top));
        out += ',';
        AppendQuoted(out, text);
        out += '\n';
    }
    return WideFromUtf8(out);
}

} // namespace

std::u16string PdfLibrary::GetPageText(int options)
{
    PdfDocument* doc = Selected();
    if (!doc || !doc->EnsureView())
        return std::u16string();
    // The caller owns the page that create_page returns, hence the unique_ptr; its index counts
    // from 0.
    std::unique_ptr<poppler::page> page(doc->View->create_page(doc->Page - 1));
    if (!page)
        return std::u16string();
    if (options == 4)
        return TextItems(*page, doc->Origin);
    const auto layout = options == 7 ? poppler::page::physical_layout : poppler::page::non_raw_non_physical_layout;
    // An empty rectangle stands for the whole page.
    std::u16string text = FromPoppler(page->text(poppler::rectf(), layout));
    // poppler ends every page with a form feed of its own.
    if (!text.empty() && text.back() == u'\f')
        text.pop_back();
    return text;
}

} // namespace platform
