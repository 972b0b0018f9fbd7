/*
 * Collects a shift and a factor as plain text and offers strict parsers for them. The dialog
 * checks nothing when it closes: 1 means OK, 2 means Cancel, and the caller then passes the field
 * texts to the two readers, which write their output only on success.
 */
#include "control/widgets/mvresize.h"

#include "platform/base/text.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <charconv>

bool ReadResizeFactor(const std::string& text, double& factor)
{
    std::string t = platform::Trim(text);
    // from_chars knows the point alone as decimal sign, whatever the locale: "0,5" becomes "0.5"
    // and reads as 0.5.
    for (char& c : t)
        if (c == ',')
            c = '.';
    double value = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    // The number must reach the end of the text: "1,2,3" becomes "1.2.3", parsing stops after 1.2
    // and the text is refused.
    if (t.empty() || ec != std::errc() || end != t.data() + t.size())
        return false;
    factor = value;
    return true;
}

bool ReadResizeShift(const std::string& text, int& shift)
{
    const std::string t = platform::Trim(text);
    // from_chars accepts a minus but no plus, so a leading plus is stepped over: "+3" parses as 3.
    const char* begin = t.data() + (!t.empty() && t[0] == '+' ? 1 : 0);
    int value = 0;
    const auto [end, ec] = std::from_chars(begin, t.data() + t.size(), value);
    if (begin == t.data() + t.size() || ec != std::errc() || end != t.data() + t.size())
        return false;
    shift = value;
    return true;
}

TResizeForm::TResizeForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Move & Resize"));
    EditRi = new QLineEdit(this);
    EditDn = new QLineEdit(this);
    EditFa = new QLineEdit(QStringLiteral("1"), this);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Move right (1/10 mm)"), EditRi);
    form->addRow(QStringLiteral("Move down (1/10 mm)"), EditDn);
    form->addRow(QStringLiteral("Please enter resize factor (1=noresize)"), EditFa);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { done(1); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(2); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
}
