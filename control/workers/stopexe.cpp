/*
 * Lets the operator mark workers and choose to start or stop them; the dialog itself starts and
 * stops nothing. Execute makes the boxes once, marks them and runs the dialog. After it returns
 * true, the caller reads StartRequested and Checked. Marks are matched to workers by position, in
 * the order of WorkerPrograms.
 */
#include "control/workers/stopexe.h"

#include "desktop/qtext.h"
#include "support/environ/workerprograms.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TFormStopExe::TFormStopExe(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Start/ Stop EXEs"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
    area_ = new QWidget(this);
    CheckBoxAll = new QCheckBox(QStringLiteral("Check/Uncheck all"), this);
    // Tag 0 keeps this box out of the loop below, which sets only boxes with Tag 1.
    CheckBoxAll->setProperty("Tag", 0);
    ButtonStart = new QPushButton(QStringLiteral("Start"), this);
    ButtonStop = new QPushButton(QStringLiteral("Stop"), this);
    connect(CheckBoxAll, &QCheckBox::toggled, this, [this](bool on) {
        // The search goes down through area_, so it also finds the worker boxes, which are made
        // later than this connection.
        for (QCheckBox* box : findChildren<QCheckBox*>())
            if (box->property("Tag").toInt() == 1)
                box->setChecked(on);
    });
    connect(ButtonStart, &QPushButton::clicked, this, [this] {
        // Set before accept(), so the choice is in place when Execute returns.
        StartRequested = true;
        accept();
    });
    connect(ButtonStop, &QPushButton::clicked, this, [this] {
        StartRequested = false;
        accept();
    });

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(CheckBoxAll);
    bottom->addStretch();
    bottom->addWidget(ButtonStart);
    bottom->addWidget(ButtonStop);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(area_, 1);
    layout->addLayout(bottom);
    resize(460, 197);
}

void TFormStopExe::MakeBoxes()
{
    int index = 0;
    for (const cWORKERPROGRAM& program : WorkerPrograms) {
        auto* box = new QCheckBox(desktop::QFrom1253(program.FileName), area_);
        box->setProperty("Tag", 1);
        // area_ has no layout, so the boxes are placed by hand, 24 pixels apart: 16, 40, 64, 88.
        box->move(24, 16 + 24 * index++);
        box->adjustSize();
        box->show();
        StartCheckBoxes.push_back(box);
    }
}

bool TFormStopExe::Execute(const bool running[4])
{
    if (StartCheckBoxes.empty())
        MakeBoxes();
    for (std::size_t i = 0; i < StartCheckBoxes.size() && i < 4; ++i)
        StartCheckBoxes[i]->setChecked(running[i]);
    // Closing the dialog another way gives false and leaves StartRequested as it was, so it means
    // something only after true.
    return exec() == QDialog::Accepted;
}

void TFormStopExe::Checked(bool checked[4]) const
{
    // Before the first Execute there are no boxes, and all four marks read false.
    for (std::size_t i = 0; i < 4; ++i)
        checked[i] = i < StartCheckBoxes.size() && StartCheckBoxes[i]->isChecked();
}
