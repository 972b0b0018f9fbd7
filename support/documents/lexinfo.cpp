/*
 * Files the words of documents: ORVIK_WORD gives each word a number, WID, and ORVIK_LEX links
 * numbers to documents. StoreDocumentsWords does the bulk work: it removes repeats, reads existing
 * links, finds or inserts the words and adds the missing links, in a transaction of its own unless
 * the caller has one open. StoreWordsFromStream and StoreWords lead into it for the current
 * document, while StoreWord files a single word without opening a transaction. The methods share
 * one Command, so a result read through it must be closed before the next statement.
 */
#include "support/documents/lexinfo.h"

#include "platform/base/text.h"
#include "support/environ/environ.h"
#include "support/text/strutil.h"

#include <algorithm>
#include <exception>
#include <map>
#include <set>
#include <vector>

// The connection is kept as a pointer and used by later calls, so it must stay valid as long as
// words are stored through this object.
cLEXINFO::cLEXINFO(platform::TADOConnection* connection, std::int32_t station_id, std::int32_t seq_no, bool utf8)
    : Connection(connection), Command(connection), StationId(station_id), SeqNo(seq_no), Utf8(utf8)
{
}

// Changes the document that StoreWords and StoreWord write for. StoreDocumentsWords takes its
// documents from its argument instead.
void cLEXINFO::SetDocument(std::int32_t station_id, std::int32_t seq_no)
{
    StationId = station_id;
    SeqNo = seq_no;
}

// The cut comes before the trimming, so leading blanks count towards the 200 characters: 3 blanks
// and 200 letters leave 197 letters. A text of blanks gives an empty word, which the callers skip.
std::string cLEXINFO::MakeWord(const std::string& text)
{
    return platform::Trim(std::string_view(text).substr(0, 200));
}

// Lookups and inserts both bind through here, so a word is searched for in the same encoding it
// was written in.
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

// False means either that the word is not there or that the query failed, which is logged; wid is
// unchanged in both cases. A query of its own keeps the shared Command free.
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

// Does not give back the number of the new row; FileWord looks it up afterwards.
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

// The second lookup fetches the number whether this insert or another program's made the row.
// False when the word still cannot be found.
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

namespace {

// Words the server cannot take for one another: plain ASCII, each
// different from the others and from the spellings the server returned,
// letter case ignored (as the column's collation ignores it).
bool DistinctAscii(const std::vector<std::string>& words, const std::set<std::string>& spellings)
{
    // Starting from the returned spellings catches words the server matched under another
    // spelling: with "abc" returned and "ABC" still unknown, the insert into the set fails and the
    // words go one by one.
    std::set<std::string> lowered;
    for (const std::string& spelling : spellings)
        lowered.insert(platform::AnsiLowerCase(spelling));
    for (const std::string& word : words) {
        for (unsigned char c : word)
            if (c >= 0x80)
                return false;
        if (!lowered.insert(platform::AnsiLowerCase(word)).second)
            return false;
    }
    return true;
}

// Numbers 4, 7 and 9 give "4, 7, 9". An empty list gives an empty text, which is no valid IN list,
// so the caller passes at least one number.
std::string Numbers(const std::vector<std::int32_t>& numbers)
{
    std::string text;
    for (std::size_t i = 0; i < numbers.size(); ++i)
        text += (i ? ", " : "") + std::to_string(numbers[i]);
    return text;
}

} // namespace

std::map<std::string, std::int32_t> cLEXINFO::KnownWords(const std::vector<std::string>& words,
                                                         std::set<std::string>& spellings)
{
    // The result is keyed by the server's spelling, not the one asked for. If "ABC" finds a stored
    // "abc", the map holds "abc", and "ABC" still counts as unknown to the caller.
    std::map<std::string, std::int32_t> known;
    std::set<std::string> twice;
    for (std::size_t first = 0; first < words.size(); first += kWordsPerStatement) {
        const std::size_t count = std::min(kWordsPerStatement, words.size() - first);
        std::string sql = "SELECT WID, WSTR FROM ORVIK_WORD WHERE WSTR IN (";
        for (std::size_t i = 0; i < count; ++i)
            sql += (i ? ", :W" : ":W") + std::to_string(i);
        Command.SetSQL(sql + ")");
        // Parameters are bound by position, so the placeholders :W0, :W1 and so on must stand in
        // the same order as the words of this batch.
        for (std::size_t i = 0; i < count; ++i)
            BindWord(Command.Parameters()[static_cast<int>(i)], words[first + i]);
        Command.Open();
        for (; !Command.Eof(); Command.Next()) {
            const std::string word = Command.Fields(1).AsString();
            spellings.insert(word);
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

bool cLEXINFO::InsertWords(const std::vector<std::string>& words)
{
    // If a later batch meets a duplicate, earlier batches stay inserted, and FileWord finds their
    // words by lookup. The last batch may be shorter: count is the smaller of the limit and what
    // is left.
    for (std::size_t first = 0; first < words.size(); first += kWordsPerStatement) {
        const std::size_t count = std::min(kWordsPerStatement, words.size() - first);
        std::string sql = "INSERT INTO ORVIK_WORD (WSTR) VALUES ";
        for (std::size_t i = 0; i < count; ++i)
            sql += (i ? ", (:W" : "(:W") + std::to_string(i) + ")";
        Command.SetSQL(sql);
        for (std::size_t i = 0; i < count; ++i)
            BindWord(Command.Parameters()[static_cast<int>(i)], words[first + i]);
        try {
            Command.ExecSQL();
        } catch (const platform::EDatabaseError& e) {
            // Another program filed one of them meanwhile: the statement
            // wrote nothing, and each word takes the road of its own.
            if (!e.IsDuplicateKey())
                throw;
            return false;
        }
    }
    return true;
}

// The values are integers, so they go straight into the text without parameters. The caller must
// have removed links that exist already; an empty list runs no statement.
void cLEXINFO::InsertLinks(const std::vector<cLINK>& links)
{
    for (std::size_t first = 0; first < links.size(); first += kLinksPerStatement) {
        const std::size_t count = std::min(kLinksPerStatement, links.size() - first);
        std::string sql = "INSERT INTO ORVIK_LEX (WID, STATIONID, SEQNO) VALUES ";
        for (std::size_t i = 0; i < count; ++i) {
            const cLINK& link = links[first + i];
            sql += (i ? ", (" : "(") + std::to_string(link.Wid) + ", " + std::to_string(link.StationId) + ", " +
                   std::to_string(link.SeqNo) + ")";
        }
        Command.SetSQL(sql);
        Command.ExecSQL();
    }
}

// Wraps the list as one document under the current station and number.
bool cLEXINFO::StoreWords(const platform::TStringList& list)
{
    cDOCWORDS document{StationId, SeqNo, {}};
    for (int i = 0; i < list.Count(); ++i)
        document.Words.push_back(list[i]);
    return StoreDocumentsWords({document});
}

bool cLEXINFO::StoreDocumentsWords(const std::vector<cDOCWORDS>& documents)
{
    // The words of the call, each once, in their order; and each
    // document's, each once.
    std::vector<std::string> words;
    // Kept in step with documents: own_words[d] holds the words of documents[d]. For documents
    // with the words a, b and b, c, words becomes a, b, c, so b is looked up once but linked
    // twice.
    std::vector<std::vector<std::string>> own_words(documents.size());
    {
        std::set<std::string> seen;
        for (std::size_t d = 0; d < documents.size(); ++d) {
            std::set<std::string> mine;
            for (const std::string& entry : documents[d].Words) {
                std::string word = MakeWord(entry);
                if (word.empty() || !mine.insert(word).second)
                    continue;
                own_words[d].push_back(word);
                if (seen.insert(word).second)
                    words.push_back(std::move(word));
            }
        }
    }
    // The documents' links, read once, a station at a time.
    std::map<std::pair<std::int32_t, std::int32_t>, std::set<std::int32_t>> links;
    try {
        // Grouping by station allows one query per station. A group exists only once a number has
        // been put in it, so the IN list is not empty.
        std::map<std::int32_t, std::vector<std::int32_t>> stations;
        for (const cDOCWORDS& document : documents)
            stations[document.StationId].push_back(document.SeqNo);
        for (const auto& [station, numbers] : stations) {
            Command.SetSQL("SELECT SEQNO, WID FROM ORVIK_LEX WHERE STATIONID=" + std::to_string(station) +
                           " AND SEQNO IN (" + Numbers(numbers) + ")");
            Command.Open();
            for (; !Command.Eof(); Command.Next())
                links[{station, Command.Fields(0).AsInteger()}].insert(Command.Fields(1).AsInteger());
            Command.Close();
        }
    } catch (const std::exception& e) {
        LogToEnviron(e.what());
        return false;
    }

    // A caller that holds a transaction already makes it all or nothing.
    const bool own = !Connection->InTransaction();
    // A transaction the caller opened is left alone: after a false result the caller has to roll
    // it back. An error during the rollback is swallowed, so the result is still false.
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
        // The known words in a few statements; the new ones together when
        // the server cannot take one for another, else (or when another
        // program files one meanwhile) each by its own lookup and insert.
        std::set<std::string> spellings;
        std::map<std::string, std::int32_t> known = KnownWords(words, spellings);
        std::vector<std::string> fresh_words;
        for (const std::string& word : words)
            if (!known.count(word))
                fresh_words.push_back(word);
        // The conditions run from left to right, so InsertWords is reached only after
        // DistinctAscii has agreed. If one fails, the words stay out of known and the loop below
        // files them singly.
        if (!fresh_words.empty() && DistinctAscii(fresh_words, spellings) && InsertWords(fresh_words)) {
            std::set<std::string> more;
            // A second lookup fetches the numbers of the words just inserted. merge adds missing
            // keys and does not change those already known.
            known.merge(KnownWords(fresh_words, more));
        }
        std::vector<cLINK> fresh;
        for (std::size_t d = 0; d < documents.size(); ++d) {
            const std::int32_t station = documents[d].StationId, seq_no = documents[d].SeqNo;
            // Keyed by document, so if the same document is listed twice, both entries share one
            // set and no link is added twice.
            std::set<std::int32_t>& linked = links[{station, seq_no}];
            for (const std::string& word : own_words[d]) {
                std::int32_t wid = 0;
                if (const auto it = known.find(word); it != known.end()) {
                    wid = it->second;
                } else if (FileWord(wid, word)) {
                    // Remembered for the documents that follow, so the same word is not looked up
                    // again.
                    known.emplace(word, wid);
                } else {
                    rollback();
                    return false;
                }
                // Compares numbers, not words: if "ABC" and "abc" both resolve to 7, the first
                // adds the link and the second finds it there. Links read from the database are
                // left out the same way.
                if (linked.insert(wid).second)
                    fresh.push_back({wid, station, seq_no});
            }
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

// An empty word counts as success, with nothing written.
bool cLEXINFO::StoreWord(const std::string& text)
{
    const std::string word = MakeWord(text);
    if (word.empty())
        return true;
    try {
        std::int32_t wid = 0;
        if (!FileWord(wid, word))
            return false;
        // The count keeps a document from being linked twice to one word when it is filed again.
        Command.SetSQL("SELECT COUNT(*) FROM ORVIK_LEX          WHERE WID = :WID AND STATIONID = :STATIONID AND "
                       "SEQNO = :SEQNO");
        Command.Parameters().ParamByName("WID").SetInteger(wid);
        BindDocument(Command);
        Command.Open();
        const std::int64_t count = Command.Eof() ? 0 : Command.Fields(0).AsLargeInt();
        // Closed before the same Command is given the insert.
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
