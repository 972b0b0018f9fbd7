// The window "File Output Progress" (TProgressOutForm): the output files
// that wait for delivery, listed by a worker thread every 30 seconds while
// the window is shown, and the dialog "Replace Destination (all files)"
// (TReplaceForm). outprogress.h has the rules.
#pragma once

#include "control/monitors/monitorform.h"
#include "control/monitors/outprogress.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;

class TReplaceForm : public QDialog {
public:
    explicit TReplaceForm(QWidget* parent = nullptr);

    QLineEdit* Edit1; // "Replace what"
    QLineEdit* Edit2; // "Replace with"
    QCheckBox* CheckBox1;
};

class TProgressOutForm : public TMonitorForm {
public:
    TProgressOutForm(QWidget* parent, TReplaceForm* replace);
    ~TProgressOutForm() override { StopThread(false); }

    void BitBtnDropClick();
    void BitBtnEditClick();
    void BitBtnReplClick();

    QPushButton* BitBtnEdit;
    QPushButton* BitBtnRepl;
    cOUTPROGRESS Model;

protected:
    cMONITORTHREAD::cPASS Pass() override;
    std::string TickLabel() override { return Model.TickLabel(); }
    void SetCountdown(int seconds) override { Model.Countdown = seconds; }
    bool TimerRestartsCountdown() const override { return true; }

private:
    void TakePass(const std::vector<cOUTROW>& seen);
    void ShowRows();

    TReplaceForm* replace_;
};
