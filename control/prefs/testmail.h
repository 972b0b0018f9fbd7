// The SMTP tab's test mail: a short message in Greek, as text and as HTML,
// sent with the settings the SMTP table shows (saved or not) to one typed
// recipient, through the same relay client, TLS and login rules as the
// system's own mail.
#pragma once

#include "control/prefs/globalmodel.h"

#include <string>

// "Sent OK!" or the error's text (never a password).
std::string SendTestMail(const cGLOBALMODEL& model, const cSETTINGS& held, const std::string& recipient);
