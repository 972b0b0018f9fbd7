// The grid dialog "Load parameters" (TCpiLpiForm): characters and lines per
// inch, the margins, and what duplicating fields up or down follows.
#pragma once

#include "control/designer/form/dialogvalues.h"

#include <QDialog>

class QLineEdit;
class QRadioButton;

class TCpiLpiForm : public QDialog {
public:
    explicit TCpiLpiForm(QWidget* parent = nullptr);

    void SetTransformation(const PageTransform& grid);
    PageTransform GetTransformation() const;

    // The choice stored by the last OK.
    cONDUPLICATE OnDuplicate = cONDUPLICATE::AdvanceByMaxHeight;

    QLineEdit* EditCpi;
    QLineEdit* EditLpi;
    QLineEdit* EditLeft;
    QLineEdit* EditTop;
    QRadioButton* RadioFollow;
    QRadioButton* RadioAdvance;

    // OK: refused, with a message, while a density cannot be stored.
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;
};
