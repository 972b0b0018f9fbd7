/*
 * Lists the scan folders with their counts and lets the operator open or delete one. GetMapInfo()
 * walks a tree recursively, ScanFolderMap() runs it for each configured folder, and the form turns
 * the lines into rows. The rows are then the form's only store: opening and deleting read path and
 * counts back from the cells, so they act on the state of the last refresh. DeleteRefusal() judges
 * those counts before the file system is asked to remove anything.
 */
#include "control/tools/scaninfo.h"

#include "desktop/qtext.h"
#include "platform/base/text.h"
#include "platform/fs/filefind.h"
#include "platform/fs/fileops.h"
#include "platform/proc/shellexec.h"
#include "support/environ/environ.h"
#include "support/environ/msgbox.h"
#include "support/text/datefolder.h"
#include "support/text/pathnames.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <charconv>

namespace {

// The whole trimmed text must be a number: " 12 " gives 12, while "12a", an empty text or an
// overflow gives 0.
int CountOf(const std::string& text)
{
    int value = 0;
    const std::string t = platform::Trim(text);
    const auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    return ec == std::errc() && ptr == t.data() + t.size() ? value : 0;
}

} // namespace

// Subfolders are walked before the folder's own line is added, which puts children first. Take a
// parse folder with one file, "20240105" holding two files, and "misc": the list gets "20240105"
// with 0 folders and 2 files, then the parse folder with 1 and 1. "misc" is neither counted nor
// walked, because top_level is true for the first call only.
void GetMapInfo(const std::string& folder, std::vector<sMAPINFO>& list, bool top_level,
                const std::function<void(const std::string&)>& log)
{
    std::vector<platform::FileInfo> entries;
    const std::string pattern = folder + "/*.*";
    const platform::DWORD error = platform::FindFiles(pattern, entries);
    if (error == platform::ERROR_PATH_NOT_FOUND)
        return;
    // "File not found" means an existing folder with no entries; it goes on and gets a line with
    // two zeros.
    if (error != 0 && error != platform::ERROR_FILE_NOT_FOUND) {
        if (log)
            log("GetMapInfo: FindFirstFile(" + pattern + ") error " + std::to_string(error));
        return;
    }
    sMAPINFO info;
    info.Folder = folder;
    for (const platform::FileInfo& entry : entries) {
        if (!entry.IsFolder()) {
            ++info.Files;
            continue;
        }
        if (top_level && !IsDateFolderName(entry.Name))
            continue;
        // Counted before the walk, so a subfolder that cannot be listed still shows in its
        // parent's number though it has no line.
        ++info.Dirs;
        // A link to a folder is counted, never walked: it may lead back up.
        if (!entry.SymbolicLink)
            GetMapInfo(folder + "/" + entry.Name, list, false, log);
    }
    list.push_back(info);
}

std::vector<sMAPINFO> ScanFolderMap(const cENVIRON& env)
{
    std::vector<sMAPINFO> all;
    const auto settings = env.Settings();
    for (const cIFKEYMAP& map : settings->Maps) {
        if (map.ScanFolder.empty())
            continue;
        std::vector<sMAPINFO> list;
        GetMapInfo(platform::WideTo1253(map.ScanFolder), list, true,
                   [&env](const std::string& line) { const_cast<cENVIRON&>(env).LogMessage(line); });
        all.insert(all.end(), list.begin(), list.end());
    }
    return all;
}

// The counts come first, so today's folder with files in it gets the "Must be empty" text.
std::string DeleteRefusal(const std::string& dirs, const std::string& files, const std::string& folder,
                          const std::string& today)
{
    if (CountOf(dirs) != 0 || CountOf(files) != 0)
        return "Must be empty to delete!";
    // Only the last part of the path is compared, so a folder named after today is refused at any
    // depth.
    if (ExtractFileName(folder) == today)
        return "Can not delete current date folder!";
    return {};
}

TScanInfoForm::TScanInfoForm(cENVIRON& env, QWidget* parent) : QWidget(parent, Qt::Window), env_(env)
{
    setWindowTitle(QStringLiteral("Scan folder info"));
    auto* pages = new QTabWidget(this);
    ListView1 = new QTreeWidget;
    ListView1->setRootIsDecorated(false);
    ListView1->setHeaderLabels({QStringLiteral("Folder"), QStringLiteral("Directories"), QStringLiteral("Files")});
    ListView1->setColumnWidth(0, 300);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->header()->setSectionsClickable(false);
    // The end of a long path tells the folders apart.
    ListView1->setTextElideMode(Qt::ElideLeft);
    ListView1->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* remove = new QAction(QStringLiteral("Delete"), ListView1);
    ListView1->addAction(remove);
    pages->addTab(ListView1, QStringLiteral("Folders map"));

    BitBtnRe = new QToolButton(this);
    BitBtnRe->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    BitBtnRe->setToolTip(QStringLiteral("Refresh"));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(BitBtnRe);
    bottom->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages, 1);
    layout->addLayout(bottom);
    resize(560, 400);

    connect(BitBtnRe, &QToolButton::clicked, this, [this] { BitBtnReClick(); });
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this, [this] { ListView1DblClick(); });
    connect(remove, &QAction::triggered, this, [this] { Delete1Click(); });
}

// Each show event rebuilds the list, so a window that was hidden does not come back with old
// counts.
void TScanInfoForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    BitBtnReClick();
}

void TScanInfoForm::BitBtnReClick()
{
    ListView1->clear();
    for (const sMAPINFO& info : ScanFolderMap(env_))
        new QTreeWidgetItem(ListView1, {desktop::QFrom1253(info.Folder), QString::number(info.Dirs),
                                        QString::number(info.Files)});
}

void TScanInfoForm::ListView1DblClick()
{
    // The cell holds the full path; the shortening on the left is only in the drawing.
    if (QTreeWidgetItem* item = ListView1->currentItem())
        platform::ShellExecute(desktop::QTo1253(item->text(0)), "", "");
}

// Only the deleted folder's row is taken out. The parent's row keeps its old count, so a parent
// emptied this way is still refused until the next refresh.
void TScanInfoForm::Delete1Click()
{
    QTreeWidgetItem* item = ListView1->currentItem();
    if (!item)
        return;
    const std::string folder = desktop::QTo1253(item->text(0));
    const std::string refusal =
        DeleteRefusal(desktop::QTo1253(item->text(1)), desktop::QTo1253(item->text(2)), folder, TodayFolderName());
    if (!refusal.empty()) {
        ShowMsgBox(refusal, platform::MB_ICONWARNING | platform::MB_TOPMOST);
        return;
    }
    // The system refuses a folder that is not empty (anything that came
    // since the list was made stays).
    if (platform::RemoveDirectory(folder) == 0)
        delete item;
}
