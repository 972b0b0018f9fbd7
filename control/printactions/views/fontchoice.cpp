/*
 * Lets the operator pick a font for a text field. The text is read over the last used font, shown
 * in Qt's font dialog and written back as text, with names converted between UTF-8 and code page
 * 1253.
 */
#include "control/printactions/views/fontchoice.h"

#include "control/printactions/page/valuerows.h"
#include "platform/base/text.h"

#include <QFont>
#include <QFontDialog>

namespace {

QFont ToQFont(const platform::TFont& f)
{
    QFont q(QString::fromStdString(platform::Cp1253ToUtf8(f.Name)));
    // Qt accepts only point sizes above 0, so other values become 8.
    q.setPointSize(f.Size > 0 ? f.Size : 8);
    q.setBold(f.Style & platform::fsBold);
    q.setItalic(f.Style & platform::fsItalic);
    q.setUnderline(f.Style & platform::fsUnderline);
    q.setStrikeOut(f.Style & platform::fsStrikeOut);
    return q;
}

void FromQFont(const QFont& q, platform::TFont& f)
{
    f.Name = platform::Utf8ToCp1253(q.family().toStdString());
    // Qt gives -1 for a font sized in pixels; the earlier size is then kept.
    f.Size = q.pointSize() > 0 ? q.pointSize() : f.Size;
    f.Style = (q.bold() ? platform::fsBold : 0u) | (q.italic() ? platform::fsItalic : 0u) |
              (q.underline() ? platform::fsUnderline : 0u) | (q.strikeOut() ? platform::fsStrikeOut : 0u);
}

} // namespace

bool ChooseFontText(QWidget* owner, std::string& text, platform::TFont& last)
{
    // Working on a copy leaves last unchanged when the dialog is cancelled.
    platform::TFont font = last;
    FontFromRow(platform::Utf8ToCp1253(text), font);
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, ToQFont(font), owner);
    if (!ok)
        return false;
    FromQFont(chosen, font);
    last = font;
    text = platform::Cp1253ToUtf8(FontRow(font));
    return true;
}
