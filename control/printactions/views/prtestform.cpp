/*
 * Builds the printer test dialog and ties its controls to the Tester it holds. The constructor
 * places the controls and gives the tester two callbacks, one to show a message and one to have a
 * file chosen, so the tester itself opens no window for these. TestClicked turns the radio buttons
 * into a choice, hands it to the tester with the printer's name, and closes the dialog when the
 * tester answers true.
 */
#include "control/printactions/views/prtestform.h"

#include "platform/base/text.h"
#include "support/environ/msgbox.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>

TFormPrTest::TFormPrTest(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Test Printer"));
    setFixedSize(465, 162);
    auto* label = new QLabel(QStringLiteral("Printer"), this);
    label->setGeometry(16, 16, 60, 21);
    EditPrName = new QLineEdit(this);
    EditPrName->setGeometry(80, 14, 369, 23);
    EditPrName->setReadOnly(true);
    QPalette info = EditPrName->palette();
    info.setColor(QPalette::Base, info.color(QPalette::ToolTipBase));
    info.setColor(QPalette::Text, info.color(QPalette::ToolTipText));
    EditPrName->setPalette(info);
    RadioBtnSoft = new QRadioButton(QStringLiteral("Soft print"), this);
    RadioBtnSoft->setGeometry(80, 52, 200, 21);
    RadioBtnHard = new QRadioButton(QStringLiteral("Direct print"), this);
    RadioBtnHard->setGeometry(80, 80, 200, 21);
    BitBtn1 = new QPushButton(QStringLiteral("Test"), this);
    BitBtn1->setDefault(true);
    BitBtn1->setGeometry(290, 124, 75, 27);
    BitBtn2 = new QPushButton(QStringLiteral("Cancel"), this);
    BitBtn2->setGeometry(374, 124, 75, 27);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { TestClicked(); });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);

    // The tester's text is UTF-8, while the message box is given code page 1253, so Greek must be
    // converted here.
    Tester.Show = [](const std::string& text) { ShowMessage(platform::Utf8ToCp1253(text)); };
    Tester.ChooseFile = [this](std::string& file) {
        const QString chosen = QFileDialog::getOpenFileName(this, QStringLiteral("Open file for DirectPrint"),
                                                            QString(), QStringLiteral("All files (*)"));
        // An empty name means the file dialog was cancelled; file is then left as it was.
        if (chosen.isEmpty())
            return false;
        file = platform::Utf8ToCp1253(chosen.toStdString());
        return true;
    };
}

void TFormPrTest::TestClicked()
{
    using C = cPRINTERTEST::cCHOICE;
    // The constructor checks neither button, so None reaches the tester until one is picked.
    const C choice = RadioBtnSoft->isChecked() ? C::Soft : RadioBtnHard->isChecked() ? C::Direct : C::None;
    if (Tester.Test(EditPrName->text().toStdString(), choice))
        accept();
}
