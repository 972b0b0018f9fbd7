/*
 * Builds the group dialog from rows of a check box and an input, and turns the ticked rows into a
 * cGROUPVALUES. The row names serve as labels and as keys of Boxes and Inputs, so the constructor
 * and Values() have to use the same spelling. A value left unticked stays unset, which keeps it
 * apart from one that is ticked but empty. Text passes between Qt and the form's 1253 strings on
 * the way in and out.
 */
#include "control/designer/views/applyform.h"

#include "control/designer/form/dialogvalues.h"
#include "desktop/qtext.h"
#include "platform/gfx/font.h"
#include "support/settings/records.h"
#include "support/text/strutil.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

using desktop::QFrom1253;
using desktop::QTo1253;

namespace {

// Values() pairs these names by position with its array of seven fields, so the order and the
// count must match there.
const char* const kTextValues[] = {"Line", "Col", "Width", "Out_X", "Out_Y", "Out_Width", "Out_Height"};

// Reads either sort of input. A chooser input is a QLineEdit too and takes the first branch;
// another widget gives an empty string.
std::string TextOf(const QWidget* input)
{
    if (auto* edit = qobject_cast<const QLineEdit*>(input))
        return QTo1253(edit->text());
    if (auto* list = qobject_cast<const QComboBox*>(input))
        return QTo1253(list->currentText());
    return {};
}

// A read-only input that opens a chooser when clicked.
class cCHOOSEREDIT : public QLineEdit {
public:
    cCHOOSEREDIT(std::function<void(QLineEdit*)> choose, QWidget* parent)
        : QLineEdit(parent), choose_(std::move(choose))
    {
        setReadOnly(true);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // The base class handles the press first, as choose_ may open a modal dialog and return
        // only after it closes.
        QLineEdit::mousePressEvent(event);
        choose_(this);
    }

private:
    std::function<void(QLineEdit*)> choose_;
};

} // namespace

std::string ChosenFontText(const QFont& font)
{
    platform::TFont chosen;
    chosen.Name = QTo1253(font.family());
    // Qt gives a point size of -1 for a font whose size was set in pixels; 10 is used then.
    chosen.Size = font.pointSize() > 0 ? font.pointSize() : 10;
    chosen.Color = 0;
    chosen.Style = (font.bold() ? platform::fsBold : 0u) | (font.italic() ? platform::fsItalic : 0u) |
                   (font.underline() ? platform::fsUnderline : 0u) | (font.strikeOut() ? platform::fsStrikeOut : 0u);
    return FontToStr(chosen);
}

std::string ColourNumber(const QColor& colour)
{
    // Red 255, green 128, blue 0 gives 255 + 128 * 256 = 33023.
    return std::to_string(colour.red() | colour.green() << 8 | colour.blue() << 16);
}

QColor ColourOfNumber(int number)
{
    // The reverse: 33023 gives red 255, green 33023 >> 8 = 128 and blue 0. Bits above the third
    // byte are ignored.
    return QColor(number & 0xFF, (number >> 8) & 0xFF, (number >> 16) & 0xFF);
}

TApplyForm::TApplyForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Apply values to group of fields"));
    resize(420, 520);
    auto* layout = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    auto* inner = new QWidget;
    auto* grid = new QGridLayout(inner);
    int row = 0;
    // Adds one row and enters it in both maps. The optional extra widget goes in the third column
    // and appears and disappears together with the input.
    auto add = [&](const std::string& name, QWidget* input, QWidget* extra = nullptr) {
        auto* box = new QCheckBox(QString::fromStdString(name), inner);
        grid->addWidget(box, row, 0);
        grid->addWidget(input, row, 1);
        if (extra)
            grid->addWidget(extra, row, 2);
        // Hidden by hand, because a new box is unticked and toggled fires only on a change.
        input->setVisible(false);
        if (extra)
            extra->setVisible(false);
        Boxes[name] = box;
        Inputs[name] = input;
        // The pointers are captured by value: the lambda outlives this call, so references to the
        // parameters would dangle.
        connect(box, &QCheckBox::toggled, this, [input, extra](bool on) {
            input->setVisible(on);
            if (extra)
                extra->setVisible(on);
        });
        ++row;
    };
    for (const char* name : kTextValues)
        add(name, new QLineEdit(inner));
    auto* align = new QComboBox(inner);
    align->addItems({QStringLiteral("Left"), QStringLiteral("Right")});
    add("Out_Align", align);
    add("Font", new cCHOOSEREDIT(
                    [this](QLineEdit* edit) {
                        bool ok = false;
                        // The chooser starts from the dialog's own font, not from the text already
                        // in the input.
                        const QFont font = QFontDialog::getFont(&ok, this->font(), this);
                        if (ok)
                            edit->setText(QFrom1253(ChosenFontText(font)));
                    },
                    inner));
    auto colour = [this](QLineEdit* edit) {
        const QColor chosen = QColorDialog::getColor(Qt::black, this);
        // Cancelling gives an invalid colour, and the old number stays.
        if (chosen.isValid())
            edit->setText(QString::fromStdString(ColourNumber(chosen)));
    };
    add("BackColor", new cCHOOSEREDIT(colour, inner));
    add("Font color", new cCHOOSEREDIT(colour, inner));
    add("Out_Cpi", new QLineEdit(inner));
    add("Extra text", new QLineEdit(inner));
    auto* bar_from = new QLineEdit(inner);
    // The dash and the end number share one widget, so they can be passed as the row's single
    // extra.
    auto* bar_to_row = new QWidget(inner);
    auto* bar_to_layout = new QHBoxLayout(bar_to_row);
    bar_to_layout->setContentsMargins(0, 0, 0, 0);
    bar_to_layout->addWidget(new QLabel(QStringLiteral("-"), bar_to_row));
    EditBarTo = new QLineEdit(bar_to_row);
    EditBarTo->setReadOnly(true);
    bar_to_layout->addWidget(EditBarTo);
    add("BarSequence", bar_from, bar_to_row);
    connect(bar_from, &QLineEdit::textChanged, this, [this] { UpdateTo(); });
    add("BarAfter", new QLineEdit(inner));
    auto* rectangle = new QComboBox(inner);
    rectangle->addItems({QStringLiteral("Yes"), QStringLiteral("No")});
    add("Use rectangle", rectangle);
    // "Font" and "Font color" exclude each other.
    connect(Boxes["Font"], &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            Boxes["Font color"]->setChecked(false);
    });
    connect(Boxes["Font color"], &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            Boxes["Font"]->setChecked(false);
    });
    // row is now one past the last row; the stretch there takes the spare height and keeps the
    // rows together at the top.
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);
    scroll->setWidget(inner);
    layout->addWidget(scroll, 1);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Apply"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void TApplyForm::SetCount(int count)
{
    count_ = count;
    // The end number depends on the count as well as on the typed start, so it is worked out again
    // here.
    UpdateTo();
}

void TApplyForm::UpdateTo()
{
    const std::string typed = TextOf(Inputs["BarSequence"]);
    int first = 0;
    // While the start is empty or not a number there is no end to show.
    if (!TryStrToInt(typed, first)) {
        EditBarTo->clear();
        return;
    }
    EditBarTo->setText(QString::number(LastOfRange(first, count_)));
}

cGROUPVALUES TApplyForm::Values() const
{
    cGROUPVALUES v;
    auto ticked = [this](const char* name) { return Boxes.at(name)->isChecked(); };
    auto text = [this](const char* name) { return TextOf(Inputs.at(name)); };
    // Pointers to the fields in the order of kTextValues, so that one loop can fill them.
    std::optional<std::string>* numbers[] = {&v.Line, &v.Col, &v.Width, &v.Out_X, &v.Out_Y, &v.Out_Width,
                                             &v.Out_Height};
    for (int i = 0; i < 7; ++i)
        if (ticked(kTextValues[i]))
            *numbers[i] = text(kTextValues[i]);
    if (ticked("Out_Align"))
        v.Out_Align = text("Out_Align");
    if (ticked("Font"))
        v.Font = text("Font");
    if (ticked("Font color"))
        v.FontColor = text("Font color");
    if (ticked("BackColor"))
        v.BackColor = text("BackColor");
    if (ticked("Out_Cpi"))
        v.Out_Cpi = text("Out_Cpi");
    if (ticked("Extra text"))
        v.Text = text("Extra text");
    if (ticked("BarSequence"))
        v.BarSequence = StrToIntDef(text("BarSequence"), 0);
    if (ticked("BarAfter"))
        v.BarAfter = text("BarAfter");
    if (ticked("Use rectangle"))
        v.UseRectangle = text("Use rectangle") == "Yes";
    return v;
}

// Reads the inputs afresh on each call. The leading :: is needed to reach the free function, which
// this method's name would otherwise hide.
void TApplyForm::ApplyToObject(cXMLPAGEDATA& page, std::int32_t id, int k, const std::string& form_font) const
{
    ::ApplyToObject(page, Values(), id, k, form_font);
}
