// The PDF view (TPdfViewForm): a sample PDF's pages as pictures with the
// frames of their text objects and of a scan model profile's field boxes,
// the page's text and its text objects; the frames are changed and saved
// back into the profile, and the profiles tested on the document. The
// model is cPDFVIEWMODEL; page pictures live in a work folder of the
// window's own, removed when it closes.
#pragma once

#include "control/scanmodel/pdfshapes.h"

#include <QDialog>

#include <memory>
#include <string>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QTableWidget;
class QToolButton;
class TScanObjForm;
namespace platform {
class PrivateWorkFolder;
}

class TPdfViewForm : public QDialog {
public:
    TPdfViewForm(QWidget* parent, TScanObjForm* object_form);
    ~TPdfViewForm() override;

    // The PDF, its profiles and the profile to edit, set before showing.
    void SetPdf(const std::string& path);
    void SetProfileNo(int n);
    cPDFVIEWMODEL Model;

    // The operations of the buttons.
    void ShowPage(int page);
    void Zoom(bool in);
    void ToggleFrames(bool on);
    void SaveFrames();
    std::string Test() const { return Model.TestProfiles(); }
    // The frame under a point of the picture, or -1; selects it.
    int SelectAt(QPoint pos);
    void ClickFrame(int frame);
    void EditFrame(int frame);
    const std::string& WorkFolder() const;

    QTabWidget* PageControl1 = nullptr;
    QWidget* Picture = nullptr;
    QPlainTextEdit* TextMemo = nullptr;
    QTableWidget* Strings = nullptr;
    QToolButton* FramesButton = nullptr;
    QToolButton* SaveButton = nullptr;
    QToolButton* ProfileButton = nullptr;
    QLabel* PosLabel = nullptr;
    QLabel* ZoomLabel = nullptr;
    QLabel* PagesLabel = nullptr;
    QLabel* StatusLabel = nullptr;
    int Selected = -1;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class cPAGEPICTURE;
    void FillTabImage();
    void RebuildProfileMenu();
    void FillStrings();
    void Warn(const QString& text);

    TScanObjForm* ObjectForm;
    std::unique_ptr<platform::PrivateWorkFolder> Work;
    QLabel* FileLabel = nullptr;
    QImage* Image = nullptr;
    bool TwoDecimals = true;
};
