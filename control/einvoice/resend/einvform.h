// The dialog "Resend document (E-Invoice)" (TEinvForm): a thin view over
// cEINVRESEND.
//
// The database tools' query window makes it, calls SetDocument with the
// stored document's signature, recipients and text, and shows it modally.
// After QDialog::Accepted, TargetPath() is the checked path of the ".bx3"
// job in the tax-signing spooler's mail folder and Recipients() the
// addresses, one per item; WriteResendJob (einvresend.h) places the pair.
#pragma once

#include "control/einvoice/resend/einvresend.h"

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class cENVIRON;

class TEinvForm : public QDialog {
public:
    explicit TEinvForm(cENVIRON& env, QWidget* parent = nullptr);

    // Fills the dialog (texts in 1253) and shows the "Text" page.
    void SetDocument(const std::string& signature, const std::string& recipients, const std::string& text);

    // After OK.
    const std::string& TargetPath() const { return Model.TargetPath; }
    const std::vector<std::string>& Recipients() const { return Model.Recipients; }

    cEINVRESEND Model;

    QTabWidget* PageControl1;
    QPlainTextEdit* Memo1;
    QLineEdit* Edit1; // "Signature"
    QLineEdit* Edit2; // "EAFDSS"
    QLineEdit* Edit3; // "Daily"
    QLineEdit* Edit4; // "Progressive"
    QLineEdit* Edit5; // "YYMMDDhhmm"
    QTreeWidget* ListView1;
    QToolButton* ToolButton1; // add
    QToolButton* ToolButton2; // delete
    QToolButton* ToolButton4; // replace by mapping
    QToolButton* ToolButton6; // send
    QToolButton* ToolButton7; // cancel

    void ToolButton1Click();
    void ToolButton2Click();
    void ToolButton4Click();
    void ToolButton6Click();

private:
    void Edit1Change();
    // The model's recipients into the list, and back.
    void FillRecipients();
    void TakeRecipients();
    // The four edits into the model's parts.
    void TakeParts();

    cENVIRON& env_;
    bool filling_ = false;
};
