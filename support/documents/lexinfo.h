// The word index of filed documents: each distinct word once in ORVIK_WORD
// (WID assigned by the server, WSTR the word), and one ORVIK_LEX row
// (WID, STATIONID, SEQNO) for each word of a document. A writer serves one
// document at a time on a connection that its caller has opened; errors of
// the database are logged (their own message) and answered with false.
//
// ORVIK_WORD should have a unique key on WSTR: two programs that file a
// new word at the same moment then cannot give it two numbers. The one
// whose insert is refused as a duplicate reads the other's number back.
#pragma once

#include "platform/db/db.h"
#include "platform/base/memstream.h"
#include "platform/base/stringlist.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

class cLEXINFO {
public:
    // connection is borrowed: never opened, closed or freed here.
    cLEXINFO(platform::TADOConnection* connection, std::int32_t station_id, std::int32_t seq_no, bool utf8);
    cLEXINFO(const cLEXINFO&) = delete;
    cLEXINFO& operator=(const cLEXINFO&) = delete;

    // The document of the next writes.
    void SetDocument(std::int32_t station_id, std::int32_t seq_no);

    // The words of the stream's text (CollectWords; the stream gets a NUL
    // byte appended), stored by StoreWords. False when they cannot be
    // collected (nothing is written) or not stored.
    bool StoreWordsFromStream(platform::TMemoryStream& stream);
    // The words of one document (entries as StoreWords takes them).
    struct cDOCWORDS {
        std::int32_t StationId;
        std::int32_t SeqNo;
        std::vector<std::string> Words;
    };
    // The words of several documents in one transaction of its own (or in
    // the caller's): all or nothing. Known words are looked up together,
    // new ones inserted together where the server cannot take one for
    // another, and the missing links written a thousand a statement.
    bool StoreDocumentsWords(const std::vector<cDOCWORDS>& documents);
    // Every entry as a word of the document, in one transaction of its own
    // (or in the caller's, when the connection holds one): all or nothing.
    // True when committed (or, in the caller's, written).
    bool StoreWords(const platform::TStringList& list);
    // One word of the document, without a transaction (the caller holds
    // one). True when stored, linked already, or no word at all.
    bool StoreWord(const std::string& text);
    // The WID of a word; false when it is not there or the lookup failed.
    bool GetWordId(std::int32_t& wid, const std::string& word);

    // A word: the first 200 characters of the text, trimmed; empty: none.
    static std::string MakeWord(const std::string& text);

    platform::TADOConnection* Connection;
    // Runs the query of the document's links and the inserts of new words,
    // and holds their rows.
    platform::TADOQuery Command;
    std::int32_t StationId;
    std::int32_t SeqNo;
    // Words are bound in UTF-8 (converted from 1253), for lookups and
    // inserts alike.
    bool Utf8;

private:
    // Words looked up, and links inserted, by one statement at most.
    static constexpr std::size_t kWordsPerStatement = 500;
    static constexpr std::size_t kLinksPerStatement = 1000;

    struct cLINK {
        std::int32_t Wid;
        std::int32_t StationId;
        std::int32_t SeqNo;
    };
    // The WIDs of those words that the server holds once under exactly
    // their spelling (looked up a few hundred at a time); spellings gets
    // every spelling the server returned.
    std::map<std::string, std::int32_t> KnownWords(const std::vector<std::string>& words,
                                                   std::set<std::string>& spellings);
    // New words, a few hundred a statement; false (nothing written by the
    // failed statement) when another program has filed one of them.
    bool InsertWords(const std::vector<std::string>& words);
    // Links, a thousand rows a statement.
    void InsertLinks(const std::vector<cLINK>& links);
    void BindWord(platform::TParameter& parameter, const std::string& word) const;
    // Sets the query's :STATIONID and :SEQNO to the document's.
    void BindDocument(platform::TADOQuery& query) const;
    // Inserts a word that was not found; a duplicate refused because
    // another program inserted it meanwhile counts as done.
    void InsertWord(const std::string& word);
    // The WID of a word, inserting the word when it is not there yet; false
    // when it cannot be read back. Errors of the insert are thrown.
    bool FileWord(std::int32_t& wid, const std::string& word);
};
