// "Resync data folders": a database source keeps its archived documents in
// date folders ("yyyymmdd") under up to four catalogs, the current one and
// the old, older and oldest ones, each of the last three holding the days
// up to its save date. When those dates or folders change, date folders
// end up in the wrong catalog; the resync moves every date folder's files
// into the catalog its date belongs to and removes the emptied folders.
//
// The pass (cSYNCDATAFOLDERS) works on its own copy of the source and runs
// on a thread of its own (TSyncDataFoThread); it never replaces a file (a
// name the target has already stays in the source folder) and stops
// between files when asked.
#pragma once

#include "platform/base/time.h"
#include "support/settings/pdfindex.h"

#include <QDialog>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

class QComboBox;
class QPlainTextEdit;
class QPushButton;
class cENVIRON;

// What an 8-character folder name says as "%4d%2d%2d": no three numbers (a
// name that is no date: skipped silently), three numbers that make no date
// (skipped and logged), or the date at midnight.
enum class cDATENAME { NotDate, Invalid, Valid };
cDATENAME ReadDateFolderName(const std::string& name, platform::TDateTime& date);

// The catalog a date belongs to: 3, 2 or 1 for the oldest, older or old
// catalog (the first whose save date the date is on or before and whose
// folder is set), 0 for the current one (after the old catalog's save date,
// and set); -1 when none fits.
int TargetCatalog(const cPDFINDEX& source, platform::TDateTime date);
// The catalog folder by that number.
const std::string& CatalogFolder(const cPDFINDEX& source, int index);

class cSYNCDATAFOLDERS {
public:
    static constexpr int kSweeps = 20;

    // log: a line for the day log; show: a "Send %s -> %s" line for the
    // operator; stop: set by whoever wants the pass to end.
    cSYNCDATAFOLDERS(cPDFINDEX source, std::function<void(const std::string&)> log,
                     std::function<void(const std::string&)> show, const std::atomic<bool>& stop);

    // Up to kSweeps sweeps over the four catalogs, each started only while
    // no stop was asked.
    void Run();
    // One sweep.
    void Sweep();
    // One catalog pass over the scanned catalog.
    void CatalogPass(const std::string& scanned);
    // Moves the files of each named date folder of source into the same
    // name under target; a folder without files is removed.
    void MoveFolders(const std::string& source, const std::string& target, const std::vector<std::string>& names);

private:
    bool Stopped() const { return stop_.load(); }

    cPDFINDEX source_;
    std::function<void(const std::string&)> log_;
    std::function<void(const std::string&)> show_;
    const std::atomic<bool>& stop_;
};

// The pass on a thread of its own. The object owns the thread: Stop (and
// the destructor) asks it to end and waits for it.
class TSyncDataFoThread {
public:
    // finished runs on the thread when the pass is over.
    TSyncDataFoThread(cPDFINDEX source, std::function<void(const std::string&)> log,
                      std::function<void(const std::string&)> show, std::function<void()> finished);
    ~TSyncDataFoThread();
    TSyncDataFoThread(const TSyncDataFoThread&) = delete;
    TSyncDataFoThread& operator=(const TSyncDataFoThread&) = delete;

    void Stop();

private:
    std::atomic<bool> stop_{false};
    cSYNCDATAFOLDERS pass_;
    std::thread thread_;
};

class TSyncDataFolderForm : public QDialog {
public:
    explicit TSyncDataFolderForm(cENVIRON& env, QWidget* parent = nullptr);
    ~TSyncDataFolderForm() override;

    // Show: the aliases refilled (the selection kept while it still
    // fits), idle.
    void FormShow();
    void BitBtnOkClick();
    void BitBtnStopClick();
    bool Busy() const { return thread_ != nullptr; }

    QComboBox* ComboBoxDb;
    QPlainTextEdit* Memo1;
    QPushButton* BitBtnOk;
    QPushButton* BitBtnStop;
    QPushButton* BitBtnCan;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void SetBusy(bool busy);
    void Finished();

    cENVIRON& env_;
    std::unique_ptr<TSyncDataFoThread> thread_;
};
