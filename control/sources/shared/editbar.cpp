/*
 * Builds a row of five push buttons at the end of the caller's box and returns pointers to them.
 */
#include "control/sources/shared/editbar.h"

#include <QBoxLayout>
#include <QPushButton>

cEDITBAR AddEditBar(QBoxLayout* box, const QString& add_caption)
{
    cEDITBAR bar{new QPushButton(add_caption), new QPushButton(QStringLiteral("Delete")),
                 new QPushButton(QStringLiteral("Save")), new QPushButton(QStringLiteral("Cancel")),
                 new QPushButton(QStringLiteral("Reset"))};
    bar.Save->setDefault(true);
    auto* line = new QHBoxLayout;
    for (QPushButton* b : {bar.Add, bar.Del, bar.Save, bar.Cancel, bar.Reset})
        line->addWidget(b);
    line->addStretch();
    // Once the box sits on a widget, Qt gives the parentless buttons that widget as parent, which
    // then deletes them.
    box->addLayout(line);
    return bar;
}
