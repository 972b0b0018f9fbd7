// The SQL of the "Query database" window, built from its filters in the
// form of either engine: documents by words and properties combined with
// OR or AND, and the documents whose file should be in the database but is
// missing ("No data").
//
// Everything the operator types (the word, the source, property names and
// values) goes to the server as a bound parameter; the station and
// sequence numbers and the dates, which the window reads as numbers and
// dates, are formatted into the text. A property range whose two bounds
// are both numbers is compared as numbers: 9 to 10 holds 9, 9.5 and 10 but
// not 100; any other range is compared as text.
#pragma once

#include <string>
#include <vector>

namespace platform {
class TADOQuery;
}

// One property row of the filter grid (grid row 2 on): the name, an exact
// value or lower bound, an upper bound.
struct cPROPFILTER {
    std::string Name;
    std::string From;
    std::string To;
};

struct cQUERYFILTER {
    bool MsSql = false;
    std::string Word;                      // the word row's value, as typed
    std::vector<cPROPFILTER> Properties;   // grid rows 2, 3, ...
    int Station = 0;                       // 0 or less: every station
    int SeqFrom = 0;                       // 0 or less: no bound
    int SeqTo = 0;
    std::string Source;                    // not trimmed; "NULL": none recorded
    bool FromTicked = false;
    std::string From;                      // "yyyy-mm-dd hh:nn:ss"
    bool ToTicked = false;
    std::string To;
};

struct cQUERYPARAM {
    std::string Name;
    std::string Text;
    bool Number = false; // bound as a number (Value) instead of text
    double Value = 0;
};

struct cBUILTQUERY {
    std::string Sql; // lines joined by "\n"
    std::vector<cQUERYPARAM> Params;
};

// The column every query reads the capture time from.
inline constexpr const char* kDateColumn = "CREDAYTIME";

cBUILTQUERY BuildOrQuery(const cQUERYFILTER& filter);
cBUILTQUERY BuildAndQuery(const cQUERYFILTER& filter);
cBUILTQUERY BuildNoDataQuery(const cQUERYFILTER& filter);

// The query's SQL set and its parameters bound.
void PrepareQuery(platform::TADOQuery& query, const cBUILTQUERY& built);

// A property value read as a number: optional blanks, an optional sign,
// digits, and optionally one "." or "," with more digits.
bool PropertyNumber(const std::string& text, double& value);
