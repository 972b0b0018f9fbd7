#include "control/designer/views/gdiviewform.h"

#include "control/designer/views/selxmlform.h"
#include "desktop/bitmapimage.h"
#include "support/forms/drawarea.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPixmap>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cstdio>

TGdiViewForm::TGdiViewForm(TSelXMLForm* editor, QWidget* parent) : QWidget(parent, Qt::Window), editor_(editor)
{
    setWindowTitle(QStringLiteral("GDI result"));
    resize(550, 415);
    auto* layout = new QVBoxLayout(this);
    scroll_ = new QScrollArea(this);
    Image1 = new QLabel;
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scroll_->setWidget(Image1);
    layout->addWidget(scroll_, 1);
    LabelProp = new QLabel(QStringLiteral("Cpi=, Lpi=, Border left=, Top="), this);
    layout->addWidget(LabelProp);
}

void TGdiViewForm::RedrawPage(bool collect)
{
    Page.Form = &editor_->Editor.Page;
    Page.FormFile = editor_->Editor.FormFile;
    Page.FormFont = editor_->Editor.FormFont;
    Page.Lines = Lines;
    // A PCL sample is drawn from its tokens; its text has no lines.
    const bool pcl = editor_->Definition.Encoding == 2001 || editor_->Definition.Encoding == 2002;
    Page.Pcl = pcl && editor_->Sample.IsPcl() ? &editor_->Sample.Pcl : nullptr;
    Page.PclPage = PclPage;
    if (pcl && !editor_->Sample.IsPcl() && !editor_->Sample.File.empty())
        QMessageBox::warning(this, QApplication::applicationName(), QStringLiteral("No PCL data!"));
    Page.Selected = Selected;
    auto dc = RenderGdiPage(Page, Boxes, collect);
    Image1->setPixmap(QPixmap::fromImage(desktop::QImageFromBitmap(dc->Page())));
    Image1->resize(Image1->pixmap().size());
    const PageTransform& t = editor_->Editor.Transform;
    char text[160];
    std::snprintf(text, sizeof text, "Cpi=%.2f, Lpi=%.2f, Border left=%d, Top=%d", t.cpi, t.lpi, t.marginLeft,
                  t.marginTop);
    LabelProp->setText(QString::fromLatin1(text));
}

void TGdiViewForm::SelectObjectById(std::int32_t id)
{
    Selected.clear();
    for (std::size_t i = 0; i < Boxes.size(); ++i) {
        if (Boxes[i].ObjectId == id) {
            Selected.push_back(static_cast<int>(i));
            break;
        }
    }
    RedrawPage(false);
}

void TGdiViewForm::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = Image1->mapFrom(this, event->position().toPoint());
    std::vector<int> hits;
    FindBoxesAtPoint(hits, Boxes, at.x(), at.y(), 3);
    if (hits.empty())
        return;
    const std::int32_t id = Boxes[static_cast<std::size_t>(hits.front())].ObjectId;
    SelectObjectById(id);
    editor_->SelectRowOfObject(id);
}
