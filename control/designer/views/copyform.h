// The designer's two copy dialogs: "Copy parameters" (TCopyForm: how often
// and how far the selected rows are copied) and "Partial copy from another
// XML" (TFormCpySrcXML: which kinds of objects another form replaces).
#pragma once

#include <QDialog>

#include <array>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;

class TCopyForm : public QDialog {
public:
    explicit TCopyForm(QWidget* parent = nullptr);

    void SetTitle(const std::string& text);
    // "Repeat" and "Vertical distance" as numbers (0 when not a number).
    int Repeat() const;
    int Distance() const;
    bool AdvanceSource() const;

    QLabel* LabelTitle;
    QLineEdit* EditRepeat;
    QLineEdit* EditDistance;
    QCheckBox* CheckAdvance;
};

class TFormCpySrcXML : public QDialog {
public:
    explicit TFormCpySrcXML(QWidget* parent = nullptr);

    // The path without surrounding blanks (1253).
    std::string SourcePath() const;
    // Source, Text, Bitmap, Rectangle, Line, VertLine, HorzLine.
    std::array<bool, 7> Kinds() const;

    QLineEdit* EditSource;
    std::array<QCheckBox*, 7> KindBoxes{};
};
