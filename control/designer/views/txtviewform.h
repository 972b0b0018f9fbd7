// The window "Source raw text" (TTxtViewForm): the sample page as plain
// text on a character grid with the form's text fields as boxes over the
// characters they read; fields are selected, made, moved, widened, lined
// up, copied, split and deleted by character cell (cTEXTVIEW).
#pragma once

#include "control/designer/views/textview.h"

#include <QFont>
#include <QWidget>

class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QToolButton;
class TBarProForm;
class TRecheckForm;
class TSelXMLForm;

class TTxtViewForm : public QWidget {
public:
    explicit TTxtViewForm(TSelXMLForm* editor, QWidget* parent = nullptr);

    cTEXTVIEW View;
    QFont ViewFont;

    // Measures the cell, rebuilds the boxes from the editor's objects
    // (clearing the selection) and repaints.
    void RebuildTextView();
    // Selects the first box of the object and repaints.
    void LocateObjectById(std::int32_t id);
    void DrawTextPage();
    // Empties LabelUpro, then "Unprocessed" when the sample holds text no
    // Source field reads.
    void UpdateUnprocessedLabel();

    // The bottom buttons and the keys, as the operator runs them.
    void FindUnprocessedText();
    void FindOverlappingRectangles();
    void Reposition();
    void Parse();
    void TurnPage(int step);
    void DeleteSelected();
    void Duplicate(bool up);
    void BarcodeSequence();
    void AlignSelected(cCELLALIGN how);
    void SplitSelected();
    void SetTolerance(int pixels);
    // The encoding menu's value (0, 437 ... 2002): the editor reloads the
    // sample decoded so.
    void ChooseEncoding(int value);

    // The mouse on the picture, as its events deliver it (pixels).
    void PressAt(int x, int y, Qt::MouseButton button, Qt::KeyboardModifiers mods);
    void MoveAt(int x, int y, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods);
    void ReleaseAt();
    void ContextMenuAt(const QPoint& global);

    QLabel* Image1;
    QLabel* LabelPos;
    QLabel* LabelUpro;
    QToolButton* ToolBtnLock;
    QToolButton* ToolBtnTrans;
    QMenu* PopupTolerance;
    QMenu* PopupEncoding;
    QMenu* PopupMenu1;
    QMenu* PopupMenu2;
    QPushButton* BitBtnParse;
    QPushButton* BitBtnRepos;
    QPushButton* BitBtnUnpro;
    QPushButton* BitBtnOvr;
    QPushButton* BitBtnInfo;
    QPushButton* BitBtnLeft;
    QPushButton* BitBtnRight;
    TRecheckForm* Recheck;
    TBarProForm* BarPro;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void MeasureCell();
    void ChangedFields();
    void RedrawGdi();
    void ShowLabelPos(int x, int y);
    void ShowMessage(const std::string& text);
    void MarkChosenItems();

    TSelXMLForm* editor_;
    QScrollArea* scroll_;
};
