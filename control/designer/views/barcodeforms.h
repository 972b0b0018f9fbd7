// The print action's barcode placement dialogs: "Data Barcode 39
// parameters" (TBarcode39Form) and "Id Barcode code128 parameters"
// (TCode128Form), each shown from a placement setting and giving one back.
#pragma once

#include <QDialog>

#include <string>

class QCheckBox;
class QLineEdit;

class TBarcode39Form : public QDialog {
public:
    explicit TBarcode39Form(QWidget* parent = nullptr);

    void SetParams(const std::string& setting);
    std::string GetParams() const;

    QCheckBox* CheckUse;
    QLineEdit* EditX;
    QLineEdit* EditY;
    QLineEdit* EditDeviation;
    QLineEdit* EditPrepend;
    QLineEdit* EditAppend;
    QLineEdit* EditFont;

    void accept() override;
};

class TCode128Form : public QDialog {
public:
    explicit TCode128Form(QWidget* parent = nullptr);

    void SetParams(const std::string& setting);
    std::string GetParams() const;

    QCheckBox* CheckUse;
    QLineEdit* EditX;
    QLineEdit* EditY;
    QLineEdit* EditMinWidth;
    QLineEdit* EditFont;
};
