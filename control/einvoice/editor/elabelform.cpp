/*
 * Shows a list of texts for editing in place and hands the edited list back. The caller fills it
 * with SetLabels, shows the window and, once it is accepted, reads Labels. The items come back in
 * the order they went in, so position is what ties a new label to its old one. OK is disabled at
 * showing and enabled by the list's change signal.
 */
#include "control/einvoice/editor/elabelform.h"

#include "desktop/qtext.h"

#include <QHBoxLayout>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using desktop::QFrom1253;
using desktop::QTo1253;

TFormElabel::TFormElabel(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Labels"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    ListView1 = new QTreeWidget(this);
    ListView1->setHeaderLabels({QStringLiteral("Name")});
    ListView1->setRootIsDecorated(false);
    ListView1->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::SelectedClicked);
    ToolButton1 = new QToolButton(this);
    ToolButton1->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    ToolButton1->setToolTip(QStringLiteral("OK"));
    ToolButton2 = new QToolButton(this);
    ToolButton2->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    ToolButton2->setToolTip(QStringLiteral("Cancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ToolButton1);
    buttons->addWidget(ToolButton2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ListView1, 1);
    layout->addLayout(buttons);
    resize(240, 300);

    connect(ListView1, &QTreeWidget::itemChanged, this, [this] { ToolButton1->setEnabled(true); });
    connect(ToolButton1, &QToolButton::clicked, this, &QDialog::accept);
    connect(ToolButton2, &QToolButton::clicked, this, &QDialog::reject);
}

void TFormElabel::SetLabels(const std::vector<std::string>& labels)
{
    // itemChanged also fires for changes made by code, so the list's signals are blocked while it
    // is filled; otherwise loading the labels into a visible window could enable OK without an
    // edit.
    ListView1->blockSignals(true);
    ListView1->clear();
    for (const std::string& label : labels) {
        auto* item = new QTreeWidgetItem(ListView1, {QFrom1253(label)});
        // Tree items are not editable by default; without this flag the edit triggers set in the
        // constructor do nothing.
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    ListView1->blockSignals(false);
}

std::vector<std::string> TFormElabel::Labels() const
{
    std::vector<std::string> labels;
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i)
        labels.push_back(QTo1253(ListView1->topLevelItem(i)->text(0)));
    return labels;
}

void TFormElabel::showEvent(QShowEvent* event)
{
    // Done at showing and not once in the constructor, so that a window used again does not start
    // with OK still enabled by earlier edits.
    ToolButton1->setEnabled(false);
    QDialog::showEvent(event);
}
