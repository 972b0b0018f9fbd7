/*
 * Shows a cRAWTEXTSETUP in a modal dialog and reads it back. Run copies the setup into the
 * controls through ShowSetup and then blocks in exec; a click on a radio button reads all controls
 * back and lets Layout swap the parameter group shown. OK reads the controls once more and has the
 * setup build its result. The setup is thus the shared state, and it must be filled before Run is
 * called.
 */
#include "control/printactions/views/rawtextform.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

using C = cRAWTEXTSETUP::cCHOICE;

QLineEdit* Field(QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setFixedWidth(80);
    return edit;
}

} // namespace

TRawTextForm::TRawTextForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Raw text setup"));
    setFixedSize(432, 201);

    GroupBoxMa = new QGroupBox(QStringLiteral("Print"), this);
    GroupBoxMa->setGeometry(8, 8, 140, 150);
    auto* choices = new QVBoxLayout(GroupBoxMa);
    RadioButton1 = new QRadioButton(QStringLiteral("Formatted"), GroupBoxMa);
    RadioButton2 = new QRadioButton(QStringLiteral("Clear text"), GroupBoxMa);
    RadioButton3 = new QRadioButton(QStringLiteral("Raw data"), GroupBoxMa);
    RadioButton4 = new QRadioButton(QStringLiteral("PCL raw"), GroupBoxMa);
    for (QRadioButton* b : {RadioButton1, RadioButton2, RadioButton3, RadioButton4}) {
        choices->addWidget(b);
        // ReadSetup has to come first, because Layout decides from Setup.Choice and not from the
        // buttons. The signal is clicked, which setChecked doesn't emit, so ShowSetup can set the
        // buttons without the setup being read back half filled.
        connect(b, &QRadioButton::clicked, this, [this] {
            ReadSetup();
            Layout();
        });
    }

    GroupBox1 = new QGroupBox(QStringLiteral("Clear text parameters"), this);
    GroupBox1->setGeometry(156, 8, 268, 110);
    auto* clear = new QFormLayout(GroupBox1);
    LMedit = Field(GroupBox1);
    TMedit = Field(GroupBox1);
    LDedit = Field(GroupBox1);
    clear->addRow(QStringLiteral("Left margin (1/10 mm)"), LMedit);
    clear->addRow(QStringLiteral("Top margin (1/10 mm)"), TMedit);
    clear->addRow(QStringLiteral("Line distance (1/10 mm)"), LDedit);

    GroupBox2 = new QGroupBox(QStringLiteral("PCL setup"), this);
    // Both parameter groups start at the same corner and would cover each other if shown together.
    GroupBox2->setGeometry(156, 8, 268, 150);
    auto* pcl = new QFormLayout(GroupBox2);
    ComboBoxPcl = new QComboBox(GroupBox2);
    // The combo box index is stored as Setup.PclSource, so the items must keep the order of
    // PclSources.
    for (const auto& source : Setup.PclSources)
        ComboBoxPcl->addItem(QString::fromStdString(source));
    ComboBoxPcl->setCurrentIndex(0);
    ComboBoxPcl->setMinimumWidth(120);
    EditNxt = Field(GroupBox2);
    PCL_LmarginEdit = Field(GroupBox2);
    PCL_TmarginEdit = Field(GroupBox2);
    pcl->addRow(QStringLiteral("Source"), ComboBoxPcl);
    pcl->addRow(QStringLiteral("Next Id"), EditNxt);
    pcl->addRow(QStringLiteral("Left margin (1/10 mm)"), PCL_LmarginEdit);
    pcl->addRow(QStringLiteral("Top margin (1/10 mm)"), PCL_TmarginEdit);

    // The view tests find OK and Cancel by their order of creation, so OK has to stay the first
    // push button made.
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    ok->setDefault(true);
    ok->setGeometry(262, 166, 75, 27);
    cancel->setGeometry(345, 166, 75, 27);
    connect(ok, &QPushButton::clicked, this, [this] {
        // Text typed since the last radio click is only in the controls, so it is read before
        // Accept builds the result from it.
        ReadSetup();
        Setup.Accept();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    GroupBox1->hide();
    GroupBox2->hide();
}

void TRawTextForm::ShowSetup()
{
    RadioButton1->setChecked(Setup.Choice == C::Formatted);
    RadioButton2->setChecked(Setup.Choice == C::ClearText);
    RadioButton3->setChecked(Setup.Choice == C::RawData);
    RadioButton4->setChecked(Setup.Choice == C::PclRaw);
    LMedit->setText(QString::fromStdString(Setup.LeftMargin));
    TMedit->setText(QString::fromStdString(Setup.TopMargin));
    LDedit->setText(QString::fromStdString(Setup.LineDistance));
    ComboBoxPcl->setCurrentIndex(Setup.PclSource);
    EditNxt->setText(QString::fromStdString(Setup.NextId));
    PCL_LmarginEdit->setText(QString::fromStdString(Setup.PclLeftMargin));
    PCL_TmarginEdit->setText(QString::fromStdString(Setup.PclTopMargin));
    Layout();
}

// With no button checked the choice stays as it was, while the texts and the PCL source are read
// in any case, whichever group is visible.
void TRawTextForm::ReadSetup()
{
    if (RadioButton1->isChecked())
        Setup.Choice = C::Formatted;
    else if (RadioButton2->isChecked())
        Setup.Choice = C::ClearText;
    else if (RadioButton3->isChecked())
        Setup.Choice = C::RawData;
    else if (RadioButton4->isChecked())
        Setup.Choice = C::PclRaw;
    Setup.LeftMargin = LMedit->text().toStdString();
    Setup.TopMargin = TMedit->text().toStdString();
    Setup.LineDistance = LDedit->text().toStdString();
    Setup.PclSource = ComboBoxPcl->currentIndex();
    Setup.NextId = EditNxt->text().toStdString();
    Setup.PclLeftMargin = PCL_LmarginEdit->text().toStdString();
    Setup.PclTopMargin = PCL_TmarginEdit->text().toStdString();
}

void TRawTextForm::Layout()
{
    // Without a choice the groups aren't touched, so in a new dialog both stay hidden as the
    // constructor left them.
    if (Setup.Choice == C::None)
        return;
    GroupBox1->setVisible(Setup.ShowsClearTextGroup());
    GroupBox2->setVisible(Setup.ShowsPclGroup());
    // The group shown stands level with the top of the "Print" group.
    GroupBox1->move(GroupBox1->x(), GroupBoxMa->y());
    GroupBox2->move(GroupBox2->x(), GroupBoxMa->y());
}

// After Cancel the setup may still differ from what was filled in, since radio clicks write to it;
// Accept hasn't run, so the caller should take the result only on true.
bool TRawTextForm::Run()
{
    ShowSetup();
    return exec() == QDialog::Accepted;
}
