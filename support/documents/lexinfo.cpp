#include "support/documents/lexinfo.h"

#include "platform/base/text.h"
#include "support/environ/environ.h"
#include "support/text/strutil.h"

#include <algorithm>
#include <exception>
#include <map>
#include <set>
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

std::map<std::string, std::int32_t> cLEXINFO::KnownWords(const std::vector<std::string>& words)
{
    std::map<std::string, std::int32_t> known;
    std::set<std::string> twice;
    for (std::size_t first = 0; first < words.size(); first += kWordsPerStatement) {
        const std::size_t count = std::min(kWordsPerStatement, words.size() - first);
        std::string sql = "SELECT WID, WSTR FROM ORVIK_WORD WHERE WSTR IN (";
        for (std::size_t i = 0; i < count; ++i)
            sql += (i ? ", :W" : ":W") + std::to_string(i);
        Command.SetSQL(sql + ")");
        for (std::size_t i = 0; i < count; ++i)
            BindWord(Command.Parameters()[static_cast<int>(i)], words[first + i]);
        Command.Open();
        for (; !Command.Eof(); Command.Next()) {
            const std::string word = Command.Fields(1).AsString();
            if (!known.emplace(word, Command.Fields(0).AsInteger()).second)
                twice.insert(word);
        }
        Command.Close();
    }
    // A word stored twice is left to the lookup of its own.
    for (const std::string& word : twice)
        known.erase(word);
    return known;
}

void cLEXINFO::InsertLinks(const std::vector<std::int32_t>& wids)
{
    for (std::size_t first = 0; first < wids.size(); first += kLinksPerStatement) {
        const std::size_t count = std::min(kLinksPerStatement, wids.size() - first);
        std::string sql = "INSERT INTO ORVIK_LEX (WID, STATIONID, SEQNO) VALUES ";
        const std::string document = ", " + std::to_string(StationId) + ", " + std::to_string(SeqNo) + ")";
        for (std::size_t i = 0; i < count; ++i)
            sql += (i ? ", (" : "(") + std::to_string(wids[first + i]) + document;
        Command.SetSQL(sql);
        Command.ExecSQL();
    }
}

bool cLEXINFO::StoreWords(const platform::TStringList& list)
{
    // The words of the call, each once, in their order.
    std::vector<std::string> words;
    {
        std::set<std::string> seen;
        for (int i = 0; i < list.Count(); ++i) {
            std::string word = MakeWord(list[i]);
            if (!word.empty() && seen.insert(word).second)
                words.push_back(std::move(word));
        }
    }
    // The document's links, read once.
    std::vector<std::int32_t> links;
    try {
        Command.SetSQL("SELECT WID FROM ORVIK_LEX          WHERE STATIONID=:STATIONID AND SEQNO=:SEQNO");
        BindDocument(Command);
        Command.Open();
        for (; !Command.Eof(); Command.Next())
            links.push_back(Command.Fields(0).AsInteger());
        Command.Close();
    } catch (const std::exception& e) {
        LogToEnviron(e.what());
        return false;
    }

    // A caller that holds a transaction already makes it all or nothing.
    const bool own = !Connection->InTransaction();
    auto rollback = [this, own] {
        if (!own)
            return;
        try {
            Connection->RollbackTrans();
        } catch (const std::exception&) {
        }
    };
    try {
        if (own)
            Connection->BeginTrans();
        // The known words in a few statements; a new word (or one the
        // server spells otherwise) by its own lookup and insert.
        const std::map<std::string, std::int32_t> known = KnownWords(words);
        std::vector<std::int32_t> fresh;
        for (const std::string& word : words) {
            std::int32_t wid = 0;
            if (const auto it = known.find(word); it != known.end())
                wid = it->second;
            else if (!FileWord(wid, word)) {
                rollback();
                return false;
            }
            if (std::find(links.begin(), links.end(), wid) == links.end() &&
                std::find(fresh.begin(), fresh.end(), wid) == fresh.end())
                fresh.push_back(wid);
        }
        InsertLinks(fresh);
        if (own)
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
