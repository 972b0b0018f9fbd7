/*
 * Checks print files against the form of a print action and lists whether each is covered. Dropped
 * paths or the listed rows become a cUNPROCJOB, StartRun hands it to run_, and the run's events
 * are queued back to the window's thread, where TakeRow fills the list and RunEnded unlocks the
 * window. settings_ must be filled by FillLists before a definition is looked up, and entries_
 * must match the running job, because results refer to entries by index. busy_ spans a run and
 * keeps a second one from starting.
 */
#include "control/designer/views/checkunprocform.h"

#include "control/designer/checks/unproccheck.h"
#include "control/designer/views/gdiviewform.h"
#include "control/designer/views/selxmlform.h"
#include "control/designer/views/viewparts.h"
#include "desktop/qtext.h"
#include "platform/registry/registry.h"
#include "support/environ/environ.h"
#include "support/text/strutil.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <limits>

using desktop::QFrom1253;
using desktop::QTo1253;

namespace {

// The order is that of the header labels set in the constructor, so a new column must go in at the
// same place in both. SetRowEntry writes COL_TAB and COL_MC as plain 0 and 1.
enum { COL_TAB, COL_MC, COL_FILE, COL_STATUS, COL_PATH, COL_PAGES, COL_SIZE, COL_FIELD };

} // namespace

std::string XmlEntryText(const cIFKEYMAP& definition, int action)
{
    // Definition 12 with Alias "Inv" and action 1 using inv.xml gives "12# Inv VTAB#1 inv.xml".
    // The action must be a valid index, as it is not checked here. ParseXmlEntry depends on this
    // layout, so the two change together.
    return std::to_string(definition.Id) + "# " + definition.Alias + " VTAB#" + std::to_string(action) + " " +
           definition.Actions[static_cast<std::size_t>(action)].XmlFile;
}

bool ParseXmlEntry(const std::string& entry, int& definition, int& action)
{
    // The marker tells a real entry from a line such as "No second file"; without it both outputs
    // stay untouched.
    const std::size_t vtab = entry.find("VTAB#");
    if (vtab == std::string::npos)
        return false;
    definition = StrToIntDef(entry.substr(0, entry.find('#')), 0);
    // Skips the 5 characters of the marker and takes only the digits after it: "12# Inv VTAB#1
    // inv.xml" gives definition 12 and action 1, without the file name.
    std::size_t end = vtab + 5;
    while (end < entry.size() && entry[end] >= '0' && entry[end] <= '9')
        ++end;
    action = StrToIntDef(entry.substr(vtab + 5, end - vtab - 5), 0);
    return true;
}

TCheckUnprocForm::TCheckUnprocForm(cENVIRON& environ, TSelXMLForm* editor, QWidget* parent)
    : QWidget(parent, Qt::Window), environ_(environ), editor_(editor)
{
    setWindowTitle(QStringLiteral("Check Unprocessed"));
    setMinimumSize(645, 415);
    setAcceptDrops(true);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QGridLayout;
    top->addWidget(new QLabel(QStringLiteral("XML file:"), this), 0, 0);
    cb1stXml = new QComboBox(this);
    cb2ndXml = new QComboBox(this);
    // The two labels are links: a click says which entry the search text
    // belongs to.
    Label1 = new QLabel(QStringLiteral("1st XML"), this);
    Label2 = new QLabel(QStringLiteral("2nd XML"), this);
    for (QLabel* label : {Label1, Label2}) {
        label->setCursor(Qt::PointingHandCursor);
        // QLabel has no signal for a plain click, so eventFilter watches the labels for mouse
        // releases.
        label->installEventFilter(this);
    }
    top->addWidget(Label1, 1, 0);
    top->addWidget(cb1stXml, 1, 1, 1, 5);
    top->addWidget(Label2, 2, 0);
    top->addWidget(cb2ndXml, 2, 1, 1, 5);
    top->addWidget(new QLabel(QStringLiteral("Search:"), this), 3, 0);
    EditSrch = new QLineEdit(this);
    top->addWidget(EditSrch, 3, 1);
    top->addWidget(new QLabel(QStringLiteral("Field name"), this), 3, 2);
    EditFld = new QLineEdit(this);
    top->addWidget(EditFld, 3, 3);
    CheckBoxPrn = new QCheckBox(QStringLiteral("PRN files only"), this);
    CheckBoxPrn->setChecked(true);
    CheckBox0 = new QCheckBox(QStringLiteral("1st"), this);
    CheckBox1 = new QCheckBox(QStringLiteral("2nd"), this);
    auto* error_box = new QCheckBox(QStringLiteral("Error"), this);
    // Stands for a fixed rule: TakeRow filters covered files only, so errors are listed whatever
    // the other boxes say.
    error_box->setChecked(true);
    error_box->setEnabled(false);
    auto* boxes = new QHBoxLayout;
    for (QCheckBox* b : {CheckBoxPrn, CheckBox0, CheckBox1, error_box})
        boxes->addWidget(b);
    boxes->addStretch(1);
    top->addLayout(boxes, 4, 0, 1, 6);
    top->addWidget(new QLabel(QStringLiteral("Drag and drop files onto here, to check for unprocessed text."), this),
                   5, 0, 1, 6);
    layout->addLayout(top);

    ListView1 = new QTreeWidget(this);
    ListView1->setRootIsDecorated(false);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setHeaderLabels({QStringLiteral("Tab"), QStringLiteral("M/C"), QStringLiteral("File"),
                                QStringLiteral("Status"), QStringLiteral("Path"), QStringLiteral("Pages"),
                                QStringLiteral("Size"), QStringLiteral("(field)")});
    auto* popup = new QMenu(this);
    popup->addAction(QStringLiteral("1st XML"), this, [this] {
        if (ListView1->currentItem())
            SetRowEntry(ListView1->indexOfTopLevelItem(ListView1->currentItem()), false);
    });
    popup->addAction(QStringLiteral("2nd XML"), this, [this] {
        if (ListView1->currentItem())
            SetRowEntry(ListView1->indexOfTopLevelItem(ListView1->currentItem()), true);
    });
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListView1, &QWidget::customContextMenuRequested, this,
            [this, popup](const QPoint& at) { popup->popup(ListView1->viewport()->mapToGlobal(at)); });
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { OpenRow(ListView1->indexOfTopLevelItem(item)); });
    layout->addWidget(ListView1, 1);

    auto* buttons = new QHBoxLayout;
    ButtonRetry = new QPushButton(QStringLiteral("Reparse"), this);
    ButtonStop = new QPushButton(QStringLiteral("Stop"), this);
    ButtonStop->setEnabled(false);
    connect(ButtonRetry, &QPushButton::clicked, this, [this] { Reparse(); });
    // Only asks the run to stop; the controls come back when its end event reaches RunEnded.
    connect(ButtonStop, &QPushButton::clicked, this, [this] { run_.RequestStop(); });
    buttons->addStretch(1);
    buttons->addWidget(ButtonRetry);
    buttons->addWidget(ButtonStop);
    layout->addLayout(buttons);
    StatusBar = new QStatusBar(this);
    layout->addWidget(StatusBar);
}

void TCheckUnprocForm::FillLists()
{
    // Holding the shared settings keeps alive the definitions that Definition points into, until
    // the next call replaces them.
    settings_ = environ_.Settings();
    cb1stXml->clear();
    cb2ndXml->clear();
    // This line takes index 0, so an index above 0 means that a second file was chosen, and an
    // action stands one place lower here than in cb1stXml.
    cb2ndXml->addItem(QStringLiteral("No second file"));
    for (const cIFKEYMAP& map : settings_->Maps) {
        for (std::size_t a = 0; a < map.Actions.size(); ++a) {
            if (map.Actions[a].XmlFile.empty())
                continue;
            const QString entry = QFrom1253(XmlEntryText(map, static_cast<int>(a)));
            cb1stXml->addItem(entry);
            cb2ndXml->addItem(entry);
        }
    }
}

void TCheckUnprocForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The lists come first, since LoadKeptValues tests the kept positions against their counts.
    // SetBusy comes last, so the column heading shows the field name just loaded.
    FillLists();
    LoadKeptValues();
    SetBusy(false);
}

bool TCheckUnprocForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease && (watched == Label1 || watched == Label2))
        SetSearchMode(watched == Label1 ? 0 : 1);
    return QWidget::eventFilter(watched, event);
}

void TCheckUnprocForm::SetSearchMode(int mode)
{
    // Any value but 1 becomes 0, which also covers an unexpected number read from the registry.
    SearchMode = mode == 1 ? 1 : 0;
    // The active label shows as the link the search text follows.
    Label1->setStyleSheet(SearchMode == 0 ? QStringLiteral("color: blue; text-decoration: underline") : QString());
    Label2->setStyleSheet(SearchMode == 1 ? QStringLiteral("color: blue; text-decoration: underline") : QString());
}

void TCheckUnprocForm::LoadKeptValues()
{
    try {
        platform::TRegistry reg;
        if (!OpenUserSettingsKey(reg, this, false))
            return;
        cSEARCHNO kept;
        if (reg.ValueExists("UnprocSearchNo") && ParseSearchNo(reg.ReadString("UnprocSearchNo"), kept)) {
            SetSearchMode(kept.Mode);
            // The lists may have become shorter since the positions were kept; one out of range is
            // ignored and the list stays where it is.
            if (kept.First >= 0 && kept.First < cb1stXml->count())
                cb1stXml->setCurrentIndex(kept.First);
            if (kept.Second >= 0 && kept.Second < cb2ndXml->count())
                cb2ndXml->setCurrentIndex(kept.Second);
        } else {
            // Nothing usable is kept, so the current mode is set again just to style the two
            // labels.
            SetSearchMode(SearchMode);
        }
        if (reg.ValueExists("UnprocSearchStr"))
            EditSrch->setText(QFrom1253(reg.ReadString("UnprocSearchStr")));
        if (reg.ValueExists("UnprocFieldName"))
            EditFld->setText(QFrom1253(reg.ReadString("UnprocFieldName")));
    } catch (const std::exception&) {
    }
}

void TCheckUnprocForm::StoreKeptValues()
{
    // A registry failure is swallowed here, so it costs the remembered values but not the check
    // that is about to start.
    try {
        platform::TRegistry reg;
        if (!OpenUserSettingsKey(reg, this, false))
            return;
        reg.WriteString("UnprocSearchNo", SearchNoText({SearchMode, cb1stXml->currentIndex(), cb2ndXml->currentIndex()}));
        reg.WriteString("UnprocSearchStr", QTo1253(EditSrch->text()));
        reg.WriteString("UnprocFieldName", QTo1253(EditFld->text()));
    } catch (const std::exception&) {
    }
}

void TCheckUnprocForm::SetRowEntry(int row, bool second)
{
    QTreeWidgetItem* item = ListView1->topLevelItem(row);
    const QComboBox* list = second ? cb2ndXml : cb1stXml;
    int number = 0, action = 0;
    // "No second file" does not parse, so choosing it leaves the row unchanged.
    if (!item || !ParseXmlEntry(QTo1253(list->currentText()), number, action))
        return;
    if (const cIFKEYMAP* definition = Definition(number))
        item->setText(0, QFrom1253(definition->Alias));
    // The word must stand between spaces in the entry, as in "12# Inv Master VTAB#0 inv.xml",
    // where it ends the Alias.
    item->setText(1, list->currentText().contains(QStringLiteral(" Master ")) ? QStringLiteral("Master")
                                                                               : QStringLiteral("Copy"));
}

void TCheckUnprocForm::closeEvent(QCloseEvent* event)
{
    // Closing does not wait for the run; its remaining events still arrive while the object
    // exists, and RunEnded then clears busy_.
    run_.RequestStop();
    QWidget::closeEvent(event);
}

void TCheckUnprocForm::SetBusy(bool busy)
{
    ListView1->setEnabled(!busy);
    cb1stXml->setEnabled(!busy);
    cb2ndXml->setEnabled(!busy);
    ButtonRetry->setEnabled(!busy);
    ButtonStop->setEnabled(busy);
    const QString field = EditFld->text();
    ListView1->headerItem()->setText(COL_FIELD, field.isEmpty() ? QStringLiteral("(field)") : field);
}

bool TCheckUnprocForm::Running() const
{
    return busy_;
}

const cIFKEYMAP* TCheckUnprocForm::Definition(int number) const
{
    // The result points into settings_ and holds until FillLists replaces it. settings_ is not
    // tested here, so it must be filled before.
    for (const cIFKEYMAP& map : settings_->Maps)
        if (map.Id == number)
            return &map;
    return nullptr;
}

cUNPROCENTRY TCheckUnprocForm::Entry(const cIFKEYMAP& definition, int action) const
{
    cUNPROCENTRY entry;
    entry.Definition = definition;
    entry.Action = action;
    // An index outside Actions gives an entry without a loaded form. Reparse can pass one, as it
    // reads the action from a row's text.
    if (action < 0 || action >= static_cast<int>(definition.Actions.size()))
        return entry;
    // The form is loaded here, before the run starts, and is shared by the copies of the entry in
    // the job and in entries_.
    auto form = std::make_shared<cXMLPAGEDATA>();
    PageTransform ignored;
    form->LoadXml(definition.Actions[static_cast<std::size_t>(action)].XmlFile, &ignored);
    entry.Form = std::move(form);
    return entry;
}

cUNPROCENTRY TCheckUnprocForm::EntryOfList(const QComboBox* list) const
{
    int number = 0, action = 0;
    const cIFKEYMAP* definition =
        ParseXmlEntry(QTo1253(list->currentText()), number, action) ? Definition(number) : nullptr;
    return definition ? Entry(*definition, action) : cUNPROCENTRY{};
}

void TCheckUnprocForm::SetRowStatus(int row, bool covered)
{
    QTreeWidgetItem* item = ListView1->topLevelItem(row);
    item->setText(COL_STATUS, covered ? QStringLiteral("O.K.") : QStringLiteral("Error"));
    item->setForeground(COL_STATUS, covered ? QBrush(Qt::darkGreen) : QBrush(Qt::red));
}

void TCheckUnprocForm::StartRun(cUNPROCJOB job, bool reparse)
{
    busy_ = true;
    SetBusy(true);
    // Both counters start over before the run does, so its messages carry nothing from the
    // previous one.
    errors_ = 0;
    total_ = 0;
    job.FieldName = QTo1253(EditFld->text());
    job.ProgramFolder = environ_.ExeDir;
    // What the run finds comes over to this window's thread; a window gone
    // meanwhile takes nothing.
    QPointer<TCheckUnprocForm> self(this);
    auto post = [self](std::function<void(TCheckUnprocForm&)> step) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, step = std::move(step)] {
                if (self)
                    step(*self);
            },
            Qt::QueuedConnection);
    };
    // The events fire away from the window's thread, so each copies its data into a step and
    // queues it. Qt delivers steps posted from one thread to one object in order, so RunEnded
    // comes after the rows posted before it.
    cUNPROCRUN::cEVENTS events;
    events.Listed = [post](std::size_t total) { post([total](TCheckUnprocForm& form) { form.total_ = total; }); };
    events.Checked = [post, reparse](const cUNPROCROW& row) {
        post([row, reparse](TCheckUnprocForm& form) { form.TakeRow(row, reparse); });
    };
    events.Ended = [post](std::size_t done, bool stopped) {
        post([done, stopped](TCheckUnprocForm& form) { form.RunEnded(done, stopped); });
    };
    run_.Start(std::move(job), std::move(events));
}

void TCheckUnprocForm::TakeRow(const cUNPROCROW& row, bool reparse)
{
    // Counted first, because the recheck branch returns early and the progress message below shows
    // the new count.
    if (!row.Result.Covered)
        ++errors_;
    if (reparse) {
        // Reparse lists one file per row in row order, so Index is the row to update. Only the
        // status changes; the other cells keep their values.
        if (row.Index < static_cast<std::size_t>(ListView1->topLevelItemCount()))
            SetRowStatus(static_cast<int>(row.Index), row.Result.Covered);
        return;
    }
    StatusBar->showMessage(
        QStringLiteral("Processing %1/%2, error=%3").arg(row.Index + 1).arg(total_).arg(errors_));
    // An error text replaces the progress line just shown.
    if (!row.Result.Error.empty())
        StatusBar->showMessage(QFrom1253(row.Result.Error));
    // A covered file is listed only when the box of its entry is ticked: Entry 1 needs "2nd". The
    // boxes stay usable during a run, so a change applies to the files that arrive after it.
    if (row.Result.Covered && !(row.Entry == 0 ? CheckBox0->isChecked() : CheckBox1->isChecked()))
        return;
    const cUNPROCENTRY& entry = entries_[static_cast<std::size_t>(row.Entry)];
    // "/data/in/a.prn" splits into "a.prn" and "/data/in/"; the path keeps its slash because
    // Reparse and OpenRow join the two cells as they are. Without a slash, npos + 1 wraps to 0, so
    // the whole name goes to the file column and the path stays empty.
    const std::size_t slash = row.File.rfind('/');
    auto* item = new QTreeWidgetItem(ListView1);
    item->setText(COL_TAB, QFrom1253(entry.Definition.Alias));
    item->setText(COL_MC, QString::number(entry.Action));
    item->setText(COL_FILE, QFrom1253(row.File.substr(slash + 1)));
    item->setText(COL_PATH, QFrom1253(row.File.substr(0, slash + 1)));
    item->setText(COL_PAGES, QString::number(row.Result.Pages));
    item->setText(COL_SIZE, QString::number(row.Result.Size));
    item->setTextAlignment(COL_SIZE, Qt::AlignRight);
    item->setText(COL_FIELD, QFrom1253(row.Result.Field));
    SetRowStatus(ListView1->indexOfTopLevelItem(item), row.Result.Covered);
}

void TCheckUnprocForm::RunEnded(std::size_t done, bool stopped)
{
    // The run is waited for before busy_ is cleared, as clearing it is what lets the next start
    // through.
    run_.Wait();
    busy_ = false;
    SetBusy(false);
    // A stopped run is reported with how far it came; a recheck that runs to its end leaves the
    // status bar as it was.
    if (stopped)
        StatusBar->showMessage(
            QStringLiteral("Stopped after %1 of %2, error=%3").arg(done).arg(total_).arg(errors_));
    else if (!reparse_)
        StatusBar->showMessage(QStringLiteral("Processed %1, error=%2").arg(total_).arg(errors_));
}

void TCheckUnprocForm::CheckDroppedFiles(const std::vector<std::string>& paths)
{
    // Tested before the list is cleared, so a drop during a run leaves that run's rows alone.
    if (busy_)
        return;
    ListView1->clear();
    // settings_ is still empty when the window was never shown; the lists must then be filled
    // before an entry is taken from them.
    if (!settings_)
        FillLists();
    StoreKeptValues();
    cUNPROCJOB job;
    job.Dropped = paths;
    job.PrnOnly = CheckBoxPrn->isChecked();
    job.Second = cb2ndXml->currentIndex() > 0;
    job.SearchMode = SearchMode;
    job.SearchText = QTo1253(EditSrch->text());
    // Position 0 is the first choice and 1 the second; TakeRow uses this position for both the
    // checkbox and entries_. Without a second file its slot holds an empty entry.
    job.Entries = {EntryOfList(cb1stXml), job.Second ? EntryOfList(cb2ndXml) : cUNPROCENTRY{}};
    // Copied before the job is moved away, so that arriving rows can still look up their Alias and
    // action.
    entries_ = job.Entries;
    reparse_ = false;
    StartRun(std::move(job), false);
}

void TCheckUnprocForm::Reparse()
{
    if (busy_)
        return;
    if (!settings_)
        FillLists();
    cUNPROCJOB job;
    for (int row = 0; row < ListView1->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = ListView1->topLevelItem(row);
        const std::string alias = QTo1253(item->text(COL_TAB));
        const int action = StrToIntDef(QTo1253(item->text(COL_MC)), 0);
        // A negative Entry means that no entry has been found for the row yet; the tests below
        // rely on it.
        cUNPROCFILE file{QTo1253(item->text(COL_PATH) + item->text(COL_FILE)), -2};
        // The first definition with the row's Alias is used. Rows with actions 0, 1 and 0 of one
        // definition get entries 0, 1 and 0, so a form shared by several rows is loaded once.
        for (const cIFKEYMAP& map : settings_->Maps) {
            if (map.Alias != alias)
                continue;
            // One entry for each definition and action of the rows.
            for (std::size_t e = 0; e < job.Entries.size() && file.Entry < 0; ++e)
                if (job.Entries[e].Definition.Alias == alias && job.Entries[e].Action == action)
                    file.Entry = static_cast<int>(e);
            if (file.Entry < 0) {
                job.Entries.push_back(Entry(map, action));
                file.Entry = static_cast<int>(job.Entries.size() - 1);
            }
            break;
        }
        // A row whose definition is gone keeps its place and is passed over.
        if (file.Entry < 0)
            file.Entry = std::numeric_limits<int>::max();
        // Added for matched and unmatched rows alike, so that positions in Files equal row
        // numbers, as TakeRow expects.
        job.Files.push_back(file);
    }
    entries_ = job.Entries;
    reparse_ = true;
    StartRun(std::move(job), true);
}

void TCheckUnprocForm::OpenRow(int row)
{
    QTreeWidgetItem* item = ListView1->topLevelItem(row);
    // The editor may be null and settings_ is empty until the lists are filled; in both cases a
    // double click does nothing.
    if (!item || !editor_ || !settings_)
        return;
    const std::string alias = QTo1253(item->text(COL_TAB));
    const int action = StrToIntDef(QTo1253(item->text(COL_MC)), 0);
    for (const cIFKEYMAP& map : settings_->Maps) {
        if (map.Alias != alias)
            continue;
        // The action was read from the row's text, so it is tested against the definition's
        // present actions before it serves as an index.
        if (action < 0 || action >= static_cast<int>(map.Actions.size()))
            return;
        const cPRACTION& a = map.Actions[static_cast<std::size_t>(action)];
        editor_->SetPrintAction(a);
        editor_->Definition = map;
        editor_->ProgramFolder = environ_.ExeDir;
        editor_->show();
        editor_->raise();
        // The sample goes in last, once the editor has the row's action, definition and program
        // folder.
        editor_->LoadSampleFile(QTo1253(item->text(COL_PATH) + item->text(COL_FILE)));
        return;
    }
}

void TCheckUnprocForm::dragEnterEvent(QDragEnterEvent* event)
{
    // Qt sends a widget the drop only if it accepted the drag, so content without URLs does not
    // get as far as dropEvent.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TCheckUnprocForm::dropEvent(QDropEvent* event)
{
    std::vector<std::string> paths;
    for (const QUrl& url : event->mimeData()->urls())
        paths.push_back(QTo1253(url.toLocalFile()));
    CheckDroppedFiles(paths);
}
