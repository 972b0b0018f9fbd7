#include "control/designer/views/xmlobjform.h"

#include "desktop/qtext.h"
#include "support/forms/xmlpage.h"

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

TXmlObjForm::TXmlObjForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("XML object data"));
    resize(420, 560);
    auto* layout = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    for (int p = 0; p < cOBJECTPAGES::PAGE_COUNT; ++p) {
        auto* grid = new QTableWidget(static_cast<int>(Pages.Rows(p).size()), 2, PageControl);
        grid->setHorizontalHeaderLabels({QStringLiteral("Key"), QStringLiteral("Value")});
        grid->verticalHeader()->hide();
        grid->setColumnWidth(0, 150);
        grid->horizontalHeader()->setStretchLastSection(true);
        connect(grid, &QTableWidget::cellChanged, this, [this, grid](int row, int column) {
            if (filling_ || column != 1)
                return;
            EnterValue(QTo1253(grid->item(row, 0)->text()), QTo1253(grid->item(row, 1)->text()));
        });
        Grids[p] = grid;
        PageControl->addTab(grid, QString::fromLatin1(cOBJECTPAGES::PageCaption[p]));
    }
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

void TXmlObjForm::SetObject(const std::vector<std::string>& object_data, std::int32_t id)
{
    Pages.Load(object_data);
    LabelId->setText(QString::number(id));
    ShowValues();
}

void TXmlObjForm::EnterValue(const std::string& key, const std::string& value)
{
    Pages.SetValue(key, value);
    ShowValues();
}

void TXmlObjForm::ShowValues()
{
    filling_ = true;
    for (int p = 0; p < cOBJECTPAGES::PAGE_COUNT; ++p) {
        const auto& rows = Pages.Rows(p);
        for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
            auto* key = new QTableWidgetItem(QFrom1253(rows[static_cast<std::size_t>(r)].first));
            key->setFlags(key->flags() & ~Qt::ItemIsEditable);
            Grids[p]->setItem(r, 0, key);
            Grids[p]->setItem(r, 1, new QTableWidgetItem(QFrom1253(rows[static_cast<std::size_t>(r)].second)));
        }
    }
    PageControl->setCurrentIndex(Pages.Page());
    KindBox->setCurrentIndex(Pages.Kind() < OBJ_OTHER ? Pages.Kind() : 0);
    filling_ = false;
}
