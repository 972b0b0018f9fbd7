// The window "GDI result" (TGdiViewForm): one page of the form as the
// processor prints it, filled from the sample page; the boxes of the chosen
// kind of object are selected, moved and resized with the mouse under the
// locks (cGDIVIEW), and the group commands line them up or spread them.
#pragma once

#include "control/designer/form/groupalign.h"
#include "control/designer/views/gdiview.h"

#include <QWidget>

#include <array>

class QLabel;
class QMenu;
class QScrollArea;
class QToolBar;
class QToolButton;
class TArrangeForm;
class TSelXMLForm;

class TGdiViewForm : public QWidget {
public:
    explicit TGdiViewForm(TSelXMLForm* editor, QWidget* parent = nullptr);

    // Redraws the page; with collect the boxes are rebuilt (the selection
    // follows its objects).
    void RedrawPage(bool collect);
    // Selects the first box of the object; nothing when it has none.
    void SelectObjectById(std::int32_t id);
    // The sample page shown (null: blank paper).
    const TDocPage* Lines = nullptr;
    // The page of a PCL sample drawn under the form (from 0).
    int PclPage = 0;

    cGDIPAGE Page;
    cGDIVIEW View;
    std::vector<cDRAW>& Boxes;
    std::vector<int>& Selected;

    // The mouse on the picture (pixels), as its events deliver it.
    void PressAt(int x, int y, Qt::KeyboardModifiers mods);
    void MoveAt(int x, int y, Qt::KeyboardModifiers mods);
    void ReleaseAt();
    void ContextMenuAt(const QPoint& global);
    // Tool buttons and keys.
    void SetZoom(int zoom);
    void SetBoxKind(cBOXKIND kind);
    void SetLock(unsigned bit, bool on);
    void AllLocks();
    void DeleteSelected();
    void Settings();
    // The group commands on the selection.
    void ApplyValues();
    void Align(cALIGNKIND kind, cALIGNMETHOD method);
    void Arrange();

    QLabel* Image1;
    QLabel* LabelProp;
    QLabel* LabelPos;
    QToolButton* ToolButtonRect;
    std::array<QToolButton*, 4> BoxKindButtons{};  // Txt, Box, Rul, Bmp
    std::array<QToolButton*, 4> LockButtons{};     // Ho, Ve, Wi, He (bits 1, 2, 4, 8)
    QToolButton* ToolButtonZoom;
    QToolBar* ToolBar2;
    QMenu* PopupMenu1;
    QMenu* PopupAlignMethod;
    TArrangeForm* ArrangeForm;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void ShowHitButtons();
    void Repaint();
    void UpdatePropertyLabel();
    void ChangedObjects();
    void ShowMessage(const std::string& text);

    TSelXMLForm* editor_;
    QScrollArea* scroll_;
    cALIGNKIND align_kind_ = cALIGNKIND::Left;
};
