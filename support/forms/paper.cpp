/*
 * Holds a fixed table of paper codes with their descriptions and serves it as a map ordered by
 * code. The constructor copies every row into the map, and after that the object is only read, by
 * iteration or by looking up one code. Table order therefore matters in one respect only: which
 * description a repeated code keeps. Callers that list the papers get them by ascending number,
 * not in the order of the rows, so the list does not start with the Legal row that opens the
 * table.
 */
#include "support/forms/paper.h"

namespace {

// One row of the table, filled by position as {code, text}, so the two members must keep this
// order. With just a number and a pointer to a literal, the whole table is constant data that is
// ready before any constructor runs. A cPAPER defined as a global in another source file can
// therefore be built at program start without finding the table empty; a std::string member here
// would lose that.
struct PaperRow {
    int Code;
    // Points to a string literal, which lasts for the whole program, so nothing has to free it.
    const char* Description;
};

// In the order of the driver documentation's list. Some descriptions carry
// their own blanks (a leading one, or two at the end); they are shown as
// they are. Code 118 appears twice: the first description stays.
const PaperRow kPapers[] = {
    {5, "Legal, 8 1/2- by 14-inches "},
    {44, "9- by 11-inch sheet "},
    {45, "10- by 11-inch sheet "},
    {16, "10- by 14-inch sheet "},
    {46, "15- by 11-inch sheet "},
    {17, "11- by 17-inch sheet "},
    {90, "12- by 11-inch sheet "},
    {66, "A2 sheet, 420 x 594-millimeters "},
    {8, "A3 sheet, 297- by 420-millimeters "},
    {63, "A3 Extra 322 x 445-millimeters "},
    {76, " A3 rotated sheet, 420- by 297-millimeters "},
    {9, "A4 sheet, 210- by 297-millimeters "},
    {53, "A4 sheet, 9.27 x 12.69 inches "},
    {60, "A4 Plus 210 x 330-millimeters "},
    {77, "A4 rotated sheet, 297- by 210-millimeters "},
    {10, "A4 small sheet, 210- by 297-millimeters "},
    {55, "A4 Transverse 210 x 297 millimeters "},
    {11, "A5 sheet, 148- by 210-millimeters "},
    {64, "A5 Extra 174 x 235-millimeters "},
    {78, "A5 rotated sheet, 210- by 148-millimeters "},
    {61, "A5 Transverse 148 x 210-millimeters "},
    {70, "A6 sheet, 105- by 148-millimeters "},
    {83, "A6 rotated sheet, 148- by 105-millimeters "},
    {57, "SuperA/A4 227 x 356 -millimeters "},
    {12, "B4 sheet, 250- by 354-millimeters "},
    {79, "B4 (JIS) rotated sheet, 364- by 257-millimeters "},
    {13, "B5 sheet, 182- by 257-millimeter paper "},
    {65, "B5 (ISO) Extra 201 x 276-millimeters "},
    {80, "B5 (JIS) rotated sheet, 257- by 182-millimeters "},
    {88, "B6 (JIS) sheet, 128- by 182-millimeters "},
    {89, "B6 (JIS) rotated sheet, 182- by 128-millimeters "},
    {58, "SuperB/A3 305 x 487-millimeters "},
    {24, "C Sheet, 17- by 22-inches "},
    {69, " Double Japanese Postcard, 200- by 148-millimeters  "},
    {82, " Double Japanese Postcard Rotated, 148- by 200-millimeters  "},
    {25, "D Sheet, 22- by 34-inches "},
    {19, "#9 Envelope, 3 7/8- by 8 7/8-inches "},
    {20, "#10 Envelope, 4 1/8- by 9 1/2-inches "},
    {21, "#11 Envelope, 4 1/2- by 10 3/8-inches "},
    {22, "#12 Envelope, 4 3/4- by 11-inches "},
    {23, "#14 Envelope, 5- by 11 1/2-inches "},
    {28, "C5 Envelope, 162- by 229-millimeters "},
    {29, "C3 Envelope, 324- by 458-millimeters "},
    {30, "C4 Envelope, 229- by 324-millimeters "},
    {31, "C6 Envelope, 114- by 162-millimeters "},
    {32, "C65 Envelope, 114- by 229-millimeters "},
    {33, "B4 Envelope, 250- by 353-millimeters "},
    {34, "B5 Envelope, 176- by 250-millimeters "},
    {35, "B6 Envelope, 176- by 125-millimeters "},
    {27, "DL Envelope, 110- by 220-millimeters "},
    {47, "Envelope Invite 220 x 220 mm "},
    {36, "Italy Envelope, 110- by 230-millimeters "},
    {37, "Monarch Envelope, 3 7/8- by 7 1/2-inches "},
    {38, "6 3/4 Envelope, 3 5/8- by 6 1/2-inches "},
    {26, "E Sheet, 34- by 44-inches "},
    {7, "Executive, 7 1/4- by 10 1/2-inches "},
    {41, "German Legal Fanfold, 8 1/2- by 13-inches "},
    {40, "German Standard Fanfold, 8 1/2- by 12-inches "},
    {39, "US Std Fanfold, 14 7/8- by 11-inches "},
    {14, "Folio, 8 1/2- by 13-inch paper "},
    {42, "B4 (ISO) 250- by 353-millimeters paper "},
    {43, "Japanese Postcard, 100- by 148-millimeters  "},
    {81, " Japanese Postcard Rotated, 148- by 100-millimeters  "},
    {73, "Japanese Envelope Chou #3 "},
    {86, "Japanese Envelope Chou #3 Rotated "},
    {74, "Japanese Envelope Chou #4 "},
    {87, "Japanese Envelope Chou #4 Rotated "},
    {71, "Japanese Envelope Kaku #2 "},
    {84, "Japanese Envelope Kaku #2 Rotated "},
    {72, "Japanese Envelope Kaku #3 "},
    {85, "Japanese Envelope Kaku #3 Rotated "},
    {91, "Japanese Envelope You #4 "},
    {92, "Japanese Envelope You #4 Rotated "},
    {4, "Ledger, 17- by 11-inches "},
    {51, "Legal Extra 9 1/2 x 15 inches.  "},
    {50, "Letter Extra 9 1/2 x 12 inches.  "},
    {56, "Letter Extra Transverse 9 1/2 x 12 inches.  "},
    {75, "Letter Rotated 11 by 8 1/2 inches  "},
    {2, "Letter Small, 8 1/2- by 11-inches "},
    {54, "Letter Transverse 8 1/2 x 11-inches "},
    {18, "Note, 8 1/2- by 11-inches "},
    {93, "PRC 16K, 146- by 215-millimeters "},
    {106, "PRC 16K Rotated, 215- by 146-millimeters "},
    {94, "PRC 32K, 97- by 151-millimeters "},
    {107, "PRC 32K Rotated, 151- by 97-millimeters  "},
    {95, "PRC 32K(Big) 97- by 151-millimeters "},
    {108, "PRC 32K(Big) Rotated, 151- by 97-millimeters "},
    {96, "PRC Envelope #1, 102- by 165-millimeters "},
    {109, "PRC Envelope #1 Rotated, 165- by 102-millimeters "},
    {97, "PRC Envelope #2, 102- by 176-millimeters "},
    {110, "PRC Envelope #2 Rotated, 176- by 102-millimeters  "},
    {98, "PRC Envelope #3, 125- by 176-millimeters "},
    {111, "PRC Envelope #3 Rotated, 176- by 125-millimeters "},
    {99, "PRC Envelope #4, 110- by 208-millimeters "},
    {112, "PRC Envelope #4 Rotated, 208- by 110-millimeters "},
    {100, "PRC Envelope #5, 110- by 220-millimeters "},
    {113, "PRC Envelope #5 Rotated, 220- by 110-millimeters  "},
    {101, "PRC Envelope #6, 120- by 230-millimeters "},
    {114, "PRC Envelope #6 Rotated, 230- by 120-millimeters "},
    {102, "PRC Envelope #7, 160- by 230-millimeters "},
    {115, "PRC Envelope #7 Rotated, 230- by 160-millimeters "},
    {103, "PRC Envelope #8, 120- by 309-millimeters "},
    {116, "PRC Envelope #8 Rotated, 309- by 120-millimeters "},
    {104, "PRC Envelope #9, 229- by 324-millimeters "},
    {117, "PRC Envelope #9 Rotated, 324- by 229-millimeters "},
    {105, "PRC Envelope #10, 324- by 458-millimeters "},
    {118, "Windows 2000/XP: DMPAPER_PENV_10_ROTATED "},
    {118, "PRC Envelope #10 Rotated, 458- by 324-millimeters  "},
    {15, "Quarto, 215- by 275-millimeter paper "},
    {6, "Statement, 5 1/2- by 8 1/2-inches "},
    {3, "Tabloid, 11- by 17-inches "},
    {52, "Tabloid, 11.69 x 18-inches "},
};

} // namespace

// Gives each cPAPER its own copy of the table, with the descriptions as strings of their own.
// Building one costs a pass over all rows and an allocation per entry, so one object is better
// kept and shared than built for each lookup.
cPAPER::cPAPER()
{
    // emplace leaves an existing entry alone, which is what makes the first description of a code
    // stay. For 118 the row with DMPAPER_PENV_10_ROTATED is met first, and the "PRC Envelope #10
    // Rotated" row after it changes nothing, so size() counts that code once. Assigning through
    // map_[row.Code] instead would let the last row win.
    for (const auto& row : kPapers)
        map_.emplace(row.Code, row.Description);
}

// The result points into this object's map and stays valid as long as the object does, since no
// method changes the map after construction. Do not keep the pointer from a temporary cPAPER; copy
// the string if it must last longer.
const std::string* cPAPER::Find(int code) const
{
    // find adds nothing for an unknown code, whereas operator[] would insert an empty description
    // and could not be used in a const method.
    auto it = map_.find(code);
    // Code 9 gives "A4 sheet, 210- by 297-millimeters " with its final blank, so comparing it with
    // a trimmed text fails; code 300 has no row and gives null, which the caller must test before
    // reading the string.
    return it == map_.end() ? nullptr : &it->second;
}
