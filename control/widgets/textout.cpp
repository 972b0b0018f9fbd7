/*
 * Shows a long text in a read-only memo and writes it to a file on request. Other code fills Memo1
 * directly; the "Save as" action asks for a name and hands it to SaveTo, which takes its bytes
 * from MemoFileText. SaveTo can also be called without the dialog, and then replaces an existing
 * file without asking.
 */
#include "control/widgets/textout.h"

#include "desktop/qtext.h"
#include "platform/base/stringlist.h"
#include "platform/fs/file.h"
#include "support/environ/msgbox.h"

#include <QFileDialog>
#include <QFontDatabase>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>

// Passing through a string list makes the line ends uniform: "a\nb" comes out as "a\r\nb\r\n",
// with the last line ended as well.
std::string MemoFileText(const QString& text)
{
    platform::TStringList lines;
    lines.SetText(desktop::QTo1253(text));
    return lines.Text();
}

QPlainTextEdit* NewTextMemo(QWidget* parent)
{
    auto* memo = new QPlainTextEdit(parent);
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont font(QStringLiteral("Courier New"));
    // Where "Courier New" is not installed, the hint makes Qt look for another typewriter face, so
    // that columns still line up.
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    memo->setFont(font);
    return memo;
}

TTextOutForm::TTextOutForm(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Text info"));
    // This call replaces the whole set of flags, so a button not listed, such as minimise, is not
    // asked for. Qt::Window keeps the form a window of its own even when it has a parent.
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
    Memo1 = NewTextMemo(this);
    setCentralWidget(Memo1);
    StatusBar1 = new QStatusBar(this);
    StatusPanel = new QLabel(StatusBar1);
    StatusBar1->addWidget(StatusPanel, 1);
    setStatusBar(StatusBar1);

    QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
    SaveAsAction = file->addAction(QStringLiteral("Save as"), this, [this] { Saveas1Click(); });
    file->addSeparator();
    CloseAction = file->addAction(QStringLiteral("Close"), this, [this] { Close1Click(); });
    resize(640, 420);
}

void TTextOutForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Set again at each show event, so a caller's own status text must be set after the window is
    // shown or it is overwritten.
    StatusPanel->setText(QStringLiteral("Copy & Paste operations in order to copy data to other applications"));
}

void TTextOutForm::Saveas1Click()
{
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.setNameFilters({QStringLiteral("Text files (*.txt)"), QStringLiteral("All files (*)")});
    // Asking before a file is replaced is the dialog's (it is not switched off).
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    SaveTo(desktop::QTo1253(dialog.selectedFiles().front()));
}

bool TTextOutForm::SaveTo(const std::string& path)
{
    using namespace platform;
    // The bytes are made before the file is opened, because CREATE_ALWAYS empties an existing file
    // at once.
    const std::string bytes = MemoFileText(Memo1->toPlainText());
    FileHandle file;
    DWORD error = file.Open(path, GENERIC_WRITE, 0, CREATE_ALWAYS);
    // With an empty memo the write is skipped and the newly created file simply stays at zero
    // length.
    if (error == ERROR_SUCCESS && !bytes.empty())
        error = file.Write(bytes.data(), bytes.size());
    if (error != ERROR_SUCCESS) {
        ShowMessage("Cannot create file \"" + path + "\". " + ErrorText(error));
        return false;
    }
    return true;
}
