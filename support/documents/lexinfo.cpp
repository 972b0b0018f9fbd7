#include "support/documents/lexinfo.h"

#include "platform/base/text.h"
#include "support/environ/environ.h"
#include "support/text/strutil.h"

#include <algorithm>
#include <exception>
#include <vector>

cLEXINFO::cLEXINFO(platform::TADOConnection* connection, std::int32_t station_id, std::int32_t seq_no, bool utf8)
    : Connection(connection), Command(connection), StationId(station_id), SeqNo(seq_no), Utf8(utf8)
{
}

void cLEXINFO::SetDocument(std::int32_t station_id, std::int32_t seq_no)
{
    StationId = station_id;
    SeqNo = seq_no;
}

std::string cLEXINFO::MakeWord(const std::string& text)
{
    return platform::Trim(std::string_view(text).substr(0, 200));
}

void cLEXINFO::BindWord(platform::TParameter& parameter, const std::string& word) const
{
    if (Utf8)
        parameter.SetUtf8String(platform::Cp1253ToUtf8(word));
    else
        parameter.SetString(word);
}

void cLEXINFO::BindDocument(platform::TADOQuery& query) const
{
    query.Parameters().ParamByName("STATIONID").SetInteger(StationId);
    query.Parameters().ParamByName("SEQNO").SetInteger(SeqNo);
}

bool cLEXINFO::GetWordId(std::int32_t& wid, const std::string& word)
{
    try {
        platform::TADOQuery query(Connection);
        query.SetSQL("SELECT WID FROM ORVIK_WORD WHERE WSTR=:WSTR");
        BindWord(query.Parameters().ParamByName("WSTR"), word);
        query.Open();
        if (query.Eof())
            return false;
        wid = query.Fields(0).AsInteger();
        return true;
    } catch (const std::exception& e) {
        LogToEnviron(e.what());
        return false;
    }
}

void cLEXINFO::InsertWord(const std::string& word)
{
    Command.SetSQL("INSERT INTO ORVIK_WORD (WSTR) VALUES(:WSTR)");
    BindWord(Command.Parameters().ParamByName("WSTR"), word);
    try {
        Command.ExecSQL();
    } catch (const platform::EDatabaseError& e) {
        // Another program filed the same new word between the lookup and
        // this insert: its number serves this document too.
        if (!e.IsDuplicateKey())
            throw;
    }
}

bool cLEXINFO::FileWord(std::int32_t& wid, const std::string& word)
{
    if (GetWordId(wid, word))
        return true;
    InsertWord(word);
    return GetWordId(wid, word);
}

bool cLEXINFO::StoreWordsFromStream(platform::TMemoryStream& stream)
{
    platform::TStringList words;
    if (!CollectWords(stream, words))
        return false;
    return StoreWords(words);
}

bool cLEXINFO::StoreWords(const platform::TStringList& list)
{
    // The document's links, read once.
    std::vector<std::int32_t> links;
    platform::TADOQuery link_insert(Connection);
    try {
        Command.SetSQL("SELECT WID FROM ORVIK_LEX          WHERE STATIONID=:STATIONID AND SEQNO=:SEQNO");
        BindDocument(Command);
        Command.Open();
        for (; !Command.Eof(); Command.Next())
            links.push_back(Command.Fields(0).AsInteger());
        Command.Close();

        // One prepared insert for all links of the call; only WID changes.
        link_insert.SetSQL("INSERT INTO ORVIK_LEX (WID, STATIONID, SEQNO)             VALUES(:WID, :STATIONID, "
                           ":SEQNO)");
        link_insert.Parameters().ParamByName("WID").SetInteger(0);
        BindDocument(link_insert);
        link_insert.SetPrepared(true);
    } catch (const std::exception& e) {
        LogToEnviron(e.what());
        return false;
    }

    auto rollback = [this] {
        try {
            Connection->RollbackTrans();
        } catch (const std::exception&) {
        }
    };
    try {
        Connection->BeginTrans();
        for (int i = 0; i < list.Count(); ++i) {
            const std::string word = MakeWord(list[i]);
            if (word.empty())
                continue;
            std::int32_t wid = 0;
            if (!FileWord(wid, word)) {
                rollback();
                return false;
            }
            if (std::find(links.begin(), links.end(), wid) == links.end()) {
                link_insert.Parameters().ParamByName("WID").SetInteger(wid);
                link_insert.ExecSQL();
            }
        }
        Connection->CommitTrans();
        return true;
    } catch (const std::exception& e) {
        LogToEnviron(e.what());
        rollback();
        return false;
    }
}

bool cLEXINFO::StoreWord(const std::string& text)
{
    const std::string word = MakeWord(text);
    if (word.empty())
        return true;
    try {
        std::int32_t wid = 0;
        if (!FileWord(wid, word))
            return false;
        Command.SetSQL("SELECT COUNT(*) FROM ORVIK_LEX          WHERE WID = :WID AND STATIONID = :STATIONID AND "
                       "SEQNO = :SEQNO");
        Command.Parameters().ParamByName("WID").SetInteger(wid);
        BindDocument(Command);
        Command.Open();
        const std::int64_t count = Command.Eof() ? 0 : Command.Fields(0).AsLargeInt();
        Command.Close();
        if (count <= 0) {
            Command.SetSQL("INSERT INTO ORVIK_LEX (WID, STATIONID, SEQNO)          VALUES(:WID, :STATIONID, :SEQNO)");
            Command.Parameters().ParamByName("WID").SetInteger(wid);
            BindDocument(Command);
            Command.ExecSQL();
        }
        return true;
    } catch (const std::exception& e) {
        LogToEnviron(e.what());
        return false;
    }
}
