// "About" (TAboutForm): the product, its maker and the file version of the
// control program and of the five programs installed beside it, read from
// the program files each time the box is shown.
#pragma once

#include <QDialog>

#include <functional>

#include <string>
#include <vector>

class QLabel;
class QPushButton;

// The five programs' value labels, in the order of the box: "Version
// x.x.x.x" for a file that is missing or carries no version, else its
// version "a.b.c.d".
struct cABOUTROW {
    const char* Caption; // "OrvikEx"
    const char* Binary;  // "orvikex"
};
const std::vector<cABOUTROW>& AboutRows();
std::vector<std::string> AboutVersions(const std::string& folder);

// The two companies' web addresses (settings of the build).
std::string MakerAddress();
std::string PartnerAddress();

class TAboutForm : public QDialog {
public:
    // app_version: the control program's own version text; folder: where
    // the other programs lie.
    TAboutForm(std::string app_version, std::string folder, QWidget* parent = nullptr);

    void FormShow();
    void Label3Click();
    void Label17Click();

    QLabel* Label10;
    QLabel* Label11;
    QLabel* Label12;
    QLabel* Label13;
    QLabel* Label14;
    QLabel* Label15;
    QLabel* Label3;
    QLabel* Label17;
    QPushButton* Button1;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::string app_version_;
    std::string folder_;
};
