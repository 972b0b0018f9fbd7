// TFormMaTab: the page of one document definition on its tab of the
// preferences window, a thin view over cDEFPAGE: the String Id, the
// "Source" tab with the definition's settings table, one tab per print
// action (its values, and "Edit action" that opens the print action
// editor), and the button bar. Saving, reloading and deleting go to the
// definition tabs (cDEFTABS), which do them for the window.
#pragma once

#include "control/definitions/defpage.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class cDEFTABS;
namespace desktop {
class ValueListEditor;
}

class TFormMaTab : public QWidget {
    Q_OBJECT
public:
    TFormMaTab(cDEFTABS& tabs, const cPREFLISTS& lists, QWidget* parent = nullptr);

    cDEFPAGE& Model() { return model_; }
    // Everything shown again from the model.
    void Refresh();

    // The handlers, public for the tests as the operator's clicks.
    void AddActionClick();
    void RemoveActionClick();
    void EditActionClick();
    void DuplicateMainClick();
    void DuplicateCopyClick();
    void TestClick(const std::string& file);
    // Ctrl-click on a row of the Source table.
    void SourceCtrlClick(int row);
    // Double-click on a value: the row's dialog (escape file, folder, scan
    // model).
    void SourceEditButton(int row);

    QLineEdit* Edit1;
    QTabWidget* PageControl1;
    desktop::ValueListEditor* ValueListEditor1;
    QPushButton* BitBtnDel;
    QPushButton* BitBtnVTAdd;
    QPushButton* BitBtnVTDel;
    QPushButton* BitBtnSave;
    QPushButton* BitBtnCan;
    QPushButton* BitBtnReset;
    QPushButton* BitBtnDup;
    QPushButton* BitBtnTest;
    QPushButton* BitBtnEdit;
    QLabel* LabelMsg;

signals:
    // The caption of the host tab changed (the alias was edited).
    void CaptionChanged();

private:
    void FillSource();
    void FillActions();
    void UpdateButtons();
    void TabChanged(int index);

    cDEFTABS& tabs_;
    const cPREFLISTS& lists_;
    cDEFPAGE model_;
    bool filling_ = false;
};
