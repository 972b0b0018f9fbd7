// The settings page of one print action (TVTabForm): the 41 rows of
// cACTIONPAGE in a name/value table, with a drop-down, a masked edit or an
// ellipsis button where the row has one, the dialogs behind the buttons
// and the Ctrl+click tools of the "Destination printer" and "XML form"
// rows.
#pragma once

#include "control/printactions/page/actionpage.h"
#include "platform/gfx/font.h"

#include <QWidget>

#include <memory>

class TFormPrTest;
class TRawTextForm;
class QFontDialog;
namespace desktop {
class ValueListEditor;
}

class TVTabForm : public QWidget {
public:
    // lists and context outlive the page.
    TVTabForm(const cPREFLISTS& lists, const cACTIONCONTEXT& context, bool master, QWidget* parent = nullptr);
    ~TVTabForm() override;

    cACTIONPAGE Page;
    const cACTIONCONTEXT& Context;
    // The action's name (1253) under which the barcode wrapper last stored
    // its settings from this page; empty while it has not.
    std::string BarcodeSetUpAs;

    // ShowPrintAction on the page, then the cells.
    void ShowAction(const cPRACTION& action);
    // Puts the page's rows into the cells (after the page changed).
    void RefreshCells();
    // The ellipsis button of the row.
    void EllipsisClicked(int row);
    // The Ctrl+click tool of the row.
    void CtrlClicked(int row);
    // The printer drop-down's list from the spooler.
    void DropDownPrinters();

    desktop::ValueListEditor* ValueListEditor1;
    TRawTextForm* RawText;
    TFormPrTest* PrinterTest;

private:
    void MakeCell(int row);
    void SetCell(int row);
    void UserSet(int row, const QString& text);
    void Write(int row, const std::string& text);
    void ChooseFont(int row);
    bool refreshing_ = false;
    platform::TFont last_font_;
};
