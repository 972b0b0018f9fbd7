/*
 * Lets the user choose group, definition and Master or Copy for an additional e-invoice, turning a
 * row text into choices and back. The form's SetValue collects the definitions from the settings,
 * has the model parse the row, and fills the combo boxes in the model's order, so an index means
 * the same entry in both. OkClick copies the indexes back and asks the model for the new row text.
 * An index of -1 stands for "nothing chosen" throughout.
 */
#include "control/einvoice/copy/einvcopy.h"

#include "desktop/qtext.h"
#include "support/environ/environ.h"
#include "support/environ/msgbox.h"
#include "support/settings/ifkeymap.h"
#include "support/text/strsplit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cstdio>

using desktop::QFrom1253;

// Reads digits up to the first other character: "12# Shop" gives 12, and "Without" gives 0, which
// is also its place in the group list. The sum is kept in 64 bits and capped at 2147483647, so a
// long run of digits cannot overflow; a minus sign ends the number at once and the result is never
// negative.
std::int32_t LeadingNumber(const std::string& text)
{
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c - '0');
        if (value > 2147483647)
            return 2147483647;
    }
    return static_cast<std::int32_t>(value);
}

void cEINVCOPY::SetValue(const std::string& row, const cEINVFIELDMAP& fields, const cEINVLABELMAP& labels,
                         const std::vector<std::pair<std::int32_t, std::string>>& definitions)
{
    const cANSISTRSPLIT parts(row, ";", 3);
    const std::int32_t group = LeadingNumber(parts[0]);
    const std::int32_t definition = LeadingNumber(parts[1]);

    // Takes the last key of each Methods as its highest. If the highest in use is 3, the list
    // holds "Without" and groups 1 to 4, so one unused group is always on offer; with no mapping
    // at all it holds group 1.
    std::int32_t highest = 0;
    for (const auto& [value, field] : fields)
        if (!field.Methods.empty())
            highest = std::max(highest, static_cast<std::int32_t>(field.Methods.rbegin()->first));
    Groups.assign(1, "Without");
    for (std::int32_t n = 1; n <= highest + 1; ++n)
        Groups.push_back(std::to_string(n) + "# " + GetCopyName(labels, n));
    // The group number serves directly as the index, as "Without" sits at 0. With groups up to 4,
    // a row naming group 5 gets -1, which Value refuses.
    GroupIndex = group <= highest + 1 ? group : -1;

    Definitions.clear();
    DefinitionIndex = -1;
    for (const auto& [number, id] : definitions) {
        // The size before push_back is the index this entry is about to get. If a number occurs
        // twice, the first entry wins.
        if (number == definition && DefinitionIndex < 0)
            DefinitionIndex = static_cast<int>(Definitions.size());
        Definitions.push_back(std::to_string(number) + "# " + id);
    }
    Master = parts[2] == "Master";
}

bool cEINVCOPY::Value(std::string& row, std::string& message) const
{
    if (GroupIndex < 0 || GroupIndex >= static_cast<int>(Groups.size())) {
        message = "Please select an e-invoice group!";
        return false;
    }
    // Unlike the group, a missing definition is not refused: it leaves the middle part empty, as
    // in "Without;;Copy".
    const std::string definition =
        DefinitionIndex >= 0 && DefinitionIndex < static_cast<int>(Definitions.size()) ? Definitions[DefinitionIndex] : "";
    row = Groups[GroupIndex] + ";" + definition + ";" + (Master ? "Master" : "Copy");
    message.clear();
    return true;
}

TEinvCopyForm::TEinvCopyForm(cENVIRON& env, QWidget* parent) : QDialog(parent), env_(env)
{
    setWindowTitle(QStringLiteral("Additional E-Invoice"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    ComboBox1 = new QComboBox(this);
    ComboBox2 = new QComboBox(this);
    ComboBox2->setMinimumWidth(260);
    RadioButton1 = new QRadioButton(QStringLiteral("Master"), this);
    RadioButton2 = new QRadioButton(QStringLiteral("Copy"), this);
    BitBtnOk = new QPushButton(QStringLiteral("OK"), this);
    BitBtnOk->setDefault(true);
    BitBtnCan = new QPushButton(QStringLiteral("Cancel"), this);

    auto* radios = new QHBoxLayout;
    radios->addWidget(RadioButton1);
    radios->addWidget(RadioButton2);
    radios->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtnOk);
    buttons->addWidget(BitBtnCan);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Additional E-Invoice"), this));
    layout->addWidget(ComboBox1);
    layout->addWidget(new QLabel(QStringLiteral("Tab Id"), this));
    layout->addWidget(ComboBox2);
    layout->addLayout(radios);
    layout->addLayout(buttons);
    setFixedSize(313, 170);
    // Keeps the layout from imposing its own size limits on the fixed window.
    layout->setSizeConstraint(QLayout::SetNoConstraint);

    connect(BitBtnOk, &QPushButton::clicked, this, [this] { OkClick(); });
    connect(BitBtnCan, &QPushButton::clicked, this, &QDialog::reject);
}

void TEinvCopyForm::SetValue(const std::string& row)
{
    const auto settings = env_.Settings();
    std::vector<std::pair<std::int32_t, std::string>> definitions;
    for (const cIFKEYMAP& map : settings->Maps)
        definitions.emplace_back(map.Id, map.Alias);
    Model.SetValue(row, settings->EinvEmails, settings->EinvGroups, definitions);
    ComboBox1->clear();
    for (const std::string& group : Model.Groups)
        ComboBox1->addItem(QFrom1253(group));
    // Set only after the filling, because Qt selects the first item added to an empty box, and a
    // model index of -1 would then show as "Without".
    ComboBox1->setCurrentIndex(Model.GroupIndex);
    ComboBox2->clear();
    for (const std::string& definition : Model.Definitions)
        ComboBox2->addItem(QFrom1253(definition));
    ComboBox2->setCurrentIndex(Model.DefinitionIndex);
    (Model.Master ? RadioButton1 : RadioButton2)->setChecked(true);
}

void TEinvCopyForm::OkClick()
{
    Model.GroupIndex = ComboBox1->currentIndex();
    Model.DefinitionIndex = ComboBox2->currentIndex();
    Model.Master = RadioButton1->isChecked();
    std::string message;
    // On refusal the dialog stays open for another choice, and value_ keeps its earlier text
    // because the model writes the row only on success.
    if (!Model.Value(value_, message)) {
        ShowMsgBox(message, platform::MB_TOPMOST | platform::MB_ICONWARNING);
        return;
    }
    accept();
}
