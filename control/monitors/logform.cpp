/*
 * Builds the log window and the purge dialog and passes each user action on to Model, which holds
 * the lines, and to Chart, which counts and draws them. A double click on a log file leads through
 * LoadLogFile to BitBtnReloadClick, which loads, fills the types list and filters, and then to
 * ComputeRequestChart. The details table keeps no rows of its own but reads Model when painted, so
 * lines_model_ must be reset after each load or filter. The time count is worked out only when its
 * page is opened, and a reload empties it. Text is converted between code page 1253 and Qt strings
 * where it enters or leaves a widget.
 */
#include "control/monitors/logform.h"

#include "desktop/browsefolder.h"
#include "desktop/qtext.h"
#include "platform/base/text.h"
#include "support/environ/environ.h"
#include "support/environ/msgbox.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QShowEvent>
#include <QSignalBlocker>

#include <algorithm>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

using desktop::QFrom1253;
using desktop::QTo1253;

// The details list's rows, asked for as they are shown.
class cLOGLINESMODEL : public QAbstractTableModel {
public:
    explicit cLOGLINESMODEL(const cLOGANALYZER& model, QObject* parent) : QAbstractTableModel(parent), model_(model) {}
    int rowCount(const QModelIndex& parent) const override
    {
        // A valid parent means Qt is asking for the children of a cell; a flat table has none.
        return parent.isValid() ? 0 : static_cast<int>(model_.Visible.size());
    }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 3; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || index.row() >= static_cast<int>(model_.Visible.size()))
            return {};
        // Visible holds positions in Lines, not lines, so each row is looked up in two steps and a
        // filter does not have to copy any text.
        const cLOGINFO& line = model_.Lines[model_.Visible[index.row()]];
        switch (index.column()) {
        case 0:
            return QFrom1253(line.TimeText);
        case 1:
            return QFrom1253(line.TypeText);
        default:
            return QFrom1253(line.MessageText);
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        static const char* const names[] = {"Time", "Type", "Message"};
        return QString::fromLatin1(names[section]);
    }
    // Called after Model has already changed. The view then drops what it knew of the rows and
    // asks again for their count and contents.
    void Reset()
    {
        beginResetModel();
        endResetModel();
    }

private:
    const cLOGANALYZER& model_;
};

namespace {

// Keeps the node's kind on the tree item, since an icon cannot be asked what it shows;
// TreeView1DblClick uses it to tell log files from folders.
constexpr int kIconRole = Qt::UserRole + 1;

QIcon TreeIcon(int kind)
{
    // The kind is used directly as the index, so a new kind of icon needs a colour here as well.
    static const QColor colours[] = {QColor(0xc0, 0x90, 0x20), QColor(0xe0, 0xc0, 0x50), QColor(0x40, 0x70, 0xc0)};
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(colours[kind].darker());
    painter.setBrush(colours[kind]);
    if (kind == ICON_LOGFILE) {
        painter.drawRect(3, 1, 10, 13);
        painter.setPen(Qt::white);
        painter.drawLine(5, 5, 11, 5);
        painter.drawLine(5, 8, 11, 8);
    } else {
        painter.drawRect(1, 4, 14, 10);
        painter.drawRect(1, 2, 6, 2);
    }
    return QIcon(pixmap);
}

void AddNodes(QTreeWidgetItem* parent, const std::vector<cCATALOGNODE>& nodes)
{
    for (const cCATALOGNODE& node : nodes) {
        // Giving the parent to the constructor appends the item and hands over its ownership, so
        // clearing the tree frees the whole branch.
        auto* item = new QTreeWidgetItem(parent, {QFrom1253(node.Caption)});
        item->setIcon(0, TreeIcon(node.Icon));
        item->setData(0, kIconRole, node.Icon);
        AddNodes(item, node.Children);
    }
}

QPushButton* Button(const char* text, const char* hint, QWidget* parent)
{
    auto* button = new QPushButton(QString::fromLatin1(text), parent);
    button->setToolTip(QString::fromLatin1(hint));
    return button;
}

} // namespace

TPurgeForm::TPurgeForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Purge logbooks"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Purge logbooks till (inclusive)"), this));
    DateTimePicker1 = new QDateEdit(this);
    DateTimePicker1->setCalendarPopup(true);
    DateTimePicker1->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    row->addWidget(DateTimePicker1);
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Purge"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(395, 107);
}

void TPurgeForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Set anew at each showing, so an earlier choice is not kept and today's log is not included
    // unless the user picks it.
    DateTimePicker1->setDate(QDate::currentDate().addDays(-1));
}

void TChartImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0xf0, 0xf0, 0xf0));
    // The picture is stretched to the widget, so one drawn for another size still fills it until
    // DrawChart makes a new one.
    if (!Picture.isNull())
        painter.drawImage(rect(), Picture);
}

// Without an environment object the model works from the current directory.
TLogForm::TLogForm(QWidget* parent, TPurgeForm* purge)
    : QWidget(parent), Model(TheEnviron ? TheEnviron->DataDir : std::string(".")), purge_(purge)
{
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
    setWindowTitle(QStringLiteral("Log Analyzer"));
    setMinimumSize(400, 300);
    resize(592, 376);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    PageControl1 = new QTabWidget(this);
    layout->addWidget(PageControl1, 1);
    StatusBar1 = new QStatusBar(this);
    layout->addWidget(StatusBar1);

    // "Logbook"
    auto* logbook = new QWidget;
    auto* logbook_layout = new QVBoxLayout(logbook);
    TreeView1 = new QTreeWidget(logbook);
    TreeView1->setHeaderHidden(true);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    logbook_layout->addWidget(TreeView1, 1);
    auto* logbook_buttons = new QHBoxLayout;
    BitBtnPurge = Button("Purge", "Purge now", logbook);
    BitBtnRelog = Button("Refresh", "Refresh", logbook);
    BitBtnAdd = Button("Add", "Add external catalog", logbook);
    logbook_buttons->addWidget(BitBtnPurge);
    logbook_buttons->addWidget(BitBtnRelog);
    logbook_buttons->addWidget(BitBtnAdd);
    logbook_buttons->addStretch(1);
    logbook_layout->addLayout(logbook_buttons);
    // The order of the addTab calls sets the page numbers used elsewhere: 0 for the logbook, 1 for
    // the analysis, 2 for the details and 3 for the time count. LoadLogFile, PageChanged and
    // resizeEvent rely on them.
    PageControl1->addTab(logbook, QStringLiteral("Logbook"));

    // "Analysis"
    auto* analysis = new QWidget;
    auto* analysis_layout = new QVBoxLayout(analysis);
    Image1 = new TChartImage(analysis);
    analysis_layout->addWidget(Image1, 1);
    auto* radios = new QHBoxLayout;
    radios->addWidget(new QLabel(QStringLiteral("Analysis:"), analysis));
    RadioButton1 = new QRadioButton(QStringLiteral("Per hour"), analysis);
    RadioButton2 = new QRadioButton(QStringLiteral("Per 1/2 hour"), analysis);
    RadioButton3 = new QRadioButton(QStringLiteral("Per 10 minutes"), analysis);
    RadioButton1->setChecked(true);
    radios->addWidget(RadioButton1);
    radios->addWidget(RadioButton2);
    radios->addWidget(RadioButton3);
    radios->addStretch(1);
    radios->addWidget(new QLabel(QStringLiteral("Records in time"), analysis));
    analysis_layout->addLayout(radios);
    PageControl1->addTab(analysis, QStringLiteral("Analysis"));

    // "Details"
    auto* details = new QWidget;
    auto* details_layout = new QVBoxLayout(details);
    ListView1 = new QTableView(details);
    // The table model keeps a reference to Model, so it has to work with this form's own member
    // and not with a copy.
    lines_model_ = new cLOGLINESMODEL(Model, this);
    ListView1->setModel(lines_model_);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->verticalHeader()->hide();
    // The hidden header still decides the row height, here one line of text plus 4 pixels.
    ListView1->verticalHeader()->setDefaultSectionSize(ListView1->fontMetrics().height() + 4);
    ListView1->setColumnWidth(0, 100);
    ListView1->setColumnWidth(1, 40);
    ListView1->setColumnWidth(2, 400);
    ListView1->horizontalHeader()->setStretchLastSection(true);
    details_layout->addWidget(ListView1, 1);
    auto* filter_row = new QHBoxLayout;
    filter_row->addWidget(new QLabel(QStringLiteral("Log types"), details));
    EditLogTypes = new QLineEdit(details);
    EditLogTypes->setReadOnly(true);
    EditLogTypes->setMaximumWidth(80);
    // The read-only edit serves as the button of a drop-down list: eventFilter catches the mouse
    // press and opens or closes LogTypesBox.
    EditLogTypes->installEventFilter(this);
    filter_row->addWidget(EditLogTypes);
    filter_row->addWidget(new QLabel(QStringLiteral("Filter"), details));
    EditFilter = new QLineEdit(details);
    filter_row->addWidget(EditFilter, 1);
    CheckBoxInc = new QCheckBox(QStringLiteral("Incl."), details);
    CheckBoxInc->setChecked(true);
    filter_row->addWidget(CheckBoxInc);
    BitBtnRefresh = Button("Apply", "Apply filter", details);
    BitBtnReload = Button("Reload", "Reload file", details);
    filter_row->addWidget(BitBtnRefresh);
    filter_row->addWidget(BitBtnReload);
    details_layout->addLayout(filter_row);
    LabelName = new QLabel(details);
    details_layout->addWidget(LabelName);
    // Belongs to no layout, so it can lie over the table; eventFilter places it by hand each time
    // it opens.
    LogTypesBox = new QListWidget(details);
    LogTypesBox->hide();
    LogTypesBox->installEventFilter(this);
    PageControl1->addTab(details, QStringLiteral("Details"));

    // "Time count"
    ListView2 = new QTreeWidget;
    ListView2->setRootIsDecorated(false);
    ListView2->setHeaderLabels({QStringLiteral("Time"), QStringLiteral("File"), QStringLiteral("Time elapsed #1"),
                                QStringLiteral("Time elapsed #2")});
    ListView2->setColumnWidth(0, 100);
    ListView2->setColumnWidth(1, 120);
    ListView2->setColumnWidth(2, 120);
    ListView2->setColumnWidth(3, 120);
    ListView2->header()->setStretchLastSection(false);
    ListView2->headerItem()->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    ListView2->headerItem()->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    PageControl1->addTab(ListView2, QStringLiteral("Time count"));

    // Connected only after all pages are in place. Adding the first tab already changes the
    // current page, and PageChanged would then use widgets that have not been created.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) { PageChanged(index); });
    connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, [this] { TreeView1DblClick(); });
    connect(BitBtnRelog, &QPushButton::clicked, this, [this] { RefreshTree(); });
    connect(BitBtnAdd, &QPushButton::clicked, this, [this] { BitBtnAddClick(); });
    connect(BitBtnPurge, &QPushButton::clicked, this, [this] { BitBtnPurgeClick(); });
    connect(BitBtnReload, &QPushButton::clicked, this, [this] { BitBtnReloadClick(); });
    connect(BitBtnRefresh, &QPushButton::clicked, this, [this] { BitBtnRefreshClick(); });
    // A click on the "Time" heading applies the filter again, like the "Apply" button; the other
    // headings do nothing here.
    connect(ListView1->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (section == 0)
            BitBtnRefreshClick();
    });
    for (QRadioButton* radio : {RadioButton1, RadioButton2, RadioButton3})
        connect(radio, &QRadioButton::clicked, this, [this] { ComputeRequestChart(); });
    // Rows and Model.Types share one order, so the row is the index. A tick only changes the flag;
    // the table follows when the filter is next applied.
    connect(LogTypesBox, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        const int row = LogTypesBox->row(item);
        if (row >= 0 && row < static_cast<int>(Model.Types.size()))
            Model.Types[row].Checked = item->checkState() == Qt::Checked;
    });

    // A failure is reported but does not stop the window from being built.
    if (const std::string error = Model.LoadCatalogList(); !error.empty())
        ShowMessage(error);
}

TLogForm::~TLogForm() = default;

void TLogForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A spontaneous event comes from the window system, for instance when a minimised window is
    // restored; the page and the tree then stay as the user left them.
    if (event->spontaneous())
        return;
    PageControl1->setCurrentIndex(0);
    RefreshTree();
    LabelName->clear();
    LogTypesBox->hide();
    // Made at the first showing and kept afterwards. Until then ComputeRequestChart and DrawChart
    // return without doing anything.
    if (!Chart)
        Chart = std::make_unique<cCHART>();
}

void TLogForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // With another page in front nothing is drawn; PageChanged draws at the current size when the
    // chart page is opened.
    if (PageControl1->currentIndex() == 1)
        DrawChart();
}

bool TLogForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == EditLogTypes && event->type() == QEvent::MouseButtonPress) {
        if (LogTypesBox->isVisible()) {
            HideTypes();
        } else {
            // The list is positioned within its parent, so the edit's corner is first converted to
            // that parent's coordinates. Subtracting the height then puts the list right above the
            // edit.
            const QPoint at = EditLogTypes->mapTo(LogTypesBox->parentWidget(), QPoint(0, 0));
            // Each type gets 24 pixels plus 4 for the frame, with room for at least one row and a
            // limit of 160: 3 types give 76, while 7 would give 172 and are cut to 160, leaving
            // the rest to scrolling.
            const int height = std::min(160, 24 * std::max<int>(1, static_cast<int>(Model.Types.size())) + 4);
            LogTypesBox->setGeometry(at.x(), at.y() - height, 200, height);
            LogTypesBox->show();
            LogTypesBox->raise();
            LogTypesBox->setFocus();
        }
        // The press is used up here, so the edit does not act on it as well.
        return true;
    }
    // A click on the types' edit hides the list itself.
    if (watched == LogTypesBox && event->type() == QEvent::FocusOut && LogTypesBox->isVisible() &&
        QApplication::focusWidget() != EditLogTypes)
        HideTypes();
    return QWidget::eventFilter(watched, event);
}

void TLogForm::HideTypes()
{
    LogTypesBox->hide();
    // The edit shows the ticked types as text, so it is brought up to date whenever the list
    // closes.
    ShowCheckedTypes();
}

void TLogForm::PageChanged(int index)
{
    if (LogTypesBox->isVisible())
        HideTypes();
    if (index == 1) {
        DrawChart();
    } else if (index == 3 && TimeCount.empty()) {
        TimeCount = PairTimes(Model.Lines);
        FillTimeCount();
    }
}

void TLogForm::RefreshTree()
{
    TreeView1->clear();
    // The roots are added in the order Model gives them. TreeView1DblClick hands a root's position
    // back to FileOfNode, so sorting the tree here would open files from the wrong catalog.
    for (const cCATALOGNODE& root : Model.Tree()) {
        auto* item = new QTreeWidgetItem(TreeView1, {QFrom1253(root.Caption)});
        item->setIcon(0, TreeIcon(root.Icon));
        item->setData(0, kIconRole, root.Icon);
        AddNodes(item, root.Children);
        item->setExpanded(true);
    }
}

void TLogForm::TreeView1DblClick()
{
    QTreeWidgetItem* item = TreeView1->currentItem();
    if (!item || item->data(0, kIconRole).toInt() != ICON_LOGFILE || !item->parent())
        return;
    QTreeWidgetItem* parent = item->parent();
    // A log file lies either directly below a root, with an empty subfolder, or one folder deeper;
    // the root is the parent or the grandparent accordingly.
    QTreeWidgetItem* root = parent->parent() ? parent->parent() : parent;
    const std::string subfolder = parent->parent() ? QTo1253(parent->text(0)) : std::string();
    const std::string caption = QTo1253(item->text(0));
    // Only the part of the caption before the first blank is the name; a caption without a blank
    // is taken whole. "x.log 12" under "old" gives "old/x.log".
    const std::string name =
        (subfolder.empty() ? std::string() : subfolder + "/") + caption.substr(0, caption.find(' '));
    LabelName->setText(QFrom1253(name));
    StatusBar1->showMessage(QFrom1253("Loading " + name + ". Please wait..."));
    // Loading runs in this thread and holds up the event loop, so the message has to be painted at
    // once to be seen.
    StatusBar1->repaint();
    LoadLogFile(Model.FileOfNode(TreeView1->indexOfTopLevelItem(root), subfolder, caption));
}

void TLogForm::LoadLogFile(const std::string& path)
{
    // Must come before the page switch. Switching to the chart page asks for a drawing while the
    // old counts are still there; the disarmed chart skips that request and arms itself for the
    // one made after the load.
    if (Chart)
        Chart->IsArmed = false;
    PageControl1->setCurrentIndex(1);
    // The path must be set before BitBtnReloadClick, which loads whatever OpenPath names. The
    // filter is also reset first, so words typed for the previous file do not carry over.
    Model.OpenPath = path;
    EditFilter->clear();
    CheckBoxInc->setChecked(true);
    BitBtnReloadClick();
    try {
        ComputeRequestChart();
    } catch (const std::exception& e) {
        ShowMessage(e.what());
    }
}

void TLogForm::FillTypesBox()
{
    // Setting a check state fires itemChanged, whose handler writes to Model.Types, the very list
    // being read here. The signals stay blocked until the method returns.
    QSignalBlocker block(LogTypesBox);
    LogTypesBox->clear();
    for (const cLOGTYPE& type : Model.Types) {
        auto* item = new QListWidgetItem(QFrom1253(type.Label), LogTypesBox);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(type.Checked ? Qt::Checked : Qt::Unchecked);
    }
}

void TLogForm::BitBtnReloadClick()
{
    // Cleared before loading, so times of the previous file do not survive a failed load either.
    TimeCount.clear();
    const bool loaded = Model.Load(Model.OpenPath);
    // Done whether or not the load succeeded, so the table and the types list match what the model
    // holds now.
    lines_model_->Reset();
    FillTypesBox();
    if (!loaded) {
        ShowMessage("Could not open log file!");
        return;
    }
    ShowCheckedTypes();
    BitBtnRefreshClick();
}

void TLogForm::ShowCheckedTypes()
{
    EditLogTypes->setText(QFrom1253(Model.CheckedTypesText()));
}

void TLogForm::BitBtnRefreshClick()
{
    Model.Filter(QTo1253(EditFilter->text()), CheckBoxInc->isChecked());
    // The filter has changed which lines are visible, and the view learns of it only through this
    // reset.
    lines_model_->Reset();
}

void TLogForm::BitBtnPurgeClick()
{
    if (purge_->exec() != QDialog::Accepted)
        return;
    // Accepting only hides the dialog, so its date can still be read; it changes at the next
    // showing.
    const QDate date = purge_->DateTimePicker1->date();
    platform::SYSTEMTIME day;
    day.wYear = static_cast<platform::WORD>(date.year());
    day.wMonth = static_cast<platform::WORD>(date.month());
    day.wDay = static_cast<platform::WORD>(date.day());
    Model.Purge(day);
    RefreshTree();
}

void TLogForm::BitBtnAddClick()
{
    std::u16string folder;
    if (desktop::BrowseForFolder(this, u"External log catalog", folder))
        AddCatalog(platform::WideTo1253(folder));
}

void TLogForm::AddCatalog(const std::string& folder)
{
    if (const std::string error = Model.AddCatalog(folder); !error.empty())
        ShowMessage(error);
    // The tree is rebuilt after an error too, so it shows the catalogs the model has in either
    // case.
    RefreshTree();
}

void TLogForm::ComputeRequestChart()
{
    if (!Chart)
        return;
    // These are the interval counts that BucketOf tells apart; the third button is the remaining
    // case.
    const int buckets = RadioButton1->isChecked() ? 24 : RadioButton2->isChecked() ? 48 : 144;
    // Counts all loaded lines, not just the visible ones, so the type and word filters do not
    // affect the chart.
    const int total = Chart->Compute(Model.Lines, buckets);
    DrawChart();
    StatusBar1->showMessage(QString::number(total) + QStringLiteral(" total requests"));
}

void TLogForm::DrawChart()
{
    if (!Chart)
        return;
    // Read before the call because Draw arms the chart itself. After a skipped request the new
    // image has never been filled, so the old picture must stay.
    const bool draws = Chart->IsArmed;
    // A widget without any area would give a null image, which cannot be painted on; one pixel is
    // the least.
    QImage picture(Image1->size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    Chart->Draw(picture);
    if (draws) {
        Image1->Picture = picture;
        Image1->update();
    }
}

void TLogForm::FillTimeCount()
{
    // Repainting is held back until all rows are in, which keeps a long log from redrawing the
    // list again and again.
    ListView2->setUpdatesEnabled(false);
    ListView2->clear();
    // The map runs by document number, so the rows are in that order and not by time of arrival.
    for (const auto& [number, entry] : TimeCount) {
        auto* item = new QTreeWidgetItem(ListView2, {QFrom1253(entry.StartText), QString::number(number),
                                                     QFrom1253(ElapsedText(entry, 1)),
                                                     QFrom1253(ElapsedText(entry, 2))});
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    }
    ListView2->setUpdatesEnabled(true);
}
