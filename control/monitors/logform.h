// The window "Log Analyzer" (TLogForm): the catalog tree of day logs, the
// request chart, the details list filtered by type and words, and the time
// count; and the dialog "Purge logbooks" (TPurgeForm). loganalyzer.h and
// logchart.h hold the rules.
#pragma once

#include "control/monitors/loganalyzer.h"
#include "control/monitors/logchart.h"

#include <QDialog>
#include <QImage>
#include <QWidget>

#include <map>
#include <memory>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTabWidget;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;
class cLOGLINESMODEL;

class TPurgeForm : public QDialog {
public:
    explicit TPurgeForm(QWidget* parent = nullptr);
    QDateEdit* DateTimePicker1;

protected:
    void showEvent(QShowEvent* event) override;
};

// The chart's picture, drawn by the chart at the label's size.
class TChartImage : public QWidget {
public:
    explicit TChartImage(QWidget* parent = nullptr) : QWidget(parent) {}
    QImage Picture;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class TLogForm : public QWidget {
public:
    TLogForm(QWidget* parent, TPurgeForm* purge);
    ~TLogForm() override;

    void RefreshTree();
    // Opens the log file of the tree's current node, when it is one.
    void TreeView1DblClick();
    void LoadLogFile(const std::string& path);
    void BitBtnReloadClick();
    void BitBtnRefreshClick();
    void BitBtnPurgeClick();
    void BitBtnAddClick();
    // Adds an external catalog (what the folder dialog chose).
    void AddCatalog(const std::string& folder);
    void ShowCheckedTypes();
    void ComputeRequestChart();
    // A drawing request of the chart.
    void DrawChart();
    void FillTimeCount();

    cLOGANALYZER Model;
    std::unique_ptr<cCHART> Chart;
    std::map<int, cTIMEX> TimeCount;

    QTabWidget* PageControl1;
    QTreeWidget* TreeView1;
    QPushButton* BitBtnPurge;
    QPushButton* BitBtnRelog;
    QPushButton* BitBtnAdd;
    TChartImage* Image1;
    QRadioButton* RadioButton1; // "Per hour"
    QRadioButton* RadioButton2; // "Per 1/2 hour"
    QRadioButton* RadioButton3; // "Per 10 minutes"
    QTableView* ListView1;
    QLineEdit* EditLogTypes;
    QListWidget* LogTypesBox;
    QLineEdit* EditFilter;
    QCheckBox* CheckBoxInc;
    QPushButton* BitBtnRefresh;
    QPushButton* BitBtnReload;
    QLabel* LabelName;
    QTreeWidget* ListView2;
    QStatusBar* StatusBar1;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PageChanged(int index);
    void HideTypes();
    void FillTypesBox();

    TPurgeForm* purge_;
    cLOGLINESMODEL* lines_model_;
};
