// The one place where the print queue's answers become Windows error
// numbers, so that callers log and test the numbers the spooler calls gave.
#pragma once

#include "platform/base/winerror.h"

namespace platform {

// The Windows error of an IPP status code (the numbers of RFC 8011 and of
// CUPS' own codes; successful codes give 0):
//   a printer or job that does not exist  ERROR_INVALID_PRINTER_NAME (1801)
//   a queue that does not accept jobs now, a busy, deactivated or full
//   queue, a temporary error              ERROR_BUSY (170)
//   no scheduler answering                RPC_S_SERVER_UNAVAILABLE (1722)
//   refused for want of rights            ERROR_ACCESS_DENIED (5)
//   a document format the queue refuses   ERROR_INVALID_DATATYPE (1804)
//   a job cancelled meanwhile             ERROR_PRINT_CANCELLED (63)
//   a queue deleted meanwhile             ERROR_PRINTER_DELETED (1905)
//   a time limit                          ERROR_TIMEOUT (1460)
//   bad or conflicting attributes         ERROR_INVALID_PARAMETER (87)
//   an operation the queue cannot do      ERROR_NOT_SUPPORTED (50)
//   a job larger than the queue takes     ERROR_NOT_ENOUGH_QUOTA (1816)
//   anything else                         ERROR_GEN_FAILURE (31)
DWORD WinErrorFromIpp(int ipp_status);

} // namespace platform
