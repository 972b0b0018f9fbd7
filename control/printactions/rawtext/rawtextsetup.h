// "Raw text setup" (TRawTextForm's model): whether a print action prints
// its document formatted, as clear text with margins, as raw data or as PCL
// raw data, handed back as the one line of text the "Raw text info." row
// holds: "No", "YES;left;top;distance", "RAW", "PCL;source;next id;left;top"
// (margins and distance in tenths of a millimetre).
#pragma once

#include <string>
#include <vector>

class cRAWTEXTSETUP {
public:
    enum class cCHOICE { None, Formatted, ClearText, RawData, PclRaw };

    cCHOICE Choice = cCHOICE::None;
    // The field texts as typed.
    std::string LeftMargin, TopMargin, LineDistance;
    std::string NextId, PclLeftMargin, PclTopMargin;
    // The PCL source entries and the selected one (-1: none).
    std::vector<std::string> PclSources{"DM100/1000"};
    int PclSource = 0;
    // The result of the last OK (kept between uses; initially empty).
    std::string Result;

    // Sets the choice and the fields from a row's text, as the page opens
    // the dialog: "YES" clear text with its three numbers, "RAW" raw data,
    // "PCL" with the source position (0 when no number), next id and the
    // two PCL margins, anything else formatted.
    void Fill(const std::string& row);
    // OK: the result for the checked choice (each number field read as a
    // whole number, 0 when it is none); with no choice the result stays.
    const std::string& Accept();

    // Which parameter groups the layout shows for the choice.
    bool ShowsClearTextGroup() const { return Choice == cCHOICE::ClearText; }
    bool ShowsPclGroup() const { return Choice == cCHOICE::PclRaw; }
};
