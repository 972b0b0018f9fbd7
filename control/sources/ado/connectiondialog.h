// The connection dialog of a source's page, in place of the data-link
// dialog: engine, server, port, database, user and password fields, from
// which the connection string is built (connectionfields.h). The password
// field starts empty; left empty it keeps the password stored.
#pragma once

#include <string>

class QWidget;

// True with the new connection string when the operator confirms.
bool PromptConnectionString(QWidget* owner, const std::string& current, std::string& result);
