/*
 * Shows a fixed-width dialog with the versions of six programs and two company names that can be
 * clicked. A fixed table names five of the programs and their files; captions, version texts and
 * value labels belong together only by their position in it. The constructor lays out empty value
 * labels, and each show event fills them. A click on a company name goes through an event filter
 * to a handler, which passes the address to the desktop's opener.
 */
#include "control/tools/about.h"

#include "desktop/qtext.h"
#include "platform/fs/fileversion.h"
#include "platform/proc/shellexec.h"
#include "support/environ/msgbox.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#ifndef ORVIK_MAKER_URL
// The guard lets the build supply its own address; this one applies only when the macro is not yet
// defined.
#define ORVIK_MAKER_URL "https://www.teskmarlov.gr"
#endif
#ifndef ORVIK_PARTNER_URL
#define ORVIK_PARTNER_URL "https://www.quendal.gr"
#endif

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid. The form counts on five rows: a row added or removed also needs the label arrays
// and loops of the constructor and FormShow changed.
const std::vector<cABOUTROW>& AboutRows()
{
    static const std::vector<cABOUTROW> rows{
        {"OrvikEx", "orvikex"}, {"OrvikLis", "orviklis"}, {"OrvikDb", "orvikdb"},
        {"OrvikCpy", "orvikcpy"}, {"OrvikSv", "orviksv"},
    };
    return rows;
}

// Gives one text per row, in row order, whatever fails: a nonzero read result puts in the
// placeholder instead of skipping the row. FormShow indexes the result without a size check and
// depends on this.
std::vector<std::string> AboutVersions(const std::string& folder)
{
    std::vector<std::string> texts;
    for (const cABOUTROW& row : AboutRows()) {
        platform::FileVersion version;
        if (platform::ReadFileVersion(folder + "/" + row.Binary, version) == 0)
            texts.push_back(FileVersionText(version));
        else
            texts.push_back("Version x.x.x.x");
    }
    return texts;
}

std::string MakerAddress()
{
    return ORVIK_MAKER_URL;
}

std::string PartnerAddress()
{
    return ORVIK_PARTNER_URL;
}

namespace {

// The label only looks like a link. Qt sees plain text in it, so a click does nothing until a
// cCLICKFILTER is installed; the address serves the tooltip alone.
QLabel* LinkLabel(const QString& text, const std::string& address, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setUnderline(true);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: blue;"));
    label->setCursor(Qt::PointingHandCursor);
    label->setToolTip(QString::fromStdString(address));
    return label;
}

// A label that tells its clicks.
class cCLICKFILTER : public QObject {
public:
    cCLICKFILTER(QObject* parent, std::function<void()> run) : QObject(parent), run_(std::move(run)) {}

protected:
    // Runs the callback when a mouse button is let go over the label. Returning true ends the
    // event here; other events take the normal way to the label.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            run_();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> run_;
};

} // namespace

TAboutForm::TAboutForm(std::string app_version, std::string folder, QWidget* parent)
    : QDialog(parent), app_version_(std::move(app_version)), folder_(std::move(folder))
{
    setWindowTitle(QStringLiteral("About"));
    auto* logo = new QLabel(this);
    logo->setPixmap(style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(48, 48));
    auto* maker = new QLabel(QStringLiteral("QUENDAL"), this);
    QFont bold = maker->font();
    bold.setBold(true);
    maker->setFont(bold);
    auto* title = new QLabel(QStringLiteral("Orvik document processing"), this);
    QFont big = bold;
    // The title grows with the desktop's font: a 10 point base gives 14 points.
    big.setPointSizeF(bold.pointSizeF() * 1.4);
    title->setFont(big);
    auto* heading = new QLabel(QStringLiteral("Version numbers"), this);
    heading->setFont(bold);

    auto* grid = new QGridLayout;
    // Addresses of the members, so that the loop can create each label and store it. Row 0 is the
    // control program, which is not in the table, hence the i - 1: at i = 1 the caption is
    // "OrvikEx" and the value label is Label11.
    QLabel** values[6] = {&Label10, &Label11, &Label12, &Label13, &Label14, &Label15};
    grid->addWidget(new QLabel(QStringLiteral("Orvik"), this), 0, 0);
    for (std::size_t i = 0; i < 6; ++i) {
        if (i > 0)
            grid->addWidget(new QLabel(QString::fromLatin1(AboutRows()[i - 1].Caption), this), static_cast<int>(i), 0);
        *values[i] = new QLabel(this);
        grid->addWidget(*values[i], static_cast<int>(i), 1);
    }
    grid->setColumnStretch(1, 1);

    Label3 = LinkLabel(QStringLiteral("Tesk Marlov Ltd."), MakerAddress(), this);
    Label17 = LinkLabel(QStringLiteral("Quendal Ltd."), PartnerAddress(), this);
    // The filter is a child of the label it watches, so Qt deletes the two together and the
    // callback cannot outlive the form it points to.
    Label3->installEventFilter(new cCLICKFILTER(Label3, [this] { Label3Click(); }));
    Label17->installEventFilter(new cCLICKFILTER(Label17, [this] { Label17Click(); }));
    auto* companies = new QGridLayout;
    companies->addWidget(new QLabel(QStringLiteral("Product of"), this), 0, 0);
    companies->addWidget(Label3, 1, 0);
    companies->addWidget(new QLabel(QStringLiteral("Developed by"), this), 0, 1);
    companies->addWidget(Label17, 1, 1);

    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);

    auto* head = new QHBoxLayout;
    head->addWidget(logo);
    auto* names = new QVBoxLayout;
    names->addWidget(maker);
    names->addWidget(title);
    head->addLayout(names, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(Button1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addWidget(heading);
    layout->addLayout(grid);
    layout->addLayout(companies);
    layout->addLayout(bottom);
    setFixedWidth(340);
}

// Qt also sends a show event when a minimised window is restored, so the versions are read again
// then too.
void TAboutForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

// Label10 takes the text given to the constructor; the other five come from the files in folder_,
// with versions[0] going to Label11.
void TAboutForm::FormShow()
{
    Label10->setText(desktop::QFrom1253(app_version_));
    const std::vector<std::string> versions = AboutVersions(folder_);
    QLabel* labels[5] = {Label11, Label12, Label13, Label14, Label15};
    for (std::size_t i = 0; i < 5; ++i)
        labels[i]->setText(desktop::QFrom1253(versions[i]));
}

void TAboutForm::Label3Click()
{
    platform::ShellExecute("xdg-open", MakerAddress(), "");
}

void TAboutForm::Label17Click()
{
    platform::ShellExecute("xdg-open", PartnerAddress(), "");
}
