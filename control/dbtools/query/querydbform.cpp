/*
 * Builds the query window's three pages by hand and carries data between its controls and Model,
 * which does the database work. FillFilters and FillResult copy the model to the screen, while
 * TakeFilters and TakeCurrentRow copy back what the operator typed or selected. An action
 * therefore takes first, calls the model, then fills again. The model reaches back through the
 * functions put into Model.View. Text passes through QFrom1253 and QTo1253 on its way between the
 * two, and filling_ keeps a refill of the combo boxes from being taken for a choice by the
 * operator.
 */
#include "control/dbtools/query/querydbform.h"

#include "control/dbtools/shared/toolview.h"
#include "control/scanmodel/pdfviewform.h"
#include "desktop/qtext.h"
#include "platform/base/text.h"
#include "platform/proc/shellexec.h"
#include "support/text/pathnames.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdlib>

using desktop::QFrom1253;
using desktop::QTo1253;

namespace {

// Makes a flat tool button with one of the style's standard icons. The parent owns the button, so
// callers need not delete it.
QToolButton* Glyph(QWidget* parent, QStyle::StandardPixmap icon, const QString& hint)
{
    auto* b = new QToolButton(parent);
    b->setIcon(parent->style()->standardIcon(icon));
    b->setToolTip(hint);
    b->setAutoRaise(true);
    return b;
}

const char* const kWordRow = "ANY WORD and...";

} // namespace

TQueryDbForm::TQueryDbForm(cENVIRON& env, cDBTOOLHOST host, QWidget* parent)
    : QDialog(parent), Model(env, std::move(host))
{
    setWindowTitle(QStringLiteral("Query database"));
    // The four helper windows are children of this one and are made once, then reused. SearchForm
    // keeps a reference to Model, which is a member and so already exists when the constructor's
    // body runs.
    TextForm = new TShowTextDataForm(this);
    InfoForm = new TFormDocInfo(this);
    SearchForm = new TSearchForm(Model, this);
    RemakeForm = new TFormRmk(env, this);

    PageControl1 = new QTabWidget(this);

    // --- Filters ---------------------------------------------------------------
    auto* filters = new QWidget(PageControl1);
    ComboBoxDb = new QComboBox(filters);
    LabelRec = new QLabel(filters);
    LabelRec->setTextFormat(Qt::RichText);
    LabelRec->setCursor(Qt::PointingHandCursor);
    EditSource = new QLineEdit(filters);
    CheckFrom = new QCheckBox(filters);
    DateFrom = new QDateEdit(filters);
    TimeFrom = new QTimeEdit(filters);
    CheckTo = new QCheckBox(filters);
    DateTo = new QDateEdit(filters);
    TimeTo = new QTimeEdit(filters);
    for (QDateEdit* d : {DateFrom, DateTo}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
    }
    for (QTimeEdit* t : {TimeFrom, TimeTo})
        t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    ComboBoxStation = new QComboBox(filters);
    EditSeqFrom = new QLineEdit(filters);
    EditSeqTo = new QLineEdit(filters);
    EditCatalog = new QLineEdit(filters);
    Button3 = new QPushButton(QStringLiteral("..."), filters);
    Button3->setFixedWidth(32);
    BitBtn2 = Glyph(filters, QStyle::SP_DirOpenIcon, QStringLiteral("Open the folder"));
    // Radio buttons with the same parent exclude each other, so both sit in the group box. OR is
    // checked at first, which agrees with AndMode being false in the model.
    auto* combination = new QGroupBox(QStringLiteral("Properties"), filters);
    RadioAnd = new QRadioButton(QStringLiteral("AND"), combination);
    RadioOr = new QRadioButton(QStringLiteral("OR"), combination);
    RadioOr->setChecked(true);
    auto* cl = new QHBoxLayout(combination);
    cl->addWidget(RadioAnd);
    cl->addWidget(RadioOr);
    // Row 0 is the "ANY WORD" row and is there from the start; FillGrid adds one row for each
    // property below it.
    StringGrid1 = new QTableWidget(1, 3, filters);
    StringGrid1->setHorizontalHeaderLabels(
        {QStringLiteral("Property"), QStringLiteral("Value = (From)"), QStringLiteral("Value To")});
    StringGrid1->setToolTip(QStringLiteral("Double click or select cell and press F2, to edit"));
    StringGrid1->verticalHeader()->hide();
    StringGrid1->verticalHeader()->setDefaultSectionSize(22);
    StringGrid1->setColumnWidth(0, 180);
    StringGrid1->setColumnWidth(1, 160);
    StringGrid1->horizontalHeader()->setStretchLastSection(true);
    StringGrid1->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                 QAbstractItemView::AnyKeyPressed);
    // The button lies on the viewport, not on the table itself, so that PlaceValueButton can use
    // the coordinates of visualRect unchanged.
    Button1 = new QPushButton(QStringLiteral("..."), StringGrid1->viewport());
    Button1->hide();
    BitBtnOk = new QPushButton(QStringLiteral("Query"), filters);
    BitBtnOk->setDefault(true);
    BitBtnZero = new QPushButton(QStringLiteral("No data"), filters);
    BitBtnCan = new QPushButton(QStringLiteral("Cancel"), filters);
    BitBtnFP = Glyph(filters, QStyle::SP_BrowserReload, QStringLiteral("Reload the property names"));

    auto* fg = new QGridLayout;
    fg->addWidget(new QLabel(QStringLiteral("Database selection"), filters), 0, 0);
    fg->addWidget(ComboBoxDb, 0, 1, 1, 2);
    fg->addWidget(LabelRec, 0, 3);
    fg->addWidget(new QLabel(QStringLiteral("Source"), filters), 1, 0);
    fg->addWidget(EditSource, 1, 1, 1, 3);
    fg->addWidget(new QLabel(QStringLiteral("Date from"), filters), 2, 0);
    auto* from = new QHBoxLayout;
    from->addWidget(CheckFrom);
    from->addWidget(DateFrom);
    from->addWidget(TimeFrom);
    from->addStretch();
    fg->addLayout(from, 2, 1, 1, 3);
    fg->addWidget(new QLabel(QStringLiteral("to"), filters), 3, 0);
    auto* to = new QHBoxLayout;
    to->addWidget(CheckTo);
    to->addWidget(DateTo);
    to->addWidget(TimeTo);
    to->addStretch();
    fg->addLayout(to, 3, 1, 1, 3);
    fg->addWidget(new QLabel(QStringLiteral("Station Id"), filters), 4, 0);
    fg->addWidget(ComboBoxStation, 4, 1);
    fg->addWidget(new QLabel(QStringLiteral("Seq.No. from/to"), filters), 5, 0);
    fg->addWidget(EditSeqFrom, 5, 1);
    fg->addWidget(EditSeqTo, 5, 2);
    fg->addWidget(new QLabel(QStringLiteral("PDF / XPS catalog"), filters), 6, 0);
    fg->addWidget(EditCatalog, 6, 1, 1, 2);
    auto* cat = new QHBoxLayout;
    cat->addWidget(Button3);
    cat->addWidget(BitBtn2);
    fg->addLayout(cat, 6, 3);
    fg->setColumnStretch(1, 1);
    fg->setColumnStretch(2, 1);
    fg->addWidget(combination, 7, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BitBtnFP);
    buttons->addStretch();
    buttons->addWidget(BitBtnOk);
    buttons->addWidget(BitBtnZero);
    buttons->addWidget(BitBtnCan);
    auto* fl = new QVBoxLayout(filters);
    fl->addLayout(fg);
    fl->addWidget(StringGrid1, 1);
    fl->addLayout(buttons);
    PageControl1->addTab(filters, QStringLiteral("Filters"));

    // --- Result set --------------------------------------------------------------
    auto* result = new QWidget(PageControl1);
    auto* back1 = Glyph(result, QStyle::SP_ArrowBack, QStringLiteral("Back"));
    auto* bar = new QHBoxLayout;
    bar->addWidget(back1);
    const std::pair<QStyle::StandardPixmap, int> nav[] = {{QStyle::SP_MediaSkipBackward, -2},
                                                          {QStyle::SP_MediaSeekBackward, -1},
                                                          {QStyle::SP_MediaSeekForward, 1},
                                                          {QStyle::SP_MediaSkipForward, 2}};
    // The steps are -2 first, -1 prior, 1 next and 2 last. With 10 rows and row 9 current, next
    // gives clamp(10, 0, 9) = 9, so the row stays put. An empty grid returns early, because clamp
    // needs an upper limit that is not below the lower one. Each lambda holds its own copy of
    // step. Only the grid moves here; the model learns of the row when an action calls
    // TakeCurrentRow.
    for (const auto& [icon, step] : nav) {
        auto* b = Glyph(result, icon, QString());
        connect(b, &QToolButton::clicked, this, [this, step = step] {
            const int rows = DBGrid1->rowCount();
            if (rows == 0)
                return;
            const int row = step == -2 ? 0 : step == 2 ? rows - 1 : std::clamp(DBGrid1->currentRow() + step, 0, rows - 1);
            DBGrid1->setCurrentCell(row, 0);
        });
        bar->addWidget(b);
    }
    BitBtnChk = Glyph(result, QStyle::SP_DialogApplyButton, QString());
    BitBtnInfo = Glyph(result, QStyle::SP_FileDialogInfoView, QStringLiteral("Document Info"));
    BitBtnTxt = Glyph(result, QStyle::SP_FileDialogContentsView, QStringLiteral("Text"));
    BitBtnPdf = Glyph(result, QStyle::SP_FileIcon, QStringLiteral("PDF/XPS"));
    BitBtnEinv = Glyph(result, QStyle::SP_ArrowRight, QStringLiteral("E-Invoice"));
    BitBtnRmk = Glyph(result, QStyle::SP_BrowserReload, QStringLiteral("Remake"));
    BitBtnRefresh = Glyph(result, QStyle::SP_BrowserReload, QStringLiteral("Refresh"));
    // Remake was made with the same icon as Refresh; this gives it another, so that the two can be
    // told apart.
    BitBtnRmk->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    for (QToolButton* b : {BitBtnChk, BitBtnInfo, BitBtnTxt, BitBtnPdf, BitBtnEinv, BitBtnRmk, BitBtnRefresh})
        bar->addWidget(b);
    bar->addStretch();
    FileMenu = new QMenu(this);
    QAction* export_file = FileMenu->addAction(QStringLiteral("Export file"));
    QAction* view_file = FileMenu->addAction(QStringLiteral("View file"));
    RemakeMenu = new QMenu(this);
    QAction* current = RemakeMenu->addAction(QStringLiteral("Current record"));
    QAction* first100 = RemakeMenu->addAction(QStringLiteral("100 records"));
    QAction* first1000 = RemakeMenu->addAction(QStringLiteral("1000 records"));
    DBGrid1 = new QTableWidget(0, 0, result);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->verticalHeader()->setDefaultSectionSize(20);
    // With this policy the actions added to the grid itself form its context menu; they are added
    // at the end of the constructor.
    DBGrid1->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* rl = new QVBoxLayout(result);
    rl->addLayout(bar);
    rl->addWidget(DBGrid1, 1);
    PageControl1->addTab(result, QStringLiteral("Result set"));

    // --- Query info -------------------------------------------------------------
    auto* info = new QWidget(PageControl1);
    auto* back2 = Glyph(info, QStyle::SP_ArrowBack, QStringLiteral("Back"));
    MemoInfo = new QPlainTextEdit(info);
    MemoInfo->setReadOnly(true);
    auto* il = new QVBoxLayout(info);
    il->addWidget(back2, 0, Qt::AlignLeft);
    il->addWidget(MemoInfo, 1);
    PageControl1->addTab(info, QStringLiteral("Query info"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    resize(720, 560);

    // --- The model's windows ------------------------------------------------------
    Model.View.ShowResultPage = [this] { PageControl1->setCurrentIndex(1); };
    Model.View.ShowFiltersPage = [this] { PageControl1->setCurrentIndex(0); };
    // The window is filled from the model on every call, so one that is already open changes to
    // the new document and comes to the front.
    Model.View.ShowText = [this] {
        TextForm->Fill(Model.DocText);
        TextForm->show();
        TextForm->raise();
    };
    Model.View.ShowInfo = [this] {
        InfoForm->Fill(Model.DocInfo);
        InfoForm->show();
        InfoForm->raise();
    };
    Model.View.TextVisible = [this] { return TextForm->isVisible(); };
    Model.View.InfoVisible = [this] { return InfoForm->isVisible(); };
    // Qt stacks override cursors, so each call with true needs one with false; otherwise the wait
    // cursor would stay on for the whole application.
    Model.View.WaitCursor = [](bool on) {
        if (on)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };
    Model.View.Beep = [] { QApplication::beep(); };
    Model.View.ShowInFolder = [](const std::string& file) {
        platform::ShellExecute(ExtractFilePath(file), "", "");
    };
    Model.View.OpenDocument = [this](const std::string& file) { OpenDocument(file); };

    // --- Events ------------------------------------------------------------------
    connect(ComboBoxDb, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (filling_)
            return;
        Model.DatabaseChanged(i);
        FillFilters();
    });
    connect(ComboBoxStation, &QComboBox::currentIndexChanged, this, [this] {
        if (filling_)
            return;
        // The other filters are taken first because FillFilters writes all of them back from the
        // model; without this, text typed since the last take would be lost. The values in the
        // property rows are still emptied, since the names are loaded anew.
        TakeFilters();
        Model.StationChanged(QTo1253(ComboBoxStation->currentText()));
        FillFilters();
    });
    connect(BitBtnFP, &QToolButton::clicked, this, [this] {
        // LoadPropertyNames reads the station from the model, so the controls must be taken before
        // it runs.
        TakeFilters();
        Model.LoadPropertyNames();
        FillFilters();
    });
    connect(LabelRec, &QLabel::linkActivated, this, [this] {
        Model.CountRecords();
        FillFilters();
    });
    connect(Button3, &QPushButton::clicked, this, [this] { BrowseCatalog(this, EditCatalog, u"PDF / XPS catalog"); });
    connect(BitBtn2, &QToolButton::clicked, this, [this] { OpenCatalogFolder(EditCatalog); });
    connect(StringGrid1, &QTableWidget::currentCellChanged, this, [this] { PlaceValueButton(); });
    connect(Button1, &QPushButton::clicked, this, [this] { PickValue(); });
    connect(BitBtnOk, &QPushButton::clicked, this, &TQueryDbForm::Query);
    connect(BitBtnRefresh, &QToolButton::clicked, this, &TQueryDbForm::Query);
    connect(BitBtnZero, &QPushButton::clicked, this, &TQueryDbForm::NoData);
    // close() sends a close event, so Cancel goes through closeEvent and its clean-up.
    connect(BitBtnCan, &QPushButton::clicked, this, &QDialog::close);
    connect(back1, &QToolButton::clicked, this, [this] { PageControl1->setCurrentIndex(0); });
    connect(back2, &QToolButton::clicked, this, [this] { PageControl1->setCurrentIndex(0); });

    // Wraps an action on the current row: the grid's row goes to the model first, since the
    // model's row checks look at Result.Current, and the memo shows QueryInfo as it stands
    // afterwards. The action is copied into the slot, which outlives this constructor. The slot
    // takes no arguments, so it fits signals with or without them.
    auto on_row = [this](auto action) {
        return [this, action] {
            TakeCurrentRow();
            action();
            MemoInfo->setPlainText(QFrom1253(Model.QueryInfo));
        };
    };
    connect(BitBtnChk, &QToolButton::clicked, this, on_row([this] { Model.Check(); }));
    connect(BitBtnInfo, &QToolButton::clicked, this, on_row([this] { Model.ShowDocumentInfo(); }));
    connect(BitBtnTxt, &QToolButton::clicked, this, on_row([this] { Model.ShowDocumentText(); }));
    // The button only opens the menu; the row is taken when one of its entries is chosen.
    connect(BitBtnPdf, &QToolButton::clicked, this,
            [this] { FileMenu->popup(BitBtnPdf->mapToGlobal(QPoint(0, BitBtnPdf->height()))); });
    connect(export_file, &QAction::triggered, this, on_row([this] { Model.ExportOrViewFile(false); }));
    connect(view_file, &QAction::triggered, this, on_row([this] { Model.ExportOrViewFile(true); }));
    connect(BitBtnEinv, &QToolButton::clicked, this, on_row([this] { Model.ResendEinvoice(); }));
    connect(BitBtnRmk, &QToolButton::clicked, this, [this] { RemakeMenu->popup(QCursor::pos()); });
    // Remaking one record needs the row selected in the grid, so it is taken first. The two
    // entries below start from the first row whatever is selected, so they do not take it.
    connect(current, &QAction::triggered, this, [this] {
        TakeCurrentRow();
        if (const std::optional<cDOCKEY> key = Model.CurrentRecordKey())
            RemakeSelected({*key});
    });
    connect(first100, &QAction::triggered, this, [this] { RemakeSelected(Model.FirstKeys(100)); });
    connect(first1000, &QAction::triggered, this, [this] { RemakeSelected(Model.FirstKeys(1000)); });
    connect(DBGrid1, &QTableWidget::cellDoubleClicked, this, on_row([this] { Model.ExportOrViewFile(true); }));
    connect(DBGrid1, &QTableWidget::cellClicked, this, on_row([this] { Model.CellClick(); }));
    // The same actions as on the button bar, offered on a right click in the grid. They are held
    // as std::function so that lambdas of different types fit in one array.
    const std::pair<const char*, std::function<void()>> context[] = {
        {"Properties", [this] { Model.ShowDocumentInfo(); }},
        {"Text", [this] { Model.ShowDocumentText(); }},
        {"Export file", [this] { Model.ExportOrViewFile(false); }},
        {"View file", [this] { Model.ExportOrViewFile(true); }},
        {"E-Invoice", [this] { Model.ResendEinvoice(); }},
    };
    for (const auto& [caption, action] : context) {
        auto* a = new QAction(QString::fromLatin1(caption), DBGrid1);
        connect(a, &QAction::triggered, this, on_row(action));
        // The name lets FillResult find this entry among the grid's actions and switch it on or
        // off with the button.
        if (std::string(caption) == "E-Invoice")
            a->setObjectName(QStringLiteral("einv"));
        DBGrid1->addAction(a);
    }
}

TQueryDbForm::~TQueryDbForm() = default;

void TQueryDbForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, for example when a minimised window is
    // restored. Running FormShow then would reset the dates and the property filters in the middle
    // of the work.
    if (event->spontaneous())
        return;
    Model.FormShow();
    FillFilters();
    FillResult();
}

// The helper windows are hidden first, as they show documents of the result that FormClose drops,
// and the PDF view may show a file from the work folder that goes with it. FillResult then empties
// the grid to match the model.
void TQueryDbForm::closeEvent(QCloseEvent* event)
{
    TextForm->hide();
    InfoForm->hide();
    if (pdf_view_)
        pdf_view_->hide();
    Model.FormClose();
    FillResult();
    QDialog::closeEvent(event);
}

// Rewrites every filter control from the model, so anything typed and not yet taken is replaced.
// filling_ is set throughout, because clearing and selecting in the combo boxes raises their
// change signals. A DbIndex of -1 leaves the database box without a selection.
void TQueryDbForm::FillFilters()
{
    filling_ = true;
    ComboBoxDb->clear();
    for (const std::string& a : Model.Aliases)
        ComboBoxDb->addItem(QFrom1253(a));
    ComboBoxDb->setCurrentIndex(Model.DbIndex);
    ComboBoxDb->setToolTip(QFrom1253(Model.DbHint));
    const QString station = ComboBoxStation->currentText();
    ComboBoxStation->clear();
    ComboBoxStation->addItem(QString());
    for (const std::string& s : Model.Stations)
        ComboBoxStation->addItem(QFrom1253(s));
    // Entry 0 is the blank one, meaning no station chosen. findText returns -1 for a station that
    // is not in the list, and max turns that into 0, the blank entry.
    ComboBoxStation->setCurrentIndex(std::max(0, ComboBoxStation->findText(QFrom1253(Model.StationText))));
    (void)station;
    // The link exists only so that a click raises linkActivated, which counts the records. The
    // caption is escaped because the label reads its text as HTML.
    LabelRec->setText(QStringLiteral("<a href=\"#\" style=\"color:blue\">") +
                      QFrom1253(Model.RecordsCaption).toHtmlEscaped() + QStringLiteral("</a>"));
    EditSource->setText(QFrom1253(Model.Source));
    CheckFrom->setChecked(Model.FromTicked);
    DateFrom->setDate(DateOfDay(Model.FromDate));
    TimeFrom->setTime(TimeOfDay(Model.FromDate));
    CheckTo->setChecked(Model.ToTicked);
    DateTo->setDate(DateOfDay(Model.ToDate));
    TimeTo->setTime(TimeOfDay(Model.ToDate));
    EditSeqFrom->setText(QFrom1253(Model.SeqFromText));
    EditSeqTo->setText(QFrom1253(Model.SeqToText));
    EditCatalog->setText(QFrom1253(Model.Catalog));
    RadioAnd->setChecked(Model.AndMode);
    RadioOr->setChecked(!Model.AndMode);
    MemoInfo->setPlainText(QFrom1253(Model.QueryInfo));
    FillGrid();
    filling_ = false;
}

// Property i of the model stands in row i + 1, below the word row; TakeFilters and PickValue rely
// on the same shift. The table owns its items and deletes an old one when setItem replaces it.
void TQueryDbForm::FillGrid()
{
    StringGrid1->setRowCount(1 + static_cast<int>(Model.Properties.size()));
    auto fixed = [](const std::string& text) {
        auto* item = new QTableWidgetItem(QFrom1253(text));
        // Without the editable and selectable flags the cell can be read but not changed. The
        // names and the unused "Value To" cell of the word row are made this way.
        item->setFlags(Qt::ItemIsEnabled);
        item->setBackground(QApplication::palette().button());
        return item;
    };
    StringGrid1->setItem(0, 0, fixed(kWordRow));
    StringGrid1->setItem(0, 1, new QTableWidgetItem(QFrom1253(Model.Word)));
    StringGrid1->setItem(0, 2, fixed(""));
    for (int i = 0; i < static_cast<int>(Model.Properties.size()); ++i) {
        const cPROPFILTER& p = Model.Properties[i];
        StringGrid1->setItem(i + 1, 0, fixed(p.Name));
        StringGrid1->setItem(i + 1, 1, new QTableWidgetItem(QFrom1253(p.From)));
        StringGrid1->setItem(i + 1, 2, new QTableWidgetItem(QFrom1253(p.To)));
    }
    // The rows may have changed under the button, so it stays hidden until the current cell
    // changes again.
    Button1->hide();
}

// Reads the controls into the model without running anything. Property names are not read back,
// since their cells cannot be edited; only the two value columns are. The loop stops at the
// shorter of the model's list and the grid, and a cell without an item counts as empty.
void TQueryDbForm::TakeFilters()
{
    Model.DbIndex = ComboBoxDb->currentIndex();
    Model.StationText = QTo1253(ComboBoxStation->currentText());
    Model.Source = QTo1253(EditSource->text());
    Model.FromTicked = CheckFrom->isChecked();
    Model.FromDate = DateTimeOf(DateFrom->date(), TimeFrom->time());
    Model.ToTicked = CheckTo->isChecked();
    Model.ToDate = DateTimeOf(DateTo->date(), TimeTo->time());
    Model.SeqFromText = QTo1253(EditSeqFrom->text());
    Model.SeqToText = QTo1253(EditSeqTo->text());
    Model.Catalog = QTo1253(EditCatalog->text());
    Model.AndMode = RadioAnd->isChecked();
    auto text = [this](int row, int column) {
        const QTableWidgetItem* item = StringGrid1->item(row, column);
        return item ? QTo1253(item->text()) : std::string();
    };
    Model.Word = text(0, 1);
    for (int i = 0; i < static_cast<int>(Model.Properties.size()) && i + 1 < StringGrid1->rowCount(); ++i) {
        Model.Properties[i].From = text(i + 1, 1);
        Model.Properties[i].To = text(i + 1, 2);
    }
}

// Redraws the grid from Result, titles included, as clear() removes those too. The PDFZIP column
// is found by its exact name and shown as words, while the model keeps the number read from the
// database. If it is the third column, pdfzip is 2; if the query has no such column it stays -1
// and matches nothing.
void TQueryDbForm::FillResult()
{
    const cRESULTSET& r = Model.Result;
    DBGrid1->clear();
    DBGrid1->setColumnCount(static_cast<int>(r.Columns.size()));
    DBGrid1->setRowCount(static_cast<int>(r.Rows.size()));
    QStringList titles;
    int pdfzip = -1;
    for (int c = 0; c < static_cast<int>(r.Columns.size()); ++c) {
        titles << QFrom1253(r.Columns[c]);
        if (r.Columns[c] == "PDFZIP")
            pdfzip = c;
    }
    DBGrid1->setHorizontalHeaderLabels(titles);
    for (int i = 0; i < static_cast<int>(r.Rows.size()); ++i)
        for (int c = 0; c < static_cast<int>(r.Rows[i].size()); ++c) {
            const std::string& v = r.Rows[i][c];
            DBGrid1->setItem(i, c,
                             new QTableWidgetItem(QFrom1253(c == pdfzip ? cQUERYDB::StorageTypeText(std::atoi(v.c_str()))
                                                                        : v)));
        }
    // The width calls are made only for columns that exist, since the result may have few columns
    // or, after a failed query, none.
    if (DBGrid1->columnCount() > 2)
        DBGrid1->resizeColumnToContents(2);
    if (DBGrid1->columnCount() > 3)
        DBGrid1->setColumnWidth(3, 120);
    if (r.Current >= 0)
        DBGrid1->setCurrentCell(r.Current, 0);
    DBGrid1->setToolTip(QFrom1253(Model.ResultHint));
    BitBtnPdf->setEnabled(Model.PdfEnabled);
    // The e-invoice button and its context entry are enabled only if a dialog has been set.
    // EinvDialog is a public member that can be set after construction, so this is tested at each
    // refill.
    BitBtnEinv->setEnabled(static_cast<bool>(Model.EinvDialog));
    for (QAction* a : DBGrid1->actions())
        if (a->objectName() == "einv")
            a->setEnabled(static_cast<bool>(Model.EinvDialog));
    MemoInfo->setPlainText(QFrom1253(Model.QueryInfo));
}

// currentRow() is -1 when no row is current, the same value the model uses for none.
void TQueryDbForm::TakeCurrentRow()
{
    Model.Result.Current = DBGrid1->currentRow();
}

// The order matters: the model reads its own fields, not the controls, so they must be taken
// before the run, and the grid is filled once the rows are in.
void TQueryDbForm::Query()
{
    TakeFilters();
    Model.RunQuery();
    FillResult();
}

void TQueryDbForm::NoData()
{
    TakeFilters();
    Model.RunNoData();
    FillResult();
}

void TQueryDbForm::RemakeSelected(const std::vector<cDOCKEY>& keys)
{
    // FirstKeys leaves Result.Current where its walk stopped, so the grid is moved to that row.
    // After "Current record" it is the row already selected.
    if (Model.Result.Current >= 0)
        DBGrid1->setCurrentCell(Model.Result.Current, 0);
    // The connection is tested before the dialog opens, so the operator does not fill it in for
    // nothing. The alias and position are read from the dialog's model after it was accepted.
    if (!Model.RemakeReady())
        return;
    if (RemakeForm->exec() != QDialog::Accepted)
        return;
    Model.RemakeKeys(keys, RemakeForm->Model.Alias(), RemakeForm->Model.Position());
}

void TQueryDbForm::PlaceValueButton()
{
    const int row = StringGrid1->currentRow();
    const int column = StringGrid1->currentColumn();
    // Only the two value columns of the property rows get the button. Row 0 is the word row, and a
    // row of -1 means that no cell is current.
    if (row < 1 || (column != 1 && column != 2)) {
        Button1->hide();
        return;
    }
    const QRect cell = StringGrid1->visualRect(StringGrid1->model()->index(row, column));
    // Makes a square as high as the cell, flush with its right edge. QRect::right() is the last
    // pixel inside the rectangle, hence the + 1: for a cell from x 180 to 339 that is 22 high, the
    // button starts at 339 - 22 + 1 = 318 and covers 318 to 339.
    Button1->setGeometry(cell.right() - cell.height() + 1, cell.top(), cell.height(), cell.height());
    Button1->show();
    Button1->raise();
}

void TQueryDbForm::PickValue()
{
    const int row = StringGrid1->currentRow();
    const int column = StringGrid1->currentColumn();
    // Looking up values needs a chosen database and a row that has a property in the model. Row 1
    // stands for Properties[0], so row - 1 must lie within the list.
    if (!Model.Database() || row < 1 || (column != 1 && column != 2) ||
        row - 1 >= static_cast<int>(Model.Properties.size()))
        return;
    SearchForm->SetProperty(Model.Properties[row - 1].Name);
    if (SearchForm->exec() != QDialog::Accepted)
        return;
    // The value goes into the cell only; the model gets it with the next TakeFilters. On Cancel
    // the cell keeps what it had.
    StringGrid1->setItem(row, column, new QTableWidgetItem(QFrom1253(SearchForm->Chosen)));
}

void TQueryDbForm::OpenDocument(const std::string& file)
{
    // A PDF is shown in the system's own PDF view; other kinds go to the
    // desktop's program for them.
    if (platform::AnsiLowerCase(ExtractFileExt(file)) == ".pdf") {
        // The view is made for the first PDF and used again for later ones. It is hidden while
        // SetPdf changes the file, then shown and brought to the front.
        if (!pdf_view_)
            pdf_view_ = new TPdfViewForm(this, nullptr);
        pdf_view_->hide();
        pdf_view_->SetPdf(file);
        pdf_view_->show();
        pdf_view_->raise();
        return;
    }
    platform::ShellExecute(file, "", "");
}
