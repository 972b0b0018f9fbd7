/*
 * Helper functions for the tool windows: day numbers to and from picker dates, combo filling, and
 * the two buttons beside a catalog edit. Edit text passes through code page 1253 on its way to the
 * file functions.
 */
#include "control/dbtools/shared/toolview.h"

#include "control/dbtools/transfer/transferdb.h"
#include "desktop/browsefolder.h"
#include "desktop/qtext.h"
#include "platform/base/text.h"
#include "platform/fs/fileops.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QLineEdit>
#include <QUrl>
#include <QSignalBlocker>

#include <cmath>

namespace {
const QDate kDayZero(1899, 12, 30);
}

QDate DateOfDay(platform::TDateTime day)
{
    return kDayZero.addDays(static_cast<qint64>(std::floor(day)));
}

platform::TDateTime DayOfDate(const QDate& date)
{
    return static_cast<platform::TDateTime>(kDayZero.daysTo(date));
}

void FillCombo(QComboBox* combo, const std::vector<std::string>& texts, int index)
{
    // Clearing and refilling would otherwise fire change signals and run the window's handlers on
    // a half-filled list.
    const QSignalBlocker quiet(combo);
    combo->clear();
    for (const std::string& text : texts)
        combo->addItem(desktop::QFrom1253(text));
    combo->setCurrentIndex(index);
}

void BrowseCatalog(QWidget* parent, QLineEdit* edit, const std::u16string& title)
{
    std::string start = desktop::QTo1253(edit->text());
    if (start.empty())
        start = cTRANSFERDB::DefaultCatalogFolder();
    std::u16string folder = platform::WideFrom1253(start);
    // On cancel the edit keeps its text, even when the default folder was used as the start.
    if (desktop::BrowseForFolder(parent, title, folder))
        edit->setText(desktop::QFromWide(folder));
}

void OpenCatalogFolder(QLineEdit* edit)
{
    const QString folder = edit->text().trimmed();
    if (folder.isEmpty())
        return;
    // The folder is created first so that the desktop has something to open.
    platform::ForceDirectories(desktop::QTo1253(folder));
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}
