// The "Remake PDF" dialog (TFormRmk) as a model: the document definition
// ("String Id") and its print action ("Type") that stored documents are
// made again with, and what that action does ("Forward", "DB folder",
// "Printer"). Every print action of the definition is offered.
#pragma once

#include <string>
#include <vector>

class cENVIRON;

class cREMAKEDIALOG {
public:
    explicit cREMAKEDIALOG(cENVIRON& env) : env_(env) {}

    std::vector<std::string> StringIds; // the definitions' aliases
    int StrIdIndex = -1;
    std::vector<std::string> Types;     // the chosen definition's print actions
    int TypeIndex = -1;
    std::string Forward = "(No data)";
    std::string DbFolder = "(No data)";
    std::string Printer = "(No data)";

    // False with "No data available!" shown when there is no definition.
    bool FormShow();
    void ComboStrIdChange(int index);
    void OnComboChanged(int index);
    // "OK": false when the action has no printer (the dialog beeps and
    // stays open).
    bool Ok() const { return Printer != "(No data)"; }

    std::string Alias() const;
    // The chosen print action's position among the definition's actions,
    // from 1; 0 when none is chosen.
    int Position() const { return TypeIndex < 0 ? 0 : TypeIndex + 1; }

private:
    cENVIRON& env_;
};
