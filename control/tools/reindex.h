// "Lexicon reindex": the word index of every stored document of every
// database source rebuilt from the documents' text: for each source, asked
// first, every row of ORVIK_MAIN is read and its words handed to the word
// index writer, which adds the words and links that are missing (so a
// second run adds nothing). Progress goes to the shared text window; closing
// it stops the source being indexed after the current row.
//
// The pass runs on the window thread and lets the window process its
// messages between rows; it cannot be started again while it runs. A row
// whose words cannot be stored is reported with its keys, and the pass goes
// on with the next row (the writer has rolled that document back).
#pragma once

#include "support/settings/pdfindex.h"

#include <cstdint>
#include <map>
#include <string>

// What the pass needs of the text window and the operator.
class cREINDEXUI {
public:
    virtual ~cREINDEXUI() = default;
    virtual void SetText(const std::string& text) = 0; // the memo's whole text
    virtual void AppendLine(const std::string& line) = 0;
    virtual void Show() = 0;
    virtual bool Visible() = 0;
    virtual void SetStatus(const std::string& text) = 0;
    // "Start reindexing for ...?": IDYES, IDNO or IDCANCEL.
    virtual int Ask(const std::string& question) = 0;
    // Lets the window thread process its pending messages.
    virtual void ProcessMessages() = 0;
};

class cREINDEX {
public:
    // Runs the pass over the sources in ascending number. False (nothing
    // done) when a pass runs already.
    bool Run(const std::map<std::int32_t, cPDFINDEX>& sources, cREINDEXUI& ui);
    bool Running() const { return running_; }

private:
    void Source(const cPDFINDEX& source, cREINDEXUI& ui, bool& cancelled);

    bool running_ = false;
};
