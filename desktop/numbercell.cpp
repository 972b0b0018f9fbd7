/*
 * Checks typed cell text against a rule and words the message for a text that fails; separately,
 * shows such a message and puts the operator back in the cell. The check is plain string work and
 * touches no widget. RefuseCell defers its box to the event loop and uses a property on the table
 * as a lock, held from the request until the box has closed.
 */
#include "desktop/numbercell.h"

#include "desktop/msgboxqt.h"
#include "platform/proc/application.h"
#include "support/environ/msgbox.h"

#include <QLineEdit>
#include <QPointer>
#include <QTableWidget>
#include <QTimer>

namespace desktop {

namespace {

std::string_view WithoutBlanks(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// Counts digits and accepts at most one separator, wherever it stands. With kRealNumber "-0.25"
// passes with three digits, while "1.2.3" fails at the second point. A lone "-" or "." has no
// digit and is refused.
bool IsNumber(std::string_view text, const NumberCellRule& rule)
{
    std::size_t at = 0;
    if (rule.Signed && at < text.size() && text[at] == '-')
        ++at;
    int digits = 0;
    bool point = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if (!point && ((rule.Fraction && (c == '.' || c == ',')) || (rule.Clock && c == ':'))) {
            point = true;
        } else {
            return false;
        }
    }
    if (digits == 0)
        return false;
    return rule.MaxDigits <= 0 || digits <= rule.MaxDigits;
}

std::string Hint(const NumberCellRule& rule)
{
    if (rule.Clock)
        return "Type hours and minutes, as 08:30.";
    std::string hint = rule.Fraction ? "Type a number" : rule.Signed ? "Type a whole number" : "Type digits only";
    if (rule.MaxDigits > 0)
        hint += ", at most " + std::to_string(rule.MaxDigits) + (rule.Signed || rule.Fraction ? " digits" : "");
    return hint + ".";
}

// The table whose refusal waits to be shown or is shown: a refusal of
// another keystroke meanwhile is not told twice.
const char* const kRefusing = "orvikRefusing";

} // namespace

std::string NumberCellRefusal(std::string_view caption, std::string_view text, const NumberCellRule& rule)
{
    const std::string_view number = WithoutBlanks(text);
    if (number.empty() || IsNumber(number, rule))
        return {};
    return std::string(caption) + ": \"" + std::string(text) + "\" is not " + (rule.Clock ? "a time" : "a number") +
           ". " + Hint(rule);
}

void RefuseCell(QTableWidget* table, int row, int column, const std::string& message)
{
    if (!table || table->property(kRefusing).toBool())
        return;
    table->setProperty(kRefusing, true);
    // Told once the edit that raised it has ended: a box shown while the
    // table still closes its cell editor would take the editor's focus
    // events into its own loop.
    QPointer<QTableWidget> guarded(table);
    QTimer::singleShot(0, table, [guarded, row, column, message] {
        if (!guarded)
            return;
        QTableWidget* t = guarded.data();
        t->setCurrentCell(row, column);
        if (QTableWidgetItem* item = t->item(row, column))
            t->scrollToItem(item);
        ShowMsgBox(WindowHandle(t), message, platform::MB_ICONWARNING);
        // The box ran its own event loop, in which the table may have been destroyed, so the
        // pointer is checked again.
        if (!guarded)
            return;
        t->setProperty(kRefusing, false);
        t->setCurrentCell(row, column);
        // A line edit placed in the cell gets the focus with its text selected, so that typing
        // replaces the refused text; otherwise the table takes the focus.
        if (auto* edit = qobject_cast<QLineEdit*>(t->cellWidget(row, column))) {
            edit->setFocus();
            edit->selectAll();
        } else {
            t->setFocus();
        }
    });
}

} // namespace desktop
