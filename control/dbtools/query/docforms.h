// The small windows of the "Query database" window: "Document Text"
// (TShowTextDataForm), "Document info" (TFormDocInfo), "Search criteria"
// (TSearchForm) and "Remake PDF" (TFormRmk). Each is made once and shown
// again and again; the first two without being modal.
#pragma once

#include "control/dbtools/query/querydb.h"
#include "control/dbtools/query/remake.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QToolButton;

class TShowTextDataForm : public QDialog {
public:
    explicit TShowTextDataForm(QWidget* parent = nullptr);
    void Fill(const cDOCTEXT& text);
    QPlainTextEdit* Memo1;
    QPushButton* BitBtnClose;
};

class TFormDocInfo : public QDialog {
public:
    explicit TFormDocInfo(QWidget* parent = nullptr);
    void Fill(const cDOCINFO& info);
    // The navigator moves in the list of the page shown.
    void Navigate(int step); // -2 first, -1 prior, 1 next, 2 last
    QTabWidget* PageControl1;
    QTableWidget* GridProps;
    QTableWidget* GridWords;
    QPushButton* BitBtnClose;
};

class TSearchForm : public QDialog {
public:
    TSearchForm(cQUERYDB& model, QWidget* parent = nullptr);
    // Shown modally for the property; the chosen value on OK.
    void SetProperty(const std::string& name);
    void LoadValues();
    std::string Chosen;
    QLineEdit* EditFilter;
    QToolButton* BitBtnGo;
    QTableWidget* Grid;
    QPushButton* BitBtnOk;
    QPushButton* BitBtnCancel;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Ok();
    cQUERYDB& model_;
    std::string name_;
};

class TFormRmk : public QDialog {
public:
    TFormRmk(cENVIRON& env, QWidget* parent = nullptr);
    cREMAKEDIALOG Model;
    QComboBox* ComboStrId;
    QComboBox* ComboType;
    QLineEdit* EditForward;
    QLineEdit* EditDbFolder;
    QLineEdit* EditPrinter;
    QPushButton* BitBtnOk;
    QPushButton* BitBtnCancel;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Refresh();
    bool filling_ = false;
};
