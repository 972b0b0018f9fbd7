/*
 * Translates between the numbers stored in a field rule and the words shown in grid cells. The
 * position of a word in its list is its number, so the order of each list must not change. Reading
 * back never fails: unknown text falls to 0, or to false for the yes/no cell.
 */
#include "control/scanmodel/scanwords.h"

#include "support/parse/parsetext.h"
#include "support/parse/scanmodel.h"

#include <strings.h>

const std::vector<std::string>& PageWords()
{
    static const std::vector<std::string> words = {"First",   "Middle",   "Last", "Additional", "Pathname",
                                                   "1st day previous month", "End date previous month"};
    return words;
}

const std::vector<std::string>& StartWords()
{
    static const std::vector<std::string> words = {"After", "At"};
    return words;
}

const std::vector<std::string>& EndWords()
{
    static const std::vector<std::string> words = {"At", "Before"};
    return words;
}

const std::vector<std::string>& FieldTypeWords()
{
    static const std::vector<std::string> words = {"Database (string)", "Filter only", "Date (dd.mm.[yy]yy)"};
    return words;
}

std::string PageWord(int pgtyp)
{
    return pgtyp >= 0 && pgtyp < static_cast<int>(PageWords().size()) ? PageWords()[pgtyp] : std::string();
}

int PageFromCell(const std::string& cell)
{
    if (cell.empty())
        return 0;
    // One letter is enough, as the seven words start differently: "L" gives 2 and "1" gives 5. A
    // new word sharing a first letter with an earlier one would never be found.
    for (std::size_t i = 0; i < PageWords().size(); ++i)
        if (PageWords()[i][0] == cell[0])
            return static_cast<int>(i);
    return 0;
}

std::string FieldTypeWord(int type)
{
    // The bound 3 is the length of the word list and has to grow with it.
    return type >= 0 && type < 3 ? FieldTypeWords()[type] : FieldTypeWords()[0];
}

int FieldTypeFromCell(const std::string& cell)
{
    for (std::size_t i = 0; i < FieldTypeWords().size(); ++i)
        if (FieldTypeWords()[i] == cell)
            return static_cast<int>(i);
    return 0;
}

bool YesFromCell(const std::string& cell)
{
    return strcasecmp(cell.c_str(), "Yes") == 0;
}

double CellNumber(const std::string& cell)
{
    return LeadingDecimal(cell);
}

std::string CellReal(double v)
{
    return ScanModelReal(v);
}
