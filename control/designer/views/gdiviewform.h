// The window "GDI result" (TGdiViewForm): one page of the form as the
// processor prints it, filled from the sample page, with the boxes of the
// chosen kind of object selectable.
#pragma once

#include "control/designer/views/gdipage.h"

#include <QWidget>

class QLabel;
class QScrollArea;
class TSelXMLForm;

class TGdiViewForm : public QWidget {
public:
    explicit TGdiViewForm(TSelXMLForm* editor, QWidget* parent = nullptr);

    // Redraws the page; with collect the boxes are rebuilt.
    void RedrawPage(bool collect);
    // Selects the first box of the object; nothing when it has none.
    void SelectObjectById(std::int32_t id);
    // The sample page shown (null: blank paper).
    const TDocPage* Lines = nullptr;
    // The page of a PCL sample drawn under the form (from 0).
    int PclPage = 0;

    cGDIPAGE Page;
    std::vector<cDRAW> Boxes;
    std::vector<int> Selected;

    QLabel* Image1;
    QLabel* LabelProp;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    TSelXMLForm* editor_;
    QScrollArea* scroll_;
};
