// The check of unprocessed print files: whether every non-blank character
// of a captured file is read by a Source field of a print action's form.
#pragma once

#include "support/forms/docpages.h"
#include "support/forms/xmlpage.h"
#include "support/settings/ifkeymap.h"

#include <functional>
#include <string>
#include <vector>

// The files to check: the files given and, for each folder, the files in
// it and its subfolders (symbolic links to folders are not followed, so a
// link loop ends); with prn_only only names ending ".prn" in any case. In
// ascending byte order. Listing failures other than a missing entry are
// told to log.
std::vector<std::string> CollectPrintFiles(const std::vector<std::string>& paths, bool prn_only,
                                           const std::function<void(const std::string&)>& log);

// Which XML entry a file is checked against: 1 for the second when one is
// chosen, the file ends "_p.prn" and its companion "..._i.pri" has a
// ToDoStr that holds the search text (mode 1) or does not (mode 0); else 0.
int ChooseXmlEntry(const std::string& file, bool second_chosen, int search_mode, const std::string& search_text);

// One checked file.
struct cUNPROCRESULT {
    bool Covered = false;
    int Pages = 0;
    std::int64_t Size = 0; // bytes of decoded text loaded
    std::string Error;     // a message shown for the file, if any
    std::string Field;     // FieldText on the first page
};

// Decodes the file as its definition says, splits it into its own pages
// (for PCL data the text of the PCL pages) and checks it against the form.
cUNPROCRESULT CheckPrintFile(const std::string& file, cIFKEYMAP definition, const cXMLPAGEDATA& form,
                             const std::string& program_folder, const std::string& field_name);

// What the fields named field_name (every field when empty) read on the
// page, trimmed, joined without separator; Text objects add their Text.
std::string FieldText(const cXMLPAGEDATA& form, const TDocPage& page, const std::string& field_name);

// "UnprocSearchNo" kept per user: "%d,%d,%d" (search mode, the first and
// the second list's entry). False for a text that is not three numbers.
struct cSEARCHNO {
    int Mode = 0, First = 0, Second = 0;
};
std::string SearchNoText(const cSEARCHNO& kept);
bool ParseSearchNo(const std::string& text, cSEARCHNO& kept);
