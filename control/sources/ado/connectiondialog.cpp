/*
 * Shows a modal form filled from a stored connection string and turns what is left in it back into
 * a string. ConnectionFields splits the string into a cCONNFIELDS for the widgets, and
 * BuildConnectionString joins a second one read back from them. Text passes QFrom1253 on the way
 * in and QTo1253 on the way out.
 */
#include "control/sources/ado/connectiondialog.h"

#include "control/sources/ado/connectionfields.h"
#include "desktop/qtext.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>

using desktop::QFrom1253;
using desktop::QTo1253;

bool PromptConnectionString(QWidget* owner, const std::string& current, std::string& result)
{
    const cCONNFIELDS held = ConnectionFields(current);
    QDialog dialog(owner);
    dialog.setWindowTitle(QStringLiteral("Connection"));
    auto* form = new QFormLayout(&dialog);
    auto* engine = new QComboBox;
    engine->addItems({QStringLiteral("MySQL / MariaDB"), QStringLiteral("MS SQL Server")});
    engine->setCurrentIndex(held.MsSql ? 1 : 0);
    auto* server = new QLineEdit(QFrom1253(held.Server));
    auto* port = new QLineEdit(QFrom1253(held.Port));
    auto* database = new QLineEdit(QFrom1253(held.Database));
    auto* user = new QLineEdit(QFrom1253(held.User));
    auto* password = new QLineEdit;
    password->setEchoMode(QLineEdit::Password);
    // The stored password is never put into the field; the placeholder only tells that one is
    // held.
    if (!held.Password.empty())
        password->setPlaceholderText(QStringLiteral("(unchanged)"));
    form->addRow(QStringLiteral("Engine"), engine);
    form->addRow(QStringLiteral("Server"), server);
    form->addRow(QStringLiteral("Port"), port);
    form->addRow(QStringLiteral("Database"), database);
    form->addRow(QStringLiteral("User"), user);
    form->addRow(QStringLiteral("Password"), password);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // On cancel, result keeps whatever the caller had in it.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    cCONNFIELDS fields;
    // Index 1 is the second engine added above, so the order of that list and both index tests
    // must change together.
    fields.MsSql = engine->currentIndex() == 1;
    fields.Server = QTo1253(server->text());
    fields.Port = QTo1253(port->text());
    fields.Database = QTo1253(database->text());
    fields.User = QTo1253(user->text());
    fields.Password = QTo1253(password->text());
    // current goes along because an empty password field is filled from it.
    result = BuildConnectionString(fields, current);
    return true;
}
