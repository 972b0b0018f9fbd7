// The component package libtesk.so: what it exports, for the programs and
// libraries that link it (the encoded transport library among them).
//
//   TTeskFunction        package/function/teskfunction.h  static helpers:
//                        form-URL encoding, splitting, temporary files,
//                        error texts, control lists, debug log, HTTP
//   TWinbank             package/winbank/winbank.h        card payments
//   TDoubleEdit, TDoubleLabeledEdit, DoubleKeyFilter
//                        package/doubleedit/doubleedit.h  numeric edits
//   TFaxSender, TFaxServer, TCupsFaxServer
//                        package/fax/faxsender.h          fax sender
//   TThreadComponent     package/thread/threadcomponent.h thread component
//   TWebWrapper, TPageProducer
//                        package/web/webwrapper.h         web browser wrapper
//   TTrayIcon, TExtTrayIcon, TTrayShell
//                        package/tray/trayicon.h          tray icon, balloons
//   TTaskbarCreationNotifier
//                        package/tray/taskbarnotifier.h   notification area back
//
// Texts are code page 1253 (std::string) unless a header says otherwise.
// The library also carries the platform and support layers it is built on,
// visible to its callers: a caller that links libtesk.so uses that one copy
// (GetLastError, the registry, the HTTP client) and links none of its own.
#pragma once

#include "package/function/teskfunction.h"
#include "package/winbank/winbank.h"
#include "package/doubleedit/doubleedit.h"
#include "package/fax/faxsender.h"
#include "package/thread/threadcomponent.h"
#include "package/tray/taskbarnotifier.h"
#include "package/tray/trayicon.h"
#include "package/web/webwrapper.h"
