// The window "XML form" (TSelXMLForm): the list of a form's objects and the
// commands that edit them, over the editor's state (cXMLFORMEDITOR).
#pragma once

#include "control/designer/form/sample.h"
#include "control/designer/form/xmleditor.h"

#include <QDialog>

class QLabel;
class QMenu;
class QPushButton;
class QTreeWidget;
class TApplyForm;
class TCopyForm;
class TCpiLpiForm;
class TFormCpySrcXML;
class TGdiViewForm;
class TTxtViewForm;
class TResizeForm;
class TXmlObjForm;

class TSelXMLForm : public QDialog {
public:
    explicit TSelXMLForm(QWidget* parent = nullptr);

    cXMLFORMEDITOR Editor;
    // The print action's document definition, whose encoding, escape file
    // and page rules decode the sample; the program folder for generic.esc.
    cIFKEYMAP Definition{0};
    std::string ProgramFolder;
    cSAMPLEDOC Sample;
    // The drawn view this editor redraws after changes (may be null).
    TGdiViewForm* GdiView = nullptr;
    // The raw text view of the sample (may be null).
    TTxtViewForm* TxtView = nullptr;
    // The sample page both views show (from 0).
    int CurrentPage = 0;
    // The grid dialog "Load parameters" and the group dialog, shared by
    // the editor and its views.
    TCpiLpiForm* CpiLpi = nullptr;
    TApplyForm* ApplyForm = nullptr;

    // The print action whose form is edited: its form file and font, and
    // for the drawn view its orientation, text background and data
    // barcode placements.
    void SetPrintAction(const cPRACTION& action);
    // The lines of the current sample page; null on blank paper.
    const TDocPage* CurrentLines() const;
    // Makes the page current and redraws the drawn view over it.
    void ShowPage(int index);
    // Decodes the sample file again (after the encoding changed).
    bool ReloadSample();
    // Splits the sample again, with or without the page rules.
    void ResplitPages(bool apply_rules);
    // "Load parameters", then one Source field per word of the current
    // page; false when the dialog was cancelled.
    bool AutoParse();
    // The group dialog over the objects; count_up numbers BarSequence on
    // from object to object. False when cancelled or nothing is given.
    bool ApplyValuesToGroup(const cIDLIST& ids, bool count_up);
    // "Copy another row(s)" and "Copy another XML file".
    void CopyRows();
    void CopySrcXML();
    void FocusGdiView();
    void FocusTextView();

    // Rebuilds all rows from the page in list order and flags a change.
    void RefreshObjectList();
    // A change: Save and OK on, the views redrawn.
    void FlagChanged();
    // Selects the row of the object; its row or -1.
    int SelectRowOfObject(std::int32_t id);
    // The Ids of the selected rows in list order.
    cIDLIST SelectedIds() const;

    // Commands, as the buttons run them.
    // The object dialog on the row's object; true when it was changed.
    bool EditObjectAtRow(int row);
    // Decodes the print file as the sample and shows the drawn view over
    // its first page; false (message shown) when it cannot be decoded.
    bool LoadSampleFile(const std::string& path);
    // "White panel": no sample, blank paper.
    void WhitePanel();
    void AddEntry();
    void RemoveSelected();
    void Move(cMOVE move);
    void SortByColumn(int column);
    void NewGeometry(double factor, int dx, int dy);
    void FindNext(const std::string& text, bool down);
    bool SaveClicked();
    void ShowFileName();

    QTreeWidget* ListView1;
    QLabel* FileLabel;
    QPushButton* SaveButton;
    QPushButton* OkButton;
    QPushButton* DuplicateButton;
    QMenu* DuplicateMenu;
    QMenu* ListMenu;
    TCopyForm* CopyForm = nullptr;
    TFormCpySrcXML* CopySrcForm = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Rebuild();
    void UpdateButtons();
    void ShowMessage(const std::string& text);
    void LoadColumnWidths();
    void SaveColumnWidths();

    std::string sort_column_ = "Sequence";
    bool sort_ascending_ = true;
    TResizeForm* resize_ = nullptr;

public:
    TXmlObjForm* ObjectDialog = nullptr;
};

// An XML form editor owned by owner, with its two views, the drawn page
// ("GDI result") and the raw text. The views belong to the editor (it is
// their Qt parent): they open in front of it and take the operator's input
// while it runs modally.
TSelXMLForm* MakeXmlFormEditor(QWidget* owner);

// The program's one XML form editor, made with the designer's windows at
// start; null before. Other areas' pages open it through here.
TSelXMLForm* TheXmlFormEditor();
void SetTheXmlFormEditor(TSelXMLForm* editor);
