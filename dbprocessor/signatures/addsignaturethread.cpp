/*
 * Parses picture and receipt file names and drives the thread that works on those files. Execute
 * repeats Pass until the thread is told to stop; Pass takes one settings snapshot, then runs the
 * picture step and the receipt step, which find their files through ListFiles and their database
 * through OpenCurrent. The snapshot, current source and current connection are plain members
 * shared by these steps without a lock, so only one thread may be inside Pass at a time.
 */
#include "dbprocessor/signatures/addsignaturethread.h"

#include "dbprocessor/scan/filekey.h"
#include "platform/base/text.h"
#include "platform/fs/filefind.h"
#include "support/environ/logstream.h"
#include "support/text/strsplit.h"

#include <cstdio>
#include <exception>

bool ParseSignatureName(const std::string& name, std::int32_t& station, std::int32_t& seq_no)
{
    // "12_345_x.png" gives the stem "12_345_x", hence station 12 and number 345; text after the
    // second piece is ignored.
    const std::string stem = name.substr(0, name.find('.'));
    const std::size_t underscore = stem.find('_');
    if (underscore == std::string::npos)
        return false;
    const cANSISTRSPLIT pieces(stem, "_");
    station = LeadingNumber(pieces[0]);
    seq_no = LeadingNumber(pieces[1]);
    // A number beyond 32 bits names no document (and would sign another).
    return station >= 0 && seq_no >= 0;
}

bool ParseReceiptName(const std::string& name, sRECEIPTNAME& receipt)
{
    const cANSISTRSPLIT pieces(name, "_");
    // The size test also makes the second "_" necessary: "7_240315.lia" has the second piece
    // "240315.lia", ten characters, and is refused.
    if (pieces.Count() < 2 || pieces[1].size() != 6)
        return false;
    const std::string& day = pieces[1];
    for (char c : day) {
        if (c < '0' || c > '9')
            return false;
    }
    // A day that is no date would only be refused by the database, after a
    // sequence number had been spent on it, at every pass.
    platform::SYSTEMTIME st;
    st.wYear = static_cast<platform::WORD>(2000 + (day[0] - '0') * 10 + (day[1] - '0'));
    st.wMonth = static_cast<platform::WORD>((day[2] - '0') * 10 + (day[3] - '0'));
    st.wDay = static_cast<platform::WORD>((day[4] - '0') * 10 + (day[5] - '0'));
    platform::TDateTime check;
    if (!platform::SystemTimeToDateTime(st, check))
        return false;
    receipt.Branch = LeadingNumber(pieces[0]);
    if (receipt.Branch < 0)
        return false; // beyond 32 bits: two branches would meet in one document
    receipt.Day = LeadingNumber(day);
    receipt.DocDate = "20" + day.substr(0, 2) + "-" + day.substr(2, 2) + "-" + day.substr(4, 2);
    char text[64];
    // Day is a number and has lost its leading zeros, so %06d restores them: "7_050102_a.lia"
    // gives Day 50102 but "LIANIKI.7.050102".
    std::snprintf(text, sizeof text, "LIANIKI.%d.%06d", receipt.Branch, receipt.Day);
    receipt.DocId = text;
    std::snprintf(text, sizeof text, "%d.%06d.pdf", receipt.Branch, receipt.Day);
    receipt.ItemName = text;
    return true;
}

AddSignatureThread::AddSignatureThread(cENVIRON& env, cSRCCACHE& sources) : env_(env), sources_(sources) {}

AddSignatureThread::~AddSignatureThread()
{
    // Execute uses the members: it ends before they go.
    Terminate();
    WaitFor();
}

void AddSignatureThread::Log(const char* label, const std::string& text)
{
    LogStream << CLR(label) << text;
    env_.LogMessage(LogStream);
}

void AddSignatureThread::Execute()
{
    while (!Terminated()) {
        Pass();
        // Short sleeps let the thread notice termination after about 100 ms, so the destructor
        // does not wait out a whole pause.
        for (int i = 0; i < PauseSteps && !Terminated(); ++i)
            platform::Sleep(100);
    }
    connections_.CloseAll();
}

void AddSignatureThread::Pass()
{
    settings_ = env_.Settings();
    // Both pointers refer to things of the previous pass: current_ points into the settings
    // snapshot just replaced.
    current_ = nullptr;
    connection_ = nullptr;
    // An exception that escapes the picture step also skips the receipts of this pass; the thread
    // itself goes on to the next one.
    try {
        connections_.CloseAll();
        CheckForSignature();
        connections_.CloseAll();
        connection_ = nullptr;
        CheckForLiaFiles();
    } catch (const std::exception& e) {
        Log("AddSignatureThread::Execute", std::string("error: ") + e.what());
    }
}

void AddSignatureThread::ListFiles(const std::string& pattern, std::vector<std::string>& names)
{
    names.clear();
    std::vector<platform::FileInfo> entries;
    if (const platform::DWORD err = platform::FindFiles(pattern, entries)) {
        if (err != platform::ERROR_FILE_NOT_FOUND && err != platform::ERROR_PATH_NOT_FOUND)
            Log("FindFirstFile", pattern + " error " + std::to_string(err));
        return;
    }
    for (const platform::FileInfo& entry : entries) {
        // Termination leaves a partial list, so callers test Terminated again before or while
        // using it.
        if (Terminated())
            return;
        if (!entry.IsFolder())
            names.push_back(entry.Name);
    }
}

bool AddSignatureThread::OpenCurrent(std::int32_t number, const char* label)
{
    // The connection belongs to the map that CloseAll empties or closes, so the borrowed pointer
    // is dropped first.
    connection_ = nullptr;
    connections_.CloseAll();
    if (!connections_.ADO_Reset1(number)) {
        Log(label, "vconnections.ADO_Reset1(1) failed!");
        return false;
    }
    if (connections_.Map.empty()) {
        Log(label, std::to_string(number) + " not in connections list!");
        return false;
    }
    connection_ = connections_.Map.begin()->second.get();
    if (!connection_->Connected()) {
        if (!connections_.ADO_Reset1(number)) {
            connection_ = nullptr;
            Log(label, "vconnections.ADO_Reset1(2) failed!");
            return false;
        }
        // Fetched again because the second reset may have put another object into the map.
        connection_ = connections_.Map.begin()->second.get();
    }
    return true;
}

std::unique_ptr<platform::TThread> NewAddSignatureThread(cENVIRON& env, cSRCCACHE& sources)
{
    return std::make_unique<AddSignatureThread>(env, sources);
}
