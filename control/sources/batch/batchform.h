// TBatchForm, the "Batch Separation" window: a thin view over cBATCHRULES
// (the switch, header and footer bytes and the grid of rules). Made once
// at start, shown modally by the preferences' "Batch" button, which reads
// Saved afterwards.
#pragma once

#include "control/prefs/settingssave.h"
#include "control/sources/batch/batchrules.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

class TBatchForm : public QDialog {
    Q_OBJECT
public:
    // notify: tells the running programs to reload after a save.
    TBatchForm(cENVIRON& env, std::function<void()> notify, QWidget* parent = nullptr);

    cBATCHRULES Rules;
    // True once the rules were written since the window was last shown.
    bool Saved = false;

    void ShowRules();
    void BitBtnBatchLeftClick();
    void BitBtnBatchToLeftClick();
    void BitBtnBatchToRightClick();
    void BitBtnBatchRightClick();
    void BitBtnBatchPlusClick();
    void BitBtnBatchMinusClick();
    void BitBtnBatchSaveClick();
    void BitBtnBatchRefrClick();
    // The current grid row (1 and down).
    int CurrentRow() const;

    QTableWidget* StringGrid2;
    QCheckBox* CheckBoxBt;
    QLineEdit* HeaderBytes;
    QLineEdit* FooterBytes;
    QPushButton* BitBtnBatchSave;
    QPushButton* BitBtnBatchCancel;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FillGrid();
    void CollectGrid();
    void SetCurrentRow(int row);
    void MoveIndicator();

    cENVIRON& env_;
    cSETTINGSSAVE saver_;
    bool filling_ = false;
};
