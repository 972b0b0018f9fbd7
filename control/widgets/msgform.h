// The message dialog (TMsgForm): a message the operator may choose not to
// see again. The caller fills Memo1, shows the dialog and, when it ends
// with OK and CheckBox1 is ticked, records that in its own setting.
#pragma once

#include <QDialog>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

class TMsgForm : public QDialog {
public:
    explicit TMsgForm(QWidget* parent = nullptr);

    QPlainTextEdit* Memo1;
    QCheckBox* CheckBox1;
    QPushButton* ButtonOK;
};
