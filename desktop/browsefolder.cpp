/*
 * Runs Qt's directory dialog modally and hands the cleaned path back through the in-out folder
 * argument, which is written only on success.
 */
#include "desktop/browsefolder.h"

#include "desktop/qtext.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace desktop {

namespace {

// The longest path the callers' settings take (the shell's MAX_PATH buffer,
// its ending NUL included).
constexpr qsizetype kMaxPath = 260;

} // namespace

bool BrowseForFolder(QWidget* owner, const std::u16string& title, std::u16string& folder)
{
    QFileDialog dialog(owner, QFromWide(title));
    // Closing this dialog while no other window is visible must not quit the application.
    dialog.setAttribute(Qt::WA_QuitOnClose, false);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    const QString start = QFromWide(folder);
    // A start path that is missing or no directory is skipped, and the dialog keeps its own
    // default.
    if (!start.isEmpty() && QFileInfo(start).isDir())
        dialog.setDirectory(start);

    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return false;
    const QString path = QDir::cleanPath(chosen.first());
    if (path.size() >= kMaxPath)
        return false;
    folder = QToWide(path);
    return true;
}

} // namespace desktop
