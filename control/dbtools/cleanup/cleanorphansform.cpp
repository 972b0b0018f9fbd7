/*
 * Builds the cleanup dialog and ties its widgets to the model it owns. Showing it fills the list
 * of databases, the Do button hands the chosen index to the model and runs the job, and the model
 * reports back through StatusChanged into the status label. Closing the dialog also closes the
 * model's connection.
 */
#include "control/dbtools/cleanup/cleanorphansform.h"

#include "control/dbtools/shared/toolview.h"
#include "desktop/qtext.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using desktop::QFrom1253;

TCleanDbForm::TCleanDbForm(cENVIRON& env, cDBTOOLHOST host, QWidget* parent)
    : QDialog(parent), Model(env, std::move(host))
{
    setWindowTitle(QStringLiteral("Database Cleanup Orphans"));
    ComboBoxDb = new QComboBox(this);
    StatusBar1 = new QLabel(this);
    StatusBar1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    BitBtn1 = new QPushButton(QStringLiteral("Do"), this);
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("Cancel"), this);

    auto* db = new QHBoxLayout;
    db->addWidget(new QLabel(QStringLiteral("Database"), this));
    db->addWidget(ComboBoxDb, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(db);
    layout->addStretch();
    layout->addLayout(buttons);
    layout->addWidget(StatusBar1);
    resize(380, 150);

    Model.StatusChanged = [this](const std::string& text) {
        StatusBar1->setText(QFrom1253(text));
        // The job runs inside the button's click handler, so the event loop paints nothing until
        // it returns; without the direct repaint the progress would stay invisible.
        StatusBar1->repaint();
    };
    connect(ComboBoxDb, &QComboBox::currentIndexChanged, this, [this](int index) { Model.DbIndex = index; });
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        Model.DbIndex = ComboBoxDb->currentIndex();
        Model.Do();
    });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

void TCleanDbForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Runs at each showing, so sources changed since the last time appear, while a choice that is
    // still valid is kept.
    Model.FillDatabaseList();
    FillCombo(ComboBoxDb, Model.Aliases, Model.DbIndex);
    StatusBar1->clear();
}

void TCleanDbForm::done(int result)
{
    // QDialog leads both Cancel and Escape through done, so the connection is closed on either way
    // out.
    Model.FormClose();
    QDialog::done(result);
}
