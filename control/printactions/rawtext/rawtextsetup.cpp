/*
 * Turns a row's text into the dialog's choice and fields, and back again. Fill splits the row at
 * semicolons and lets the first part decide the choice; Accept builds the line for the current
 * choice, passing margins and distance through Whole. Fields that the chosen form does not use
 * keep their earlier values.
 */
#include "control/printactions/rawtext/rawtextsetup.h"

#include "support/text/strsplit.h"
#include "support/text/strutil.h"

namespace {

// A field read as a whole number: blanks around it allowed, 0 when it is
// not one.
std::string Whole(const std::string& text)
{
    int value = 0;
    if (!TryStrToInt(text, value))
        value = 0;
    return std::to_string(value);
}

} // namespace

void cRAWTEXTSETUP::Fill(const std::string& row)
{
    cANSISTRSPLIT parts(row, ";", 5);
    if (parts[0] == "YES") {
        Choice = cCHOICE::ClearText;
        LeftMargin = parts[1];
        TopMargin = parts[2];
        LineDistance = parts[3];
    } else if (parts[0] == "RAW") {
        Choice = cCHOICE::RawData;
    } else if (parts[0] == "PCL") {
        Choice = cCHOICE::PclRaw;
        int source = 0;
        if (!TryStrToInt(parts[1], source))
            source = 0;
        // With the single default entry, "PCL;0" selects 0 while "PCL;4" gives -1, which Accept
        // writes back as "PCL;-1;".
        PclSource = source >= 0 && source < static_cast<int>(PclSources.size()) ? source : -1;
        NextId = parts[2];
        PclLeftMargin = parts[3];
        PclTopMargin = parts[4];
    } else {
        Choice = cCHOICE::Formatted;
    }
}

const std::string& cRAWTEXTSETUP::Accept()
{
    switch (Choice) {
    case cCHOICE::Formatted: Result = "No"; break;
    case cCHOICE::ClearText:
        Result = "YES;" + Whole(LeftMargin) + ";" + Whole(TopMargin) + ";" + Whole(LineDistance);
        break;
    case cCHOICE::RawData: Result = "RAW"; break;
    case cCHOICE::PclRaw:
        Result = "PCL;" + std::to_string(PclSource) + ";" + NextId + ";" + Whole(PclLeftMargin) + ";" +
                 Whole(PclTopMargin);
        break;
    // Result is left alone, so the previous answer is returned again.
    case cCHOICE::None: break;
    }
    return Result;
}
