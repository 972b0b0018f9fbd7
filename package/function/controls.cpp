// The control-list helpers of TTeskFunction, on Qt widgets.
#include "package/function/teskfunction.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QTextEdit>
#include <QWidget>

#include <cstdarg>
#include <vector>

namespace {

// The object name that marks the digits-only validator MakeNumericEdit
// gives, so that only that one is ever taken away again.
constexpr const char* kDigitsValidator = "tesk-digits-only";

// Collects first and then the following arguments up to a null pointer, which is not included. The
// caller must end its list with that null, or reading would run past the arguments; a null first
// gives an empty list.
std::vector<QObject*> NullTerminated(va_list args, QObject* first)
{
    std::vector<QObject*> objects;
    for (QObject* o = first; o; o = va_arg(args, QObject*))
        objects.push_back(o);
    return objects;
}

// Widgets and actions share no base class with setEnabled, hence the two casts. Other objects, and
// null, match neither and are passed over. A widget inside a disabled parent stays disabled even
// when value is true.
void SetEnabled(bool value, QObject* o)
{
    if (auto* widget = qobject_cast<QWidget*>(o))
        widget->setEnabled(value);
    else if (auto* action = qobject_cast<QAction*>(o))
        action->setEnabled(value);
}

// Chooses by type as SetEnabled does. A widget made visible inside a hidden parent appears only
// once the parent is shown.
void SetVisible(bool value, QObject* o)
{
    if (auto* widget = qobject_cast<QWidget*>(o))
        widget->setVisible(value);
    else if (auto* action = qobject_cast<QAction*>(o))
        action->setVisible(value);
}

// Switches the digits-only rule of a line edit on or off; other objects are ignored. An edit that
// already has a validator, ours or the application's, keeps it when value is true, so repeated
// calls add nothing.
void SetNumeric(bool value, QObject* o)
{
    auto* edit = qobject_cast<QLineEdit*>(o);
    if (!edit)
        return;
    const QValidator* current = edit->validator();
    const bool ours = current && current->objectName() == QLatin1String(kDigitsValidator);
    if (value && !current) {
        // The pattern also accepts empty text, so the edit can be cleared. The edit is the
        // validator's parent and deletes it if it is never switched off.
        auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit);
        digits->setObjectName(QLatin1String(kDigitsValidator));
        edit->setValidator(digits);
    } else if (!value && ours) {
        // The edit lets go of the validator before it is deleted.
        edit->setValidator(nullptr);
        delete current;
    }
}

// Tries the known types in turn, since these widgets have no common clear method; an object of
// another type is left as it is.
void Clear(QObject* o)
{
    if (auto* line = qobject_cast<QLineEdit*>(o))
        line->clear();
    else if (auto* text = qobject_cast<QTextEdit*>(o))
        text->clear();
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(o))
        plain->clear();
    else if (auto* label = qobject_cast<QLabel*>(o))
        label->clear();
    else if (auto* combo = qobject_cast<QComboBox*>(o)) {
        // Only the choice and the typed text go; calling clear on the box would remove its entries
        // as well.
        combo->setCurrentIndex(-1);
        if (combo->isEditable())
            combo->setEditText(QString());
    }
}

} // namespace

// A null in a braced list is skipped and the objects after it are still handled, while in the
// variadic form a null ends the list.
void TTeskFunction::EnableControls(bool value, std::initializer_list<QObject*> objects)
{
    for (QObject* o : objects)
        SetEnabled(value, o);
}

void TTeskFunction::EnableControls(bool value, ...)
{
    va_list args;
    va_start(args, value);
    const std::vector<QObject*> objects = NullTerminated(args, va_arg(args, QObject*));
    va_end(args);
    for (QObject* o : objects)
        SetEnabled(value, o);
}

void TTeskFunction::ShowControls(bool value, std::initializer_list<QObject*> objects)
{
    for (QObject* o : objects)
        SetVisible(value, o);
}

void TTeskFunction::ShowControls(bool value, ...)
{
    va_list args;
    va_start(args, value);
    const std::vector<QObject*> objects = NullTerminated(args, va_arg(args, QObject*));
    va_end(args);
    for (QObject* o : objects)
        SetVisible(value, o);
}

void TTeskFunction::MakeNumericEdit(bool value, std::initializer_list<QObject*> objects)
{
    for (QObject* o : objects)
        SetNumeric(value, o);
}

void TTeskFunction::MakeNumericEdit(bool value, ...)
{
    va_list args;
    va_start(args, value);
    const std::vector<QObject*> objects = NullTerminated(args, va_arg(args, QObject*));
    va_end(args);
    for (QObject* o : objects)
        SetNumeric(value, o);
}

void TTeskFunction::ClearControls(std::initializer_list<QObject*> objects)
{
    for (QObject* o : objects)
        Clear(o);
}

// The first object is a named parameter, so it is handed over as the start of the list; a null
// there clears nothing.
void TTeskFunction::ClearControls(QObject* first, ...)
{
    va_list args;
    va_start(args, first);
    const std::vector<QObject*> objects = NullTerminated(args, first);
    va_end(args);
    for (QObject* o : objects)
        Clear(o);
}
