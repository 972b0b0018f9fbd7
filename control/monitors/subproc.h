// The live log windows (TsubprocForm): the log lines of one program as the
// local log service receives them, polled once a second by a worker thread
// (TMslotThread), the last 1000 kept; pause, filter by a word and clear.
// cLIVELOG holds the rules of the buffer and the pane; the window shows
// the pane.
#pragma once

#include "control/monitors/monitorthread.h"
#include "platform/ipc/named_mutex.h"

#include <QWidget>

#include <deque>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
namespace platform {
class TStringList;
}

class cLIVELOG {
public:
    // Takes one line into the buffer and, unless paused or filtered out,
    // into the pane; true when the pane got it.
    bool AddMemoLine(const std::string& line);
    // Rebuilds the pane from the buffer.
    void RefillPane();
    // Empties the pane and the buffer.
    void Clear();
    // Pause and filter buttons: releasing the pause and any change of the
    // filter refill the pane.
    void SetPaused(bool paused);
    void SetFilter(bool on, const std::string& text);
    // True when the line passes the filter (always while it is off; an
    // empty filter text lets every line pass).
    bool Passes(const std::string& line) const;
    // Whether the log service at port answered the last request: while it
    // does not, ServiceNote says so (the window shows it); empty while it
    // answers.
    void SetServiceAnswered(bool answered, int port);
    std::string ServiceNote;

    std::size_t LineLimit = 1000;
    std::deque<std::string> Buffer;
    std::deque<std::string> Pane;
    bool Paused = false;
    bool Filtered = false;
    std::string FilterText = "Filter";
    bool Closed = false;
};

// The application name of a caption: the part before its first ".".
std::string ApplicationNameOf(const std::string& caption);

// What one request to the log service gave: the lines to show (1253), and
// the new last sequence number; false when nothing new came.
bool ReadLogAnswer(const platform::TStringList& answer, int& lastseq, std::vector<std::string>& lines);

class TsubprocForm : public QWidget {
public:
    // The window of the program captioned caption ("Orvikex.Exe"), reading
    // the log service at port; mark keeps a second window for the program
    // from opening until this one is destroyed.
    TsubprocForm(QWidget* owner, const std::string& caption, int port, std::unique_ptr<platform::NamedMutex> mark);
    ~TsubprocForm() override;

    // Takes lines into the window (on the UI thread).
    void DeliverLines(const std::vector<std::string>& lines);
    // Whether the log service answered (on the UI thread).
    void DeliverServiceState(bool answered);
    void PauseButtonClick();
    void FilterButtonClick();
    void BitBtnClrClick();

    cLIVELOG Model;
    QPlainTextEdit* Memo1;
    QPushButton* BitBtnClr;
    QPushButton* PauseButton;
    QLineEdit* EditFilter;
    QPushButton* FilterButton;
    QLabel* ServiceLabel; // the log service's note

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void ShowPane();
    void StopThread();

    std::string app_;
    int port_;
    std::unique_ptr<platform::NamedMutex> mark_;
    std::unique_ptr<cUITHREAD> thread_;
};
