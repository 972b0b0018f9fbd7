// The actions of the result page on one document: its text, its
// properties and words, its file exported or opened, and the check button.
#include "control/dbtools/query/querydb.h"

#include "platform/db/db.h"
#include "platform/proc/application.h"
#include "support/environ/msgbox.h"

#include <cstdlib>
#include <exception>

namespace {

const char* const kSelectRow = "Please select a row first!";
const char* const kNotConnected = "Connection to database not established!";

// Gives station and sequence number as shown in the captions, for example "3/1250".
std::string KeyText(const cDOCKEY& key)
{
    return std::to_string(key.StationId) + "/" + std::to_string(key.SeqNo);
}

} // namespace

// Only the last two digits choose the name: 103 leaves 3 and gives "XPS.GZ". An unknown type shows
// the whole number, so 207 becomes "#207" and not "#7".
std::string cQUERYDB::StorageTypeText(int pdfzip)
{
    switch (pdfzip % 100) {
    case 0:
        return "PDF";
    case 1:
        return "PDF.GZ";
    case 2:
        return "XPS";
    case 3:
        return "XPS.GZ";
    case 4:
        return "ZIP";
    default:
        return "#" + std::to_string(pdfzip);
    }
}

// Turns the current result row into a document key, or shows why it can't and returns nothing. The
// first two columns must be the station and the sequence number, in that order; a row with fewer
// columns only beeps.
std::optional<cDOCKEY> cQUERYDB::CheckedRow(bool need_connection)
{
    if (Result.Columns.empty() || Result.Current < 0 || Result.Current >= static_cast<int>(Result.Rows.size())) {
        ShowMessage(kSelectRow);
        return std::nullopt;
    }
    const std::vector<std::string>& row = Result.Rows[Result.Current];
    if (row.size() < 2) {
        if (View.Beep)
            View.Beep();
        return std::nullopt;
    }
    // atoi gives 0 for text that is no number, so an empty or non-numeric station cell ends up in
    // the test for station 0 below.
    const cDOCKEY key{std::atoi(row[0].c_str()), std::atoi(row[1].c_str())};
    if (key.StationId == 0) {
        ShowMessage(kSelectRow);
        return std::nullopt;
    }
    if (need_connection && !con_->Connected()) {
        ShowMessage(kNotConnected);
        return std::nullopt;
    }
    return key;
}

void cQUERYDB::ExportOrViewFile(bool view)
{
    const std::optional<cDOCKEY> key = CheckedRow(true);
    if (!key)
        return;
    std::string file;
    // The export always writes a new file in the work folder, and file holds its name only on
    // success. View decides merely whether that file is opened or shown in its folder.
    if (!ExportDocumentFile(*key, cEXPORTMODE::Document, file)) {
        ShowMessage("Can not open output file!");
        return;
    }
    if (view) {
        if (View.OpenDocument)
            View.OpenDocument(file);
    } else if (View.ShowInFolder) {
        View.ShowInFolder(file);
    }
}

void cQUERYDB::ShowDocumentText()
{
    // No connection is asked for yet: text that is already loaded can be shown again without one.
    // The check follows below, before the query.
    const std::optional<cDOCKEY> key = CheckedRow(false);
    if (!key)
        return;
    if (*key == DocText.Loaded) {
        if (View.ShowText)
            View.ShowText();
        return;
    }
    DocText.Caption = "Document Text for " + KeyText(*key);
    DocText.Text.clear();
    if (!con_->Connected()) {
        ShowMessage(kNotConnected);
        return;
    }
    try {
        platform::TADOQuery query(con_.get());
        query.SetSQL("SELECT TEXTIN FROM ORVIK_MAIN WHERE STATIONID=" + std::to_string(key->StationId) +
                     " AND SEQNO=" + std::to_string(key->SeqNo) + " ");
        query.Open();
        if (!query.Eof()) {
            DocText.Text = FieldText(query.Fields(0));
            if (View.ShowText)
                View.ShowText();
            // Set only once a row was read, so a document whose read failed is queried again on
            // the next call.
            DocText.Loaded = *key;
        }
    } catch (const std::exception& e) {
        ShowMessage(ErrorText(e));
    }
}

// Repeats the row tests of CheckedRow but without its messages, as it also runs from a mere click
// on a cell. Properties and words come from two queries, and the window is shown only when both
// succeeded.
void cQUERYDB::ShowDocumentInfo()
{
    if (Result.Columns.empty() || Result.Current < 0 || Result.Current >= static_cast<int>(Result.Rows.size()))
        return;
    const std::vector<std::string>& row = Result.Rows[Result.Current];
    if (row.size() < 2)
        return;
    const cDOCKEY key{std::atoi(row[0].c_str()), std::atoi(row[1].c_str())};
    if (key == DocInfo.Loaded) {
        if (View.ShowInfo)
            View.ShowInfo();
        return;
    }
    DocInfo.Properties.clear();
    DocInfo.Words.clear();
    if (!con_->Connected())
        return;
    // Used by the property query alone. The word query joins two tables and has to put T1 before
    // each column.
    const std::string where =
        "STATIONID=" + std::to_string(key.StationId) + " AND SEQNO=" + std::to_string(key.SeqNo) + " ";
    try {
        platform::TADOQuery props(con_.get());
        props.SetSQL("SELECT PNAME, PVALUE FROM ORVIK_PROP  WHERE " + where + " ORDER BY PNAME ");
        props.Open();
        for (; !props.Eof(); props.Next())
            DocInfo.Properties.emplace_back(props.Fields(0).AsString(), props.Fields(1).AsString());
    } catch (const std::exception& e) {
        ShowMessage(ErrorText(e));
        return;
    }
    try {
        platform::TADOQuery words(con_.get());
        // The insert puts the column name in front of the number, so station 7 gives
        // "T1.STATIONID=7". The LEFT JOIN keeps an ORVIK_LEX row even when its WID has no entry in
        // ORVIK_WORD.
        words.SetSQL("SELECT T2.WSTR FROM ORVIK_LEX T1  LEFT JOIN ORVIK_WORD T2 ON (T2.WID=T1.WID)  WHERE T1." +
                     std::to_string(key.StationId).insert(0, "STATIONID=") + " AND T1.SEQNO=" +
                     std::to_string(key.SeqNo) + "  ORDER BY T2.WSTR ");
        words.Open();
        for (; !words.Eof(); words.Next())
            DocInfo.Words.push_back(words.Fields(0).AsString());
    } catch (const std::exception& e) {
        ShowMessage(ErrorText(e));
        return;
    }
    DocInfo.Caption = "Document Info for " + KeyText(key);
    if (View.ShowInfo)
        View.ShowInfo();
    DocInfo.Loaded = key;
}

// Follows the selection only in a window that is already open, so plain clicking costs no query.
// The text window goes first: while it is visible, the info window is not refreshed.
void cQUERYDB::CellClick()
{
    if (View.TextVisible && View.TextVisible())
        ShowDocumentText();
    else if (View.InfoVisible && View.InfoVisible())
        ShowDocumentInfo();
}

void cQUERYDB::Check()
{
    QueryInfo.clear();
    if (con_->Connected())
        ShowMsgBox("Procedure not supported!", platform::MB_OK | platform::MB_ICONWARNING);
    else
        ShowMessage(kNotConnected);
}
