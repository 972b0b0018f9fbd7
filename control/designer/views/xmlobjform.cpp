/*
 * Shows one object's properties in grids of key and value rows and writes the user's edits back.
 * Pages holds the values and the grids are only a view of them: typed cells, pick lists, the font
 * menu and the colour dialog go through EnterValue, which stores into the current page and then
 * has ShowValues rewrite all grids. While that runs, filling_ is set so that the signals raised by
 * the rewriting are not taken for edits. Since EnterValue knows only the current page, the row
 * buttons select their own page before they store.
 */
#include "control/designer/views/xmlobjform.h"

#include "control/designer/views/applyform.h"
#include "desktop/numbercell.h"
#include "desktop/qtext.h"
#include "platform/gfx/font.h"
#include "support/environ/environ.h"
#include "support/forms/xmlpage.h"
#include "support/settings/records.h"
#include "support/text/strutil.h"

#include <QColorDialog>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFontDialog>
#include <QImageReader>
#include <QMenu>
#include <QToolButton>
#include <QUrl>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

using desktop::QFrom1253;
using desktop::QTo1253;

// Grids, row buttons and pick lists are laid out once, from the rows Pages has before an object is
// loaded. ShowValues later writes row r of Pages into row r of the grid, so the number and order
// of the rows must stay the same after loading.
TXmlObjForm::TXmlObjForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("XML object data"));
    resize(420, 560);
    auto* layout = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    for (int p = 0; p < cOBJECTPAGES::PAGE_COUNT; ++p) {
        auto* grid = new QTableWidget(static_cast<int>(Pages.Rows(p).size()), 3, PageControl);
        grid->setHorizontalHeaderLabels({QStringLiteral("Key"), QStringLiteral("Value"), QString()});
        grid->verticalHeader()->hide();
        grid->setColumnWidth(0, 150);
        grid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
        grid->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Fixed);
        grid->setColumnWidth(2, 28);
        // cellChanged is also sent when code sets an item, so ShowValues would come back in here
        // without the filling_ test.
        connect(grid, &QTableWidget::cellChanged, this, [this, grid](int row, int column) {
            if (filling_ || column != 1)
                return;
            // Both texts are copied out before EnterValue runs, because its refresh replaces the
            // items of the row. When the value is refused, the cell already shows what Pages holds
            // by the time RefuseCell is called.
            const std::string refused =
                EnterValue(QTo1253(grid->item(row, 0)->text()), QTo1253(grid->item(row, 1)->text()));
            if (!refused.empty())
                desktop::RefuseCell(grid, row, 1, refused);
        });
        Grids[p] = grid;
        PageControl->addTab(grid, QString::fromLatin1(cOBJECTPAGES::PageCaption[p]));
        const auto& rows = Pages.Rows(p);
        for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
            const std::string& key = rows[static_cast<std::size_t>(r)].first;
            RowButton(p, r, key);
            // AllowSourceEdit is not read until SetObject, so false is passed here; the answer is
            // used only to tell whether the row gets a pick list.
            const cOBJECTROW editing = cOBJECTPAGES::RowEditing(key, false);
            if (editing.Edit != cOBJECTROW::Pick)
                continue;
            // A pick list without typing.
            auto* pick = new QComboBox(grid);
            pick->setEditable(false);
            for (const char* choice : editing.Choices)
                pick->addItem(QString::fromLatin1(choice));
            grid->setCellWidget(r, 1, pick);
            // activated comes only from the user's choice, not from the setCurrentIndex in
            // ShowValues.
            connect(pick, &QComboBox::activated, this, [this, pick, key](int index) {
                if (!filling_)
                    EnterValue(key, QTo1253(pick->itemText(index)));
            });
        }
    }
    // Connected after the tabs are added: adding the first tab already sends currentChanged, and
    // ShowValues would then use KindBox before it exists.
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int page) {
        if (filling_)
            return;
        Pages.SetPage(page);
        ShowValues();
    });
    layout->addWidget(PageControl, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("Id"), this));
    LabelId = new QLabel(this);
    QFont bold = LabelId->font();
    bold.setBold(true);
    LabelId->setFont(bold);
    bottom->addWidget(LabelId);
    KindBox = new QComboBox(this);
    // ShowValues uses the kind number as the index in this box, so the entries must stay in the
    // order of the numbers, without gaps.
    for (std::uint8_t k = OBJ_SOURCE; k < OBJ_OTHER; ++k)
        KindBox->addItem(QString::fromStdString(ObjectKindName(k)));
    KindBox->setEnabled(false);
    bottom->addWidget(KindBox, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    bottom->addWidget(buttons);
    layout->addLayout(bottom);
}

void TXmlObjForm::RowButton(int page, int row, const std::string& key)
{
    // Rows with other keys keep an empty third column.
    if (key != "Font" && key != "Filename" && key != "BackColor" && key != "Line_color" && key != "Inside_color")
        return;
    auto* button = new QToolButton(Grids[page]);
    button->setText(QStringLiteral("..."));
    button->setAutoRaise(true);
    Grids[page]->setCellWidget(row, 2, button);
    if (key == "Font") {
        auto* menu = new QMenu(button);
        menu->addAction(QStringLiteral("Edit"), this, [this, page] { ChooseFont(page, "Font"); });
        menu->addAction(QStringLiteral("Delete"), this, [this, page] {
            // The menu belongs to a fixed page, so that page is made current first; otherwise
            // EnterValue would look for the key on whichever page Pages has selected.
            Pages.SetPage(page);
            EnterValue("Font", "");
        });
        connect(button, &QToolButton::clicked, this, [menu] { menu->popup(QCursor::pos()); });
    } else if (key == "Filename") {
        auto* menu = new QMenu(button);
        menu->addAction(QStringLiteral("Select"), this, [this, page] {
            const QString chosen = QFileDialog::getOpenFileName(
                this, QStringLiteral("Image file selection"), QFrom1253(Pages.Value(page, "Filename")),
                QStringLiteral("JPEG files (*.jpg);;BMP files (*.bmp)"));
            if (!chosen.isEmpty())
                ChoosePicture(page, QTo1253(chosen));
        });
        menu->addAction(QStringLiteral("Preview"), this, [this, page] {
            QDesktopServices::openUrl(QUrl::fromLocalFile(QFrom1253(Pages.Value(page, "Filename"))));
        });
        connect(button, &QToolButton::clicked, this, [menu] { menu->popup(QCursor::pos()); });
    } else {
        connect(button, &QToolButton::clicked, this, [this, page, key] { ChooseColour(page, key); });
    }
}

void TXmlObjForm::ChooseFont(int page, const std::string& key)
{
    const std::string text = Pages.Value(page, key);
    QFont start = font();
    platform::TFont current;
    // The font's name is the part before the first semicolon. A text such as ";10" has an empty
    // name and is not parsed, so the dialog starts from the form's own font.
    if (!text.empty() && text.substr(0, text.find(';')) != "" && StrToFont(current, text)) {
        // QFont needs a point size above zero, hence 10 for a stored size of zero or less.
        start = QFont(QFrom1253(current.Name), current.Size > 0 ? current.Size : 10);
        start.setBold(current.Style & platform::fsBold);
        start.setItalic(current.Style & platform::fsItalic);
        start.setUnderline(current.Style & platform::fsUnderline);
        start.setStrikeOut(current.Style & platform::fsStrikeOut);
    }
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, start, this);
    if (!ok)
        return;
    // Pages is touched only after OK, so cancelling leaves both the row and the current page as
    // they were.
    Pages.SetPage(page);
    EnterValue(key, ChosenFontText(chosen));
}

// Stores the path and the sizes directly in Pages and refreshes once at the end, when both are in
// place.
void TXmlObjForm::ChoosePicture(int page, const std::string& path)
{
    Pages.SetPage(page);
    Pages.SetValue("Filename", path);
    // A picture that cannot be read keeps the sizes as they were.
    const QImageReader reader(QFrom1253(path));
    const QSize size = reader.size();
    if (size.isValid())
        Pages.SetPictureSize(size.width(), size.height());
    ShowValues();
}

void TXmlObjForm::ChooseColour(int page, const std::string& key)
{
    // A row that holds no number opens the dialog on colour number 0.
    const QColor chosen = QColorDialog::getColor(ColourOfNumber(StrToIntDef(Pages.Value(page, key), 0)), this);
    if (!chosen.isValid())
        return;
    Pages.SetPage(page);
    EnterValue(key, ColourNumber(chosen));
}

void TXmlObjForm::SetObject(const std::vector<std::string>& object_data, std::int32_t id)
{
    // Must be set before ShowValues, which passes it to RowEditing to decide which cells can be
    // typed into. Without an environment it is false.
    AllowSourceEdit = TheEnviron && TheEnviron->Settings()->AllowSourceEdit;
    Pages.Load(object_data);
    LabelId->setText(QString::number(id));
    ShowValues();
}

std::string TXmlObjForm::EnterValue(const std::string& key, const std::string& value)
{
    const std::string refused = Pages.SetValue(key, value);
    // Refreshes after a refusal too, so the grid drops the typed text and returns to the value
    // held in Pages.
    ShowValues();
    return refused;
}

void TXmlObjForm::ShowValues()
{
    filling_ = true;
    for (int p = 0; p < cOBJECTPAGES::PAGE_COUNT; ++p) {
        const auto& rows = Pages.Rows(p);
        for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
            const auto& [name, value] = rows[static_cast<std::size_t>(r)];
            auto* key = new QTableWidgetItem(QFrom1253(name));
            key->setFlags(key->flags() & ~Qt::ItemIsEditable);
            Grids[p]->setItem(r, 0, key);
            auto* cell = new QTableWidgetItem(QFrom1253(value));
            const cOBJECTROW editing = cOBJECTPAGES::RowEditing(name, AllowSourceEdit);
            if (editing.Edit == cOBJECTROW::ReadOnly || editing.Edit == cOBJECTROW::Pick)
                cell->setFlags(cell->flags() & ~Qt::ItemIsEditable);
            Grids[p]->setItem(r, 1, cell);
            // Rows without a pick list have no widget in this column, and the cast then gives
            // null.
            if (auto* pick = qobject_cast<QComboBox*>(Grids[p]->cellWidget(r, 1))) {
                // A value the list does not offer (as "Center") is shown and kept.
                int at = pick->findText(QFrom1253(value));
                // With three choices offered, an unknown value becomes entry 3 and is selected.
                // The entry stays in the list for objects shown later. An empty value that is not
                // offered leaves index -1, so nothing is selected.
                if (at < 0 && !value.empty()) {
                    pick->addItem(QFrom1253(value));
                    at = pick->count() - 1;
                }
                pick->setCurrentIndex(at);
            }
        }
    }
    // Still under filling_, so the tab change does not start another refresh.
    PageControl->setCurrentIndex(Pages.Page());
    // Kinds from OBJ_OTHER upwards have no entry in the box and show the first one.
    KindBox->setCurrentIndex(Pages.Kind() < OBJ_OTHER ? Pages.Kind() : 0);
    filling_ = false;
}
