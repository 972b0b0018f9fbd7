/*
 * Drives the database-making model from a dialog. A choice in a combo box or a click on an
 * operation button calls the model, and Refresh then copies the model's state back into the
 * widgets, so the model decides what is shown. The operation buttons go through Run, which blocks
 * the window during the call. FormShow reloads the alias list, both when the window appears and
 * after the source editor has saved.
 */
#include "control/dbtools/tables/dbmakeform.h"

#include "desktop/qtext.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using desktop::QFrom1253;

TDbMakeForm::TDbMakeForm(cENVIRON& env, cDBTOOLHOST host, QWidget* parent)
    : QDialog(parent), Model(env, std::move(host))
{
    setWindowTitle(QStringLiteral("Make database tables"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
    setSizeGripEnabled(true);

    ComboBoxDb = new QComboBox(this);
    ComboBoxDb->setMinimumWidth(200);
    BitBtnADO = new QPushButton(QStringLiteral("ADO"), this);
    BitBtnADO->setToolTip(QStringLiteral("Open Orvik ADO setup"));
    BitBtnTest = new QPushButton(QStringLiteral("Test"), this);
    BitBtnTest->setToolTip(QStringLiteral("Test Greek support and collation"));
    BitBtn3 = new QPushButton(QStringLiteral("To Utf8"), this);
    BitBtn3->setToolTip(QStringLiteral("Convert character set into UTF-8"));
    BitBtn4 = new QPushButton(QStringLiteral("Fields"), this);
    BitBtn4->setToolTip(QStringLiteral("Check new fields"));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    BitBtnOk = new QPushButton(QStringLiteral("Make"), this);
    BitBtnOk->setDefault(true);
    BitBtnCan = new QPushButton(QStringLiteral("Cancel"), this);
    ComboBox1 = new QComboBox(this);
    ComboBox1->addItems({QStringLiteral("Microsoft SQL"), QStringLiteral("MySql")});
    BitBtn2 = new QPushButton(QStringLiteral("Index"), this);
    BitBtn2->setToolTip(QStringLiteral("Create table indexes (again)"));

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Database selection"), this));
    top->addWidget(ComboBoxDb, 1);
    top->addWidget(BitBtnADO);
    top->addWidget(BitBtnTest);
    top->addWidget(BitBtn3);
    top->addWidget(BitBtn4);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("Database type"), this));
    bottom->addWidget(ComboBox1);
    bottom->addWidget(BitBtn2);
    bottom->addStretch();
    bottom->addWidget(BitBtnOk);
    bottom->addWidget(BitBtnCan);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(Memo1, 1);
    layout->addLayout(bottom);
    resize(638, 350);

    // This signal also fires when Refresh clears and refills the box. Without the filling_ test
    // those changes would reach ChooseAlias as if the user had picked them, and Refresh would call
    // itself again.
    connect(ComboBoxDb, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (filling_)
            return;
        Model.ChooseAlias(index);
        Refresh();
    });
    // The activated signal comes only from the user, not from setCurrentIndex, so Refresh can set
    // this box without a guard.
    connect(ComboBox1, &QComboBox::activated, this, [this](int index) {
        Model.ChooseEngine(index);
        Refresh();
    });
    connect(BitBtnOk, &QPushButton::clicked, this, [this] { Run(&cDBMAKE::Make); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { Run(&cDBMAKE::Indexes); });
    connect(BitBtnTest, &QPushButton::clicked, this, [this] { Run(&cDBMAKE::GreekTest); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { Run(&cDBMAKE::ToUtf8); });
    connect(BitBtn4, &QPushButton::clicked, this, [this] { Run(&cDBMAKE::Fields); });
    connect(BitBtnADO, &QPushButton::clicked, this, [this] {
        if (EditSources && EditSources())
            FormShow();
    });
    connect(BitBtnCan, &QPushButton::clicked, this, &QDialog::reject);
    // EditSources cannot be set yet at this point, so the ADO button starts disabled; the Refresh
    // that follows the show event enables it once the owner has assigned the function.
    Refresh();
}

void TDbMakeForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TDbMakeForm::FormShow()
{
    Model.FillDatabaseList();
    Refresh();
}

void TDbMakeForm::Refresh()
{
    filling_ = true;
    ComboBoxDb->clear();
    for (const std::string& alias : Model.Aliases)
        ComboBoxDb->addItem(QFrom1253(alias));
    // Adding the first item to an empty box selects it, so the model's index is set explicitly; -1
    // leaves the box without a selection.
    ComboBoxDb->setCurrentIndex(Model.AliasIndex);
    filling_ = false;
    ComboBoxDb->setToolTip(QFrom1253(Model.AliasHint));
    ComboBox1->setCurrentIndex(Model.EngineIndex);
    Memo1->setPlainText(QFrom1253(Model.Memo));
    BitBtnOk->setEnabled(Model.MakeEnabled);
    BitBtnADO->setEnabled(static_cast<bool>(EditSources));
}

void TDbMakeForm::Run(void (cDBMAKE::*operation)())
{
    // One operation at a time: the buttons are off until it ends.
    setEnabled(false);
    // Qt keeps override cursors on a stack, so this call needs exactly one restoreOverrideCursor
    // after the operation.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    (Model.*operation)();
    QApplication::restoreOverrideCursor();
    setEnabled(true);
    Refresh();
}
