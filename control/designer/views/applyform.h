// The group dialog "Apply values to group of fields" (TApplyForm): one
// check box per value, its input shown while the box is ticked; after
// Apply the ticked values are stored on each object (ApplyToObject).
#pragma once

#include "control/designer/form/groupalign.h"

#include <QDialog>

#include <map>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

class TApplyForm : public QDialog {
public:
    explicit TApplyForm(QWidget* parent = nullptr);

    // The number of objects the values go to (the "to" of BarSequence).
    void SetCount(int count);
    // The ticked values.
    cGROUPVALUES Values() const;
    // Stores the ticked values on the object; k its place among them.
    void ApplyToObject(cXMLPAGEDATA& page, std::int32_t id, int k, const std::string& form_font) const;

    // By the value's name ("Line" ... "Use rectangle").
    std::map<std::string, QCheckBox*> Boxes;
    std::map<std::string, QWidget*> Inputs;
    QLineEdit* EditBarTo;

private:
    void UpdateTo();
    int count_ = 1;
};

// A chosen font as the form's font text.
std::string ChosenFontText(const QFont& font);
// A colour as the form's colour number (red in the low byte) and back.
std::string ColourNumber(const QColor& colour);
QColor ColourOfNumber(int number);
