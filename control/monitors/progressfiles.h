// The window "File Processing Progress" (TProgressForm): the documents
// that wait in the spool and hand-off folders, listed by a worker thread
// every 30 seconds while the window is shown (fileprogress.h has the rules).
#pragma once

#include "control/monitors/fileprogress.h"
#include "control/monitors/monitorform.h"

#include <QIcon>

#include <vector>

class TProgressForm : public TMonitorForm {
public:
    explicit TProgressForm(QWidget* parent = nullptr);
    ~TProgressForm() override { StopThread(false); }

    void BitBtnSendClick();
    void BitBtnDropClick();

    QPushButton* BitBtnSend;
    cFILEPROGRESS Model;

protected:
    cMONITORTHREAD::cPASS Pass() override;
    std::string TickLabel() override { return Model.TickLabel(); }
    void SetCountdown(int seconds) override { Model.Countdown = seconds; }
    // The countdown to the next pass shows before every pass, not only
    // before the first.
    bool TimerRestartsCountdown() const override { return true; }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Takes one folder's listing into the rows (on the UI thread).
    void TakeFolder(const cFOLDERLISTING& listing);
    void ShowRows();

    std::vector<QIcon> icons_;
};
