/*
 * Builds two dialogs in code and turns what was typed or ticked into plain values. Both
 * constructors parent their widgets to the dialog or to a child of it, so Qt deletes them with it,
 * and both finish with the same button row, which closes the dialog through accept or reject. OK
 * neither validates nor stores anything: the getters read the widgets at the moment of the call,
 * so the dialog object must still exist when its values are fetched. Text is converted between Qt
 * strings and 1253 at the title and the source path.
 */
#include "control/designer/views/copyform.h"

#include "desktop/qtext.h"
#include "platform/base/text.h"
#include "support/text/strutil.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The box belongs to the dialog from its construction on; the caller still has to place it in a
// layout.
QDialogButtonBox* OkCancel(QDialog* dialog)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

} // namespace

TCopyForm::TCopyForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Copy parameters"));
    auto* layout = new QGridLayout(this);
    LabelTitle = new QLabel(this);
    QFont bold = LabelTitle->font();
    bold.setBold(true);
    LabelTitle->setFont(bold);
    layout->addWidget(LabelTitle, 0, 0, 1, 3);
    layout->addWidget(new QLabel(QStringLiteral("Repeat"), this), 1, 0);
    EditRepeat = new QLineEdit(QStringLiteral("1"), this);
    layout->addWidget(EditRepeat, 1, 1);
    layout->addWidget(new QLabel(QStringLiteral("times"), this), 1, 2);
    layout->addWidget(new QLabel(QStringLiteral("Vertical distance"), this), 2, 0);
    EditDistance = new QLineEdit(QStringLiteral("42"), this);
    layout->addWidget(EditDistance, 2, 1);
    layout->addWidget(new QLabel(QStringLiteral("10ths of milimeter"), this), 2, 2);
    CheckAdvance = new QCheckBox(QStringLiteral("Advance source"), this);
    layout->addWidget(CheckAdvance, 3, 0, 1, 3);
    layout->addWidget(OkCancel(this), 4, 0, 1, 3);
}

void TCopyForm::SetTitle(const std::string& text)
{
    LabelTitle->setText(desktop::QFrom1253(text));
}

int TCopyForm::Repeat() const
{
    // The default of 0 covers an empty or non-numeric field. No range is checked here, so callers
    // must cope with a 0.
    return StrToIntDef(EditRepeat->text().toStdString(), 0);
}

int TCopyForm::Distance() const
{
    return StrToIntDef(EditDistance->text().toStdString(), 0);
}

bool TCopyForm::AdvanceSource() const
{
    return CheckAdvance->isChecked();
}

TFormCpySrcXML::TFormCpySrcXML(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Partial copy from another XML"));
    auto* layout = new QVBoxLayout(this);
    auto* source = new QHBoxLayout;
    source->addWidget(new QLabel(QStringLiteral("Source:"), this));
    EditSource = new QLineEdit(this);
    source->addWidget(EditSource, 1);
    auto* browse = new QPushButton(QStringLiteral("..."), this);
    // Push buttons in a QDialog are auto-default, so without this Enter in the path field could
    // open the file chooser instead of pressing OK.
    browse->setAutoDefault(false);
    connect(browse, &QPushButton::clicked, this, [this] {
        // The chooser starts in the folder of the path already in the field; cancelling it leaves
        // that path untouched.
        QFileDialog dialog(this, QStringLiteral("Source XML to copy from"), QFileInfo(EditSource->text()).path(),
                           QStringLiteral("XML files(*.xml)"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setDefaultSuffix(QStringLiteral("xml"));
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            EditSource->setText(dialog.selectedFiles().front());
    });
    source->addWidget(browse);
    layout->addLayout(source);
    auto* group = new QGroupBox(QStringLiteral("Group items to copy and replace"), this);
    auto* boxes = new QGridLayout(group);
    const char* const captions[] = {"Source", "Text",          "Bitmap",         "Rectangle",
                                    "Line (any)", "Vertical line", "Horizontal line"};
    // Fills two columns row by row: index 3 lands in row 1, column 1, and index 6 stands alone in
    // row 3. The index is also the position in the result of Kinds, so captions may not be
    // reordered on their own.
    for (std::size_t i = 0; i < KindBoxes.size(); ++i) {
        KindBoxes[i] = new QCheckBox(QString::fromLatin1(captions[i]), group);
        boxes->addWidget(KindBoxes[i], static_cast<int>(i) / 2, static_cast<int>(i) % 2);
    }
    layout->addWidget(group);
    layout->addWidget(OkCancel(this));
}

std::string TFormCpySrcXML::SourcePath() const
{
    return platform::Trim(desktop::QTo1253(EditSource->text()));
}

std::array<bool, 7> TFormCpySrcXML::Kinds() const
{
    std::array<bool, 7> kinds{};
    for (std::size_t i = 0; i < kinds.size(); ++i)
        kinds[i] = KindBoxes[i]->isChecked();
    return kinds;
}
