// Number cells of the editors' grids: the one rule that says whether a
// typed text is the number a cell takes, and the one way a refused text is
// told. A cell that holds a number never turns letters into 0 behind the
// operator's back: the text is refused, with a message that names the
// row, and the cell is selected for the operator to type again.
//
// The models of the editors ask NumberCellRefusal before they take a text
// into a number row and keep the row's value when it answers a message;
// their views hand that message to RefuseCell.
#pragma once

#include <string>
#include <string_view>

class QTableWidget;

namespace desktop {

struct NumberCellRule {
    int MaxDigits = 0;     // at most this many digits; 0: any count
    bool Signed = false;   // a leading "-" is allowed
    bool Fraction = false; // one decimal point, "." or ",", is allowed
    bool Clock = false;    // a time of day: hours, then ":" and minutes
};

// The edit mask of n optional digits ("9999" for 4): digits only, at most n.
constexpr NumberCellRule DigitsMask(int n)
{
    return {n, false, false};
}
// A whole number that may be negative.
inline constexpr NumberCellRule kWholeNumber{0, true, false};
// A real number ("1,5", "-0.25").
inline constexpr NumberCellRule kRealNumber{0, true, true};
// The time mask "00:00": hours and minutes ("8", "08:30", "0830").
inline constexpr NumberCellRule kClockTime{4, false, false, true};

// Empty when text (1253) is a number by the rule; an empty text is one (the
// cell holds none), and blanks around the number are passed over (the
// places of a mask's optional digits). Otherwise the message to show, naming the row by its
// caption: "User queries timeout (sec.): "abc" is not a number. Type digits
// only, at most 6."
std::string NumberCellRefusal(std::string_view caption, std::string_view text, const NumberCellRule& rule);

// Tells the refusal of the table's cell: the cell is made current and
// selected, and the message is shown in front of the table's window (its
// owner), which stays where it is.
void RefuseCell(QTableWidget* table, int row, int column, const std::string& message);

} // namespace desktop
