// The label list dialog "Labels" (TFormElabel) of the mapping window: one
// editable item per group column; OK is enabled by the first edit.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QToolButton;
class QTreeWidget;

class TFormElabel : public QDialog {
public:
    explicit TFormElabel(QWidget* parent = nullptr);

    // The items (1253 texts) before showing; after OK, the edited ones.
    void SetLabels(const std::vector<std::string>& labels);
    std::vector<std::string> Labels() const;

    QTreeWidget* ListView1;
    QToolButton* ToolButton1; // OK
    QToolButton* ToolButton2; // Cancel

protected:
    void showEvent(QShowEvent* event) override;
};
