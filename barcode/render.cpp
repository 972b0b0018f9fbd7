/*
 * Turns settings and a text into barcode symbols, which are then drawn on a device context or left
 * as image files. RenderBarcode serves both: resolution 0 asks for pictures in memory, a positive
 * one for files, a metafile for plain data and one bitmap per frame for binary data.
 * PrintBarcodeImages renders everything before it starts a job of its own, so a symbol that fails
 * sends nothing to the printer. MakeBarcodeFiles settles the printer and its resolution first,
 * because the bitmaps' pixel sizes depend on it. One failed symbol fails the whole call, and no
 * partial set is returned.
 */
#include "barcode/render.h"

#include "barcode/barlog.h"
#include "barcode/payload.h"
#include "barcode/printer.h"

#include "platform/base/text.h"
#include "platform/fs/file.h"
#include "platform/fs/fileops.h"
#include "platform/fs/folders.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/dc.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// round(v) of the layout: floor(v + 0.5).
int Round(double v)
{
    // Halves go up for negative values too: -2.5 becomes -2, where std::round would give -3.
    return static_cast<int>(std::floor(v + 0.5));
}

// The files of one rendering; removed unless the rendering succeeds.
class cFILELIST {
public:
    ~cFILELIST()
    {
        // Covers each early return of a rendering, so no caller has to clean up after a failure.
        if (!keep_) {
            for (const std::string& f : files_)
                platform::DeleteFile(f);
        }
    }
    void Add(const std::string& file) { files_.push_back(file); }
    void Keep() { keep_ = true; }

private:
    std::vector<std::string> files_;
    bool keep_ = false;
};

// The output folder of the settings; the fixed set-up leaves it empty, and
// files then go where an unset folder sends them.
std::string OutputFolder(const cMRV& s)
{
    std::string folder = s.out_dir.empty() ? platform::TempFolder() + "/Tesk Encoder" : s.out_dir;
    // Avoids a doubled slash when a file name is joined on; the size test keeps a bare "/" as it
    // is.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

bool MakeFolder(const std::string& folder, std::string& error)
{
    const platform::DWORD rc = platform::ForceDirectories(folder);
    if (rc != 0)
        error = "Could not create folder " + folder + ", error " + std::to_string(rc);
    return rc == 0;
}

// "<folder>/<n>.emf" for the first n whose file does not exist yet, made
// empty; empty with error when the folder takes no new file.
std::string MakeMetafileFileName(const std::string& folder, std::string& error)
{
    if (!MakeFolder(folder, error))
        return {};
    // CREATE_NEW tests and creates in one step, so two renderings at once cannot get the same
    // number. With 0.emf and 1.emf present the result is 2.emf. Any error other than an existing
    // file ends the search, which otherwise has no limit.
    for (unsigned n = 0;; ++n) {
        const std::string name = folder + "/" + std::to_string(n) + ".emf";
        platform::FileHandle file;
        const platform::DWORD rc = file.Open(name, platform::GENERIC_WRITE, 0, platform::CREATE_NEW);
        if (rc == 0)
            return name;
        if (rc != platform::ERROR_FILE_EXISTS && rc != platform::ERROR_ALREADY_EXISTS) {
            error = "Could not create " + name + ", error " + std::to_string(rc);
            return {};
        }
    }
}

// "<folder>/<prefix><number>.bmp", made or emptied.
std::string MakeBitmapFileName(const std::string& folder, const char* prefix, int number, std::string& error)
{
    if (!MakeFolder(folder, error))
        return {};
    const std::string name = folder + "/" + (prefix ? prefix : "") + std::to_string(number) + ".bmp";
    platform::FileHandle file;
    // Unlike the metafiles, bitmaps are overwritten: a later call with the same folder and prefix
    // replaces the earlier images from number 1 on.
    const platform::DWORD rc = file.Open(name, platform::GENERIC_WRITE, 0, platform::CREATE_ALWAYS);
    if (rc != 0) {
        error = "Could not create " + name + ", error " + std::to_string(rc);
        return {};
    }
    return name;
}

platform::LOGFONT CaptionFont(const cMRV& s, int resolution)
{
    const cTEXTFONT spec = FontFromSetting(s.comment_font);
    platform::LOGFONT font;
    // A negative height asks for the character height without the internal leading. Size 8 at 600
    // dpi is 66.7, so -67; the minimum of 1 avoids 0, which would mean a default height.
    font.lfHeight = -std::max(1, Round(spec.Size * resolution / 72.0));
    font.lfWeight = spec.Bold ? platform::FW_BOLD : platform::FW_NORMAL;
    if (!platform::SetFaceName(font, spec.Face))
        platform::SetFaceName(font, "Arial");
    return font;
}

// The bitmap of one frame at resolution: the symbol with whole pixels per
// module, the caption lines under it at its left edge.
bool WriteFrameBitmap(const cMRV& s, const cPICTURE& picture, double module_mm, int resolution,
                      const std::vector<std::string>& caption, const std::string& file, std::string& error)
{
    // Bars stay even only if each module is a whole number of pixels, so the picture is scaled to
    // fit that. A 0.3 mm module at 300 dpi is 3.54 pixels and becomes 4; a 30 mm picture is then
    // 400 pixels wide instead of 354. module_mm must be above 0.
    const int module_px = std::max(1, Round(module_mm / 25.4 * resolution));
    const double px_per_mm = module_px / module_mm;
    const int symbol_w = std::max(1, Round(picture.Width * px_per_mm));
    const int symbol_h = std::max(1, Round(picture.Height * px_per_mm));

    const platform::LOGFONT font = CaptionFont(s, resolution);
    // Text can be measured only on a canvas, and the real bitmap's size depends on the
    // measurements, so a one-pixel bitmap stands in first.
    platform::TBitmap measure(1, 1);
    measure.Canvas().SelectFont(font);
    int width = symbol_w, height = symbol_h;
    std::vector<int> line_heights;
    for (const std::string& line : caption) {
        const platform::TSize extent = measure.Canvas().GetTextExtent(line);
        // The widest line may be wider than the symbol; the heights are summed and kept for
        // placing the lines later.
        width = std::max(width, extent.cx);
        height += extent.cy;
        line_heights.push_back(extent.cy);
    }

    platform::TBitmap bitmap(width, height);
    if (bitmap.Empty()) {
        error = "Could not make a bitmap of " + std::to_string(width) + " x " + std::to_string(height);
        return false;
    }
    platform::TDeviceContext& canvas = bitmap.Canvas();
    PaintPicture(canvas.Handle(), picture, 0, 0, symbol_w, symbol_h);
    canvas.SelectFont(font);
    canvas.SetBkMode(platform::TRANSPARENT);
    canvas.SetTextColor(platform::clBlack);
    // The lines advance by the heights measured before, so the last one ends exactly at the bottom
    // of the bitmap.
    int y = symbol_h;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        canvas.TextOut(0, y, caption[i]);
        y += line_heights[i];
    }
    // Converted after all drawing, so that the symbol and its caption are both reduced.
    if (s.monochrome)
        bitmap.MakeMonochrome();
    if (!bitmap.SaveToBmp(file)) {
        error = "Could not write " + file + ", error " + std::to_string(platform::GetLastError());
        return false;
    }
    return true;
}

std::string FrameLine(int k, int n)
{
    return "Frame " + std::to_string(k) + "/" + std::to_string(n);
}

// A positive result goes into the message as a number, a negative one takes its wording from the
// control, and 0 means the data was accepted. The operator has already been told when this returns
// false.
bool SetData(cBARCODE& control, const std::string& data)
{
    const int code = control.SetMessageChecked(data);
    if (code > 0) {
        BarMessage("Incorrect character " + std::to_string(code));
        return false;
    }
    if (code < 0) {
        BarMessage(control.Error());
        return false;
    }
    return true;
}

} // namespace

// Builds everything in local variables and hands it over at the end, so a false result leaves out
// empty and no new files behind. multi_frame and prefix matter only for binary data.
bool RenderBarcode(const cMRV& s, std::vector<cRENDERED>& out, const std::string& text, bool multi_frame,
                   const char* prefix, int resolution)
{
    out.clear();
    // Only the added texts are trimmed; blanks in the caller's text are data and stay.
    const std::string data = platform::Trim(s.prepend) + text + platform::Trim(s.append);

    std::string payload;
    bool scrambled = false;
    int frames = 0;
    if (s.binary_encode) {
        // FrameCount answers 0 for such a size, and without this test the call would succeed with
        // no symbol at all.
        if (s.frame_size < 1) {
            BarMessage("Data frame size " + std::to_string(s.frame_size) + " cannot split a payload");
            return false;
        }
        scrambled = PackPayload(data, payload, s.scramble, s.scramble_key);
        if (payload.empty())
            return false;
        frames = FrameCount(payload.size(), s.frame_size);
        // At a frame size of 580 a payload may have 580 bytes for one symbol, or 15 * 580 = 8700
        // for several. The limit applies after compression, so a longer text may still fit.
        const int allowed = multi_frame ? kMaxFrames : 1;
        if (frames > allowed) {
            BarMessage("Payload too big: " + std::to_string(payload.size()) + " bytes do not fit " +
                       std::to_string(allowed) + (allowed == 1 ? " symbol" : " symbols") + " of " +
                       std::to_string(s.frame_size) + " bytes");
            return false;
        }
    } else if (data.empty()) {
        return false;
    }

    // One control serves all frames; each pass only gives it new data.
    cBARCODE control(s);
    if (!control.Valid()) {
        BarMessage(control.Error());
        return false;
    }
    // Declared before the first file is made, so that every return from here on removes what was
    // created.
    cFILELIST files;
    std::vector<cRENDERED> made;
    std::string error;

    if (!s.binary_encode) {
        if (!SetData(control, data))
            return false;
        cRENDERED symbol;
        if (resolution > 0) {
            symbol.File = MakeMetafileFileName(OutputFolder(s), error);
            if (symbol.File.empty()) {
                BarMessage(error);
                return false;
            }
            // Listed before it is written, so a half-written metafile is deleted as well.
            files.Add(symbol.File);
            if (!control.WriteMetafile(symbol.File)) {
                BarMessage(control.Error());
                return false;
            }
        } else {
            std::vector<std::string> comment;
            if (s.show_comment && !s.comment.empty())
                comment.push_back(s.comment);
            if (!control.MakePicture(comment, symbol.Picture)) {
                BarMessage(control.Error());
                return false;
            }
        }
        made.push_back(std::move(symbol));
    } else {
        for (int k = 1; k <= frames; ++k) {
            // A symbology that holds bytes takes the frame as it is; the
            // others get its digit-group text.
            const std::string frame = MakeFrame(payload, k, frames, s.frame_size, scrambled);
            // A full frame of 580 bytes is 582 with its header and 8 + 16 * 194 = 3112 characters
            // as digit groups, so a frame size that suits a byte symbology may be too much for
            // another.
            if (!SetData(control, control.TakesBytes() ? frame : EncodeDigitGroups(frame)))
                return false;
            const std::vector<std::string> caption = {kFrameCaption, FrameLine(k, frames)};
            cRENDERED symbol;
            if (resolution > 0) {
                // Image files carry the caption drawn under the symbol.
                if (!control.MakePicture({}, symbol.Picture)) {
                    BarMessage(control.Error());
                    return false;
                }
                // One symbol is added per pass, so the number equals k: prefix "a" gives a1.bmp,
                // a2.bmp and so on.
                symbol.File = MakeBitmapFileName(OutputFolder(s), prefix, static_cast<int>(made.size()) + 1, error);
                if (symbol.File.empty()) {
                    BarMessage(error);
                    return false;
                }
                files.Add(symbol.File);
                // The caption goes into the image file whatever show_comment says; only pictures
                // kept in memory follow that setting.
                if (!WriteFrameBitmap(s, symbol.Picture, control.ModuleMm(), resolution, caption, symbol.File, error)) {
                    BarMessage(error);
                    return false;
                }
            } else if (!control.MakePicture(s.show_comment ? caption : std::vector<std::string>{}, symbol.Picture)) {
                BarMessage(control.Error());
                return false;
            }
            made.push_back(std::move(symbol));
        }
    }
    // Placed after the last step that can fail: an error at frame 3 still removes the bitmaps of
    // frames 1 and 2.
    files.Keep();
    out = std::move(made);
    return true;
}

namespace {

// Lays the pictures out on dc from the settings' position.
void DrawSymbols(const cMRV& s, orvik_dc* dc, const std::vector<cRENDERED>& symbols)
{
    // The two resolutions are read separately because a printer may have different ones across and
    // down the page.
    const int dpi_x = orvik_dc_get_device_caps(dc, 88);
    const int dpi_y = orvik_dc_get_device_caps(dc, 90);
    const int clip_right = orvik_dc_get_device_caps(dc, 8);
    // 5 mm in dots, cut to a whole number: 118 at 600 dpi.
    const int gap = static_cast<int>(dpi_x * 5 / 25.4);
    // Positions are in tenths of a millimetre, 254 to the inch: x = 100 at 600 dpi is 236 dots.
    const int start_left = Round(s.x * dpi_x / 254.0);
    const int start_top = Round(s.y * dpi_y / 254.0);
    int offset_x = 0, offset_y = 0, row_height = 0;
    for (const cRENDERED& symbol : symbols) {
        const cPICTURE& p = symbol.Picture;
        int width, height;
        if (s.width <= 0) {
            // Natural size: the picture's millimetres become hundredths, 2540 to the inch, so 30
            // mm at 600 dpi is 709 dots.
            width = Round(p.Width * 100 * dpi_x / 2540.0);
            height = Round(p.Height * 100 * dpi_y / 2540.0);
        } else {
            // The set width applies to each symbol, and the height follows the picture's
            // proportions. Width 256 at 600 dpi is 605 dots, and a 30 by 15 mm picture gets a
            // height of 303. The picture's width must not be 0.
            width = Round(s.width * dpi_x / 254.0);
            height = Round(width * p.Height / p.Width);
        }
        // A symbol that would end past the printable area starts a new row
        // under the tallest symbol of the row before (the first of a row
        // stays where it is, however wide).
        if (offset_x > 0 && start_left + offset_x + width > clip_right) {
            offset_x = 0;
            offset_y += row_height + gap;
            // Reset so that the new row's height comes from its own symbols alone.
            row_height = 0;
        }
        row_height = std::max(row_height, height);
        const int left = start_left + offset_x, top = start_top + offset_y;
        // Compared exactly, which works because "90" and "90.0" both parse to precisely 90; any
        // other angle is drawn upright.
        if (s.rotation == 90.0) {
            // Turned counter-clockwise about its top-left corner's place:
            // the turned symbol's top-left corner lands on (left, top).
            orvik_dc_push_transform(dc, left, top + width, 90);
            // Drawn at 0, 0 because the pushed transform already holds the position. With top 50
            // and width 400 the origin lies at 450 and the symbol runs up to 50. The transform
            // must be popped before the next symbol, which would otherwise be placed relative to
            // this one.
            PaintPicture(dc, p, 0, 0, width, height);
            orvik_dc_pop_transform(dc);
        } else {
            PaintPicture(dc, p, left, top, width, height);
        }
        offset_x += width + gap;
    }
}

} // namespace

int PrintBarcodeImages(const cMRV& s, orvik_dc* dc, const std::string& text, bool multi_frame)
{
    std::vector<cRENDERED> symbols;
    // Resolution 0 keeps the pictures in memory, so no prefix is needed.
    if (!RenderBarcode(s, symbols, text, multi_frame, nullptr, 0))
        return 0;
    std::unique_ptr<cOWNJOB> job;
    std::string reason;
    if (!dc) {
        job = StartOwnJob(reason);
        if (!job) {
            BarMessage("Could not print the barcode on a job of its own: " + reason);
            return 0;
        }
        // This context belongs to the job, which therefore has to outlive the drawing.
        dc = job->Dc();
    }
    DrawSymbols(s, dc, symbols);
    // Only a job started here is ended here; on a context passed in, the page and document remain
    // the caller's to finish.
    if (job && !job->End(reason)) {
        BarMessage("Could not print the barcode: " + reason);
        return 0;
    }
    return 1;
}

int MakeBarcodeFilesAt(const cMRV& s, int resolution, const char* prefix, const std::string& text)
{
    std::vector<cRENDERED> symbols;
    // The resolution is tested first because 0 would make RenderBarcode return pictures without
    // files, and the count would then name files that do not exist.
    if (resolution <= 0 || !RenderBarcode(s, symbols, text, true, prefix, resolution))
        return 0;
    // 1 for plain data, otherwise the number of frames.
    return static_cast<int>(symbols.size());
}

int MakeBarcodeFiles(const cMRV& s, const char* printer, const char* prefix, const std::string& text)
{
    std::string reason;
    // The choice outlasts this call: later calls without a printer name, and print jobs without a
    // device context, use the same printer. A null name keeps the current one.
    if (printer && !SelectPrinter(printer, reason)) {
        BarMessage("Failed to set printer: " + reason);
        return 0;
    }
    const int resolution = CurrentPrinterResolution(reason);
    if (resolution <= 0) {
        BarMessage("Could not get the printer's resolution: " + reason);
        return 0;
    }
    return MakeBarcodeFilesAt(s, resolution, prefix, text);
}
