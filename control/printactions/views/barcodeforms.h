// "Data Barcode 39 parameters" (TBarcode39Form) and "Id Barcode code128
// parameters" (TCode128Form): the views of cBAR39PARAMS and cBAR128PARAMS,
// opened from the print action page's barcode rows.
#pragma once

#include "control/printactions/page/barcodeparams.h"
#include "platform/gfx/font.h"

#include <QDialog>

#include <string>

class QCheckBox;
class QLineEdit;

class TBarcode39Form : public QDialog {
public:
    explicit TBarcode39Form(QWidget* parent = nullptr);
    // The row's text into the inputs; the inputs' text after OK.
    void SetParams(const std::string& text);
    std::string GetParams() const;
    // OK: refused, with a message, while prepend or append holds ";".
    void OkClicked();

    QCheckBox* CheckUse;
    QLineEdit *EditX, *EditY, *EditDeviation, *EditPrepend, *EditAppend, *EditFont;

private:
    cBAR39PARAMS Read() const;
    platform::TFont last_font_;
};

class TCode128Form : public QDialog {
public:
    explicit TCode128Form(QWidget* parent = nullptr);
    void SetParams(const std::string& text);
    std::string GetParams() const;

    QCheckBox* CheckUse;
    QLineEdit *EditX, *EditY, *EditWidth, *EditFont;

private:
    platform::TFont last_font_;
};
