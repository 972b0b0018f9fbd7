// TSetupForm: the barcode library's own dialog for one set of barcode
// settings, a grid of name and value rows with pick lists, a font dialog
// and a folder dialog. Saving writes every value to the settings' registry
// key and into the record the dialog was given.
#pragma once

#include "barcode/mrv.h"

#include <QDialog>
#include <QStringList>

class QPushButton;

namespace desktop {
class ValueListEditor;
}

class TSetupForm : public QDialog {
    Q_OBJECT
public:
    // The rows, in the order the grid shows them.
    enum Row {
        rowX, rowY, rowWidth, rowHeight, rowRotation, rowAutoSize, rowShowText, rowTextFont, rowShowComment,
        rowCommentFont, rowPrepend, rowAppend, rowBorder, rowMarginTop, rowMarginBottom, rowMarginLeft,
        rowMarginRight, rowSymbology, rowForceBitmap, rowBinaryEncode, rowScramble, rowFrameSize, rowModuleSize,
        rowOutDir, rowCount
    };

    // A dialog over settings, which it changes when the user saves.
    explicit TSetupForm(cMRV& settings, QWidget* parent = nullptr);
    ~TSetupForm() override;

    // Fills the values from the record and disables Save (also "Refresh").
    void LoadGrid();
    // A new text for a row's value, as the user typing or choosing gives
    // it; Save is enabled when it differs from the cell.
    void SetEditText(int row, const QString& text);
    // The font and folder buttons of the font and output directory rows.
    void EditButtonClick(int row);
    // Writes every row to the registry and the record; closes with OK, or
    // stays open when the key cannot be written.
    void BitBtnSaveClick();

    // What the grid shows, for the user and for tests.
    QString Cell(int row) const;
    QString RowName(int row) const;
    // The choices of a row with a pick list (empty when it has none).
    QStringList PickList(int row) const;
    // Whether the user can change the row at all, and whether by typing.
    bool Editable(int row) const;
    bool Typed(int row) const;
    bool HasEditButton(int row) const;
    QPushButton* SaveButton() const { return save_; }

private:
    void SetCell(int row, const QString& text);

    cMRV& settings_;
    desktop::ValueListEditor* grid_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* refresh_ = nullptr;
    QStringList yes_no_;
    QStringList angles_;
    QStringList symbologies_;
};

// Shows the setup dialog modally over the host's active window and stores
// the saved values in settings. True when the user saved. Without a
// desktop (no Qt application on this thread) nothing is shown: the reason
// goes to the day log and the answer is false.
bool ShowSetupDialog(cMRV& settings);
