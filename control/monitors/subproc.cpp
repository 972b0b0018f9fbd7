/*
 * Polls the log service for one program's lines on a worker thread and shows them in a window. The
 * worker passes the last sequence number it got with each request and posts the lines to the UI
 * thread. There the model takes them into its buffer and, unless paused or filtered out, into the
 * pane, which the text widget repeats. The model and the widgets are used on the UI thread alone,
 * so they have no lock. A close marks the model closed before it stops the thread, so that late
 * batches are dropped.
 */
#include "control/monitors/subproc.h"

#include "desktop/qtext.h"
#include "platform/base/stringlist.h"
#include "platform/base/text.h"
#include "platform/ipc/named_mutex.h"
#include "support/net/logservice.h"
#include "support/text/strsplit.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <charconv>

bool cLIVELOG::Passes(const std::string& line) const
{
    if (!Filtered || FilterText.empty())
        return true;
    // Both sides go to upper case, so the filter "PAUSED alpha" finds "paused Alpha".
    return platform::AnsiUpperCase(line).find(platform::AnsiUpperCase(FilterText)) != std::string::npos;
}

bool cLIVELOG::AddMemoLine(const std::string& line)
{
    if (Closed)
        return false;
    // The buffer takes the line even when the pane will not, so that releasing the pause or the
    // filter can bring it back. At the limit of 1000 the 1001st line pushes out the first.
    Buffer.push_back(line);
    while (Buffer.size() > LineLimit)
        Buffer.pop_front();
    if (Paused || !Passes(line))
        return false;
    Pane.push_back(line);
    // The pane is cut on its own: under a filter it fills more slowly, so it may still hold a line
    // the buffer has dropped, until the next refill.
    while (Pane.size() > LineLimit)
        Pane.pop_front();
    return true;
}

void cLIVELOG::RefillPane()
{
    Pane.clear();
    // No cut is needed here, as the buffer is already within the limit.
    for (const std::string& line : Buffer)
        if (Passes(line))
            Pane.push_back(line);
}

void cLIVELOG::Clear()
{
    Pane.clear();
    Buffer.clear();
}

void cLIVELOG::SetPaused(bool paused)
{
    Paused = paused;
    if (!paused)
        RefillPane();
}

void cLIVELOG::SetFilter(bool on, const std::string& text)
{
    Filtered = on;
    FilterText = text;
    // This happens during a pause too, so lines that came since the pause then show if they pass.
    RefillPane();
}

void cLIVELOG::SetServiceAnswered(bool answered, int port)
{
    ServiceNote = answered ? std::string()
                           : "The log service does not answer at port " + std::to_string(port) +
                                 ": no lines can be shown until it runs.";
}

std::string ApplicationNameOf(const std::string& caption)
{
    return cANSISTRSPLIT(caption, ".")[0];
}

bool ReadLogAnswer(const platform::TStringList& answer, int& lastseq, std::vector<std::string>& lines)
{
    // A lone sequence line brings nothing to show: lastseq stays and the caller waits before
    // asking again.
    if (answer.Count() < 2)
        return false;
    const std::string& first = answer[0];
    int number = 0;
    const auto [end, ec] = std::from_chars(first.data(), first.data() + first.size(), number);
    // The whole first line has to be a number: "7" gives 7, while "x1" or "7a" gives 0, the value
    // polling starts from.
    lastseq = ec == std::errc() && end == first.data() + first.size() ? number : 0;
    for (int i = 1; i < answer.Count(); ++i)
        // Other programs' lines are text to show, whatever they hold.
        lines.push_back(platform::Utf8ToCp1253(answer[i]));
    return true;
}

TsubprocForm::TsubprocForm(QWidget* owner, const std::string& caption, int port,
                           std::unique_ptr<platform::NamedMutex> mark)
    : QWidget(owner), app_(ApplicationNameOf(caption)), port_(port), mark_(std::move(mark))
{
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
    // Closing destroys the window and with it mark_, which lets a window for the program open
    // again.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(desktop::QFrom1253(caption));
    resize(470, 333);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The same limit as the model's, so the widget drops its oldest line when the pane does.
    Memo1->setMaximumBlockCount(static_cast<int>(Model.LineLimit));
    QPalette palette = Memo1->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::ToolTipBase));
    palette.setColor(QPalette::Text, palette.color(QPalette::ToolTipText));
    Memo1->setPalette(palette);

    auto* panel = new QHBoxLayout;
    panel->setContentsMargins(4, 4, 4, 4);
    BitBtnClr = new QPushButton(QStringLiteral("Clear"), this);
    BitBtnClr->setToolTip(QStringLiteral("Clear contents"));
    PauseButton = new QPushButton(QStringLiteral("Pause"), this);
    PauseButton->setCheckable(true);
    EditFilter = new QLineEdit(QStringLiteral("Filter"), this);
    EditFilter->setToolTip(QStringLiteral("Filter"));
    FilterButton = new QPushButton(QStringLiteral("Apply"), this);
    FilterButton->setCheckable(true);
    FilterButton->setToolTip(QStringLiteral("Apply filter"));
    panel->addWidget(BitBtnClr);
    panel->addWidget(PauseButton);
    panel->addWidget(EditFilter, 1);
    panel->addWidget(FilterButton);
    panel->addWidget(new QLabel(QStringLiteral("..."), this));
    ServiceLabel = new QLabel(this);
    ServiceLabel->setStyleSheet(QStringLiteral("color: darkred"));
    ServiceLabel->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ServiceLabel);
    layout->addWidget(Memo1, 1);
    layout->addLayout(panel);
    ServiceLabel->hide();

    connect(BitBtnClr, &QPushButton::clicked, this, [this] { BitBtnClrClick(); });
    connect(PauseButton, &QPushButton::clicked, this, [this] { PauseButtonClick(); });
    connect(FilterButton, &QPushButton::clicked, this, [this] { FilterButtonClick(); });
}

TsubprocForm::~TsubprocForm()
{
    // Stopped at the close already, unless the owner goes first.
    if (thread_) {
        thread_->Stop(false);
        thread_.reset();
    }
}

void TsubprocForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A show event also comes when a minimized window is restored; the running thread then goes on
    // with its lastseq.
    if (thread_)
        return;
    // The thread works on copies, and the queued calls test self again on the UI thread, since the
    // window may be gone by the time they run.
    QPointer<TsubprocForm> self(this);
    const std::string app = app_;
    const int port = port_;
    thread_ = std::make_unique<cUITHREAD>([self, app, port](const std::atomic<bool>& terminated) {
        int lastseq = 0;
        int answering = -1; // as last told the window: -1 not yet, 0 no, 1 yes
        while (!terminated) {
            bool more = false;
            bool answered = false;
            try {
                platform::TStringList answer;
                std::vector<std::string> lines;
                answered = QueryLog(app, port, lastseq, &answer);
                if (answered && ReadLogAnswer(answer, lastseq, lines)) {
                    more = true;
                    QMetaObject::invokeMethod(
                        self.data(), [self, lines = std::move(lines)] {
                            if (self)
                                self->DeliverLines(lines);
                        },
                        Qt::QueuedConnection);
                }
            } catch (...) {
                // A failure costs one pass. Thrown by QueryLog, it leaves answered false and so
                // shows as a service that does not answer.
                more = false;
            }
            // Posted on a change alone; -1 differs from both states, so the first pass reports
            // whatever it finds.
            if (answering != static_cast<int>(answered)) {
                answering = answered;
                QMetaObject::invokeMethod(
                    self.data(), [self, answered] {
                        if (self)
                            self->DeliverServiceState(answered);
                    },
                    Qt::QueuedConnection);
            }
            // After a batch the next request follows at once, so a backlog drains without a
            // second's wait between batches.
            if (!more)
                cUITHREAD::Nap(terminated, 1000);
        }
    });
}

void TsubprocForm::closeEvent(QCloseEvent* event)
{
    // Set before the thread stops: batches already queued can still reach DeliverLines, and
    // AddMemoLine then refuses them.
    Model.Closed = true;
    StopThread();
    QWidget::closeEvent(event);
}

void TsubprocForm::StopThread()
{
    if (thread_) {
        thread_->Stop();
        thread_.reset();
    }
}

void TsubprocForm::DeliverLines(const std::vector<std::string>& lines)
{
    // New lines meet the filter text as it reads now.
    if (Model.Filtered)
        Model.FilterText = desktop::QTo1253(EditFilter->text());
    for (const std::string& line : lines)
        if (Model.AddMemoLine(line))
            Memo1->appendPlainText(desktop::QFrom1253(line));
    Memo1->moveCursor(QTextCursor::End);
    Memo1->verticalScrollBar()->setValue(Memo1->verticalScrollBar()->maximum());
}

void TsubprocForm::DeliverServiceState(bool answered)
{
    Model.SetServiceAnswered(answered, port_);
    ServiceLabel->setText(desktop::QFrom1253(Model.ServiceNote));
    ServiceLabel->setVisible(!Model.ServiceNote.empty());
}

void TsubprocForm::ShowPane()
{
    QString text;
    for (const std::string& line : Model.Pane) {
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += desktop::QFrom1253(line);
    }
    Memo1->setPlainText(text);
    Memo1->moveCursor(QTextCursor::End);
}

void TsubprocForm::PauseButtonClick()
{
    Model.SetPaused(PauseButton->isChecked());
    if (!Model.Paused)
        ShowPane();
}

void TsubprocForm::FilterButtonClick()
{
    Model.SetFilter(FilterButton->isChecked(), desktop::QTo1253(EditFilter->text()));
    ShowPane();
}

void TsubprocForm::BitBtnClrClick()
{
    // Lines held back by a pause go as well. The thread's lastseq is not reset, so polling goes on
    // from where it was.
    Model.Clear();
    Memo1->clear();
}
