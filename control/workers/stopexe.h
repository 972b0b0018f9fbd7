// The dialog "Start/ Stop EXEs" (TFormStopExe): one check box per worker
// program, made at its first use and kept for the life of the program,
// marked at each showing for the workers that run; "Start" or "Stop" ends
// it with OK.
#pragma once

#include <QDialog>

#include <vector>

class QCheckBox;
class QPushButton;

class TFormStopExe : public QDialog {
public:
    explicit TFormStopExe(QWidget* parent = nullptr);

    // Shows the dialog modally, with the boxes made at the first call and
    // marked for the workers that run (in the order of WorkerPrograms);
    // true when it ended with "Start" or "Stop" (see StartRequested).
    bool Execute(const bool running[4]);
    // The marks of the boxes, in the order of WorkerPrograms.
    void Checked(bool checked[4]) const;

    bool StartRequested = false;
    QCheckBox* CheckBoxAll;
    QPushButton* ButtonStart;
    QPushButton* ButtonStop;
    // One per worker, Tag 1; empty before the first use.
    std::vector<QCheckBox*> StartCheckBoxes;

private:
    void MakeBoxes();
    QWidget* area_;
};
