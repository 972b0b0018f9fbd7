// The list window of the raw text view's checks (TRecheckForm): one row per
// finding; a double-click on a row closes it with OK so that the row's
// object can be located.
#pragma once

#include <QDialog>

#include <string>

class QStatusBar;
class QTreeWidget;
class cOBJECT;

class TRecheckForm : public QDialog {
public:
    explicit TRecheckForm(QWidget* parent = nullptr);

    // Caption = text; the list emptied with its five fixed columns.
    void SetTitle(const std::string& text);
    // A row: caption, the object's kind, Id, Sequence, the text, then its
    // properties under their names' columns.
    void AddRow(const cOBJECT& object, const std::string& caption, const std::string& text);
    // The Id of the selected row's object, or -1.
    int SelectedId() const;

    QTreeWidget* ListView1;
    QStatusBar* StatusBar1;
};
