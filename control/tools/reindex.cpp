/*
 * Rebuilds the word index source by source, driven by Run() and reporting only through the
 * cREINDEXUI it is given. Source() handles one database from the question to the last row: it
 * connects, selects the documents, copies each text into a memory stream and hands that to the
 * index writer. Database errors end the source at hand, not the pass; a document that cannot be
 * stored is only counted. Only the operator's Cancel ends the whole pass.
 */
#include "control/tools/reindex.h"

#include "platform/base/memstream.h"
#include "platform/db/db.h"
#include "platform/proc/application.h"
#include "support/documents/lexinfo.h"

#include <exception>

namespace {

// Marks the pass running for its whole length, on every path.
class cRUNNING {
public:
    explicit cRUNNING(bool& flag) : flag_(flag) { flag_ = true; }
    ~cRUNNING() { flag_ = false; }
    cRUNNING(const cRUNNING&) = delete;
    cRUNNING& operator=(const cRUNNING&) = delete;

private:
    bool& flag_;
};

} // namespace

bool cREINDEX::Run(const std::map<std::int32_t, cPDFINDEX>& sources, cREINDEXUI& ui)
{
    // Messages processed between rows can call Run() again from inside itself; the flag turns that
    // inner call away before it clears the text.
    if (running_)
        return false;
    cRUNNING running(running_);
    ui.SetText("");
    bool cancelled = false;
    for (const auto& [number, source] : sources) {
        Source(source, ui, cancelled);
        // Still true, since the pass did start; "Finished" is left out.
        if (cancelled)
            return true;
    }
    ui.AppendLine("Finished");
    return true;
}

void cREINDEX::Source(const cPDFINDEX& source, cREINDEXUI& ui, bool& cancelled)
{
    ui.SetText("Operation may take long time.\r\nHowever you can anytime close this progress dialog,\r\nto "
               "interrupt it.");
    ui.AppendLine("Reindexing " + source.AdoAlias + "...");
    ui.Show();
    const int answer = ui.Ask("Start reindexing for " + source.AdoAlias + "?");
    if (answer == platform::IDCANCEL) {
        ui.AppendLine("User abort");
        cancelled = true;
        return;
    }
    // Any answer other than Yes or Cancel skips this source only, and Run() goes on to the next.
    if (answer != platform::IDYES) {
        ui.AppendLine("User abort");
        return;
    }
    if (source.AdoCoStr.empty()) {
        ui.AppendLine("Empty connection string; aborting");
        return;
    }
    // Declared before the index writer and the query, which both point to it, so it is destroyed
    // after them.
    platform::TADOConnection connection;
    connection.LoginPrompt = false;
    try {
        connection.SetConnectionString(source.AdoCoStr);
        connection.Open();
    } catch (const std::exception& e) {
        ui.AppendLine(e.what());
        return;
    }
    ui.AppendLine("Connected");
    cLEXINFO lexinfo(&connection, 0, 0, source.AdoUtf8Encoding);
    platform::TADOQuery query(&connection);
    int total = 0;
    try {
        query.SetSQL("SELECT STATIONID, SEQNO, TEXTIN FROM ORVIK_MAIN");
        query.Open();
        total = query.RecordCount();
        ui.AppendLine("Got " + std::to_string(total) + " records");
    } catch (const std::exception& e) {
        ui.AppendLine(e.what());
        return;
    }
    int count = 0;
    int failed = 0;
    platform::TMemoryStream stream;
    while (!query.Eof()) {
        // Leaves this source only; Run() still asks about the next one, and Show() brings the
        // window back.
        if (!ui.Visible())
            break;
        std::int32_t station = 0, seqno = 0;
        try {
            // One stream serves all rows, so the previous document's text must go first.
            stream.Clear();
            platform::TField& text = query.FieldByName("TEXTIN");
            const std::string bytes = text.IsBlob() ? text.AsBytes() : text.AsString();
            stream.Write(bytes.data(), bytes.size());
            seqno = query.FieldByName("SEQNO").AsInteger();
            station = query.FieldByName("STATIONID").AsInteger();
        } catch (const std::exception& e) {
            ui.AppendLine(e.what());
            ui.ProcessMessages();
            break;
        }
        lexinfo.SetDocument(station, seqno);
        if (!lexinfo.StoreWordsFromStream(stream)) {
            // The writer has rolled the document back and logged why.
            ui.AppendLine("Could not store the words of document " + std::to_string(station) + "/" +
                          std::to_string(seqno));
            ++failed;
        }
        // Failed documents count as processed too: three rows with one failure end at "Processed 3
        // of 3", and the line after the loop reports the 1.
        ++count;
        ui.SetStatus("Processed " + std::to_string(count) + " of " + std::to_string(total));
        ui.ProcessMessages();
        try {
            query.Next();
        } catch (const std::exception& e) {
            ui.AppendLine(e.what());
            break;
        }
    }
    if (failed > 0)
        ui.AppendLine(std::to_string(failed) + " documents of " + source.AdoAlias + " were not indexed");
    query.Close();
}
