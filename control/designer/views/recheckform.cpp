/*
 * Starts a fresh list with SetTitle, takes the findings through AddRow and ends as an accepted
 * dialog when a row is double-clicked. SetTitle has to come first, since it empties the list. The
 * rows stay after closing, so SelectedId can still be asked for the chosen object.
 */
#include "control/designer/views/recheckform.h"

#include "control/widgets/listrows.h"
#include "desktop/qtext.h"

#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

TRecheckForm::TRecheckForm(QWidget* parent) : QDialog(parent)
{
    resize(375, 238);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ListView1 = new QTreeWidget(this);
    ListView1->setRootIsDecorated(false);
    ListView1->setAllColumnsShowFocus(true);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Grid lines between the cells.
    ListView1->setStyleSheet(QStringLiteral("QTreeView::item { border: 1px solid #d0d0d0; }"));
    layout->addWidget(ListView1, 1);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->showMessage(QStringLiteral("Double click to  locate in source raw text"));
    layout->addWidget(StatusBar1);
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (!ListView1->selectedItems().isEmpty())
            accept();
    });
    // Gives the list its five columns before a caller sets a title.
    SetTitle(std::string());
}

void TRecheckForm::SetTitle(const std::string& text)
{
    setWindowTitle(desktop::QFrom1253(text));
    ListView1->clear();
    // Setting header labels does not lower the column count, so going to 0 first drops columns
    // that earlier rows added beyond the five.
    ListView1->setColumnCount(0);
    ListView1->setHeaderLabels(
        {QStringLiteral("Page"), QStringLiteral("Object"), QStringLiteral("Id"), QStringLiteral("Sequence"),
         QStringLiteral("Source text")});
}

void TRecheckForm::AddRow(const cOBJECT& object, const std::string& caption, const std::string& text)
{
    AddObjectRowEx(ListView1, object, caption, text);
}

int TRecheckForm::SelectedId() const
{
    // Single selection leaves at most one item here.
    const auto items = ListView1->selectedItems();
    return items.isEmpty() ? -1 : ObjectRowId(items.front());
}
