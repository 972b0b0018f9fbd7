#include "platform/print/spooler.h"

#include <cups/cups.h>

#include <memory>

namespace platform {

namespace {

struct HttpCloser {
    void operator()(http_t* http) const { httpClose(http); }
};

struct IppDeleter {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};

// Stops a read that has waited past the limit (httpSetTimeout's callback:
// 0 gives up).
int GiveUp(http_t*, void*)
{
    return 0;
}

} // namespace

DWORD QueryPrintSpoolerState(DWORD& state, DWORD timeout_ms)
{
    const int msec = timeout_ms > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(timeout_ms);
    std::unique_ptr<http_t, HttpCloser> http(
        httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, msec, nullptr));
    if (!http) {
        state = SERVICE_STOPPED;
        SetLastError(ERROR_SUCCESS);
        return ERROR_SUCCESS;
    }
    httpSetTimeout(http.get(), msec / 1000.0, GiveUp, nullptr);

    std::unique_ptr<ipp_t, IppDeleter> answer(
        cupsDoRequest(http.get(), ippNewRequest(IPP_OP_CUPS_GET_DEFAULT), "/"));
    // Any status the scheduler itself sent (no default destination is a
    // client error) means it runs; only a missing answer does not.
    if (answer || cupsLastError() < IPP_STATUS_ERROR_INTERNAL) {
        state = SERVICE_RUNNING;
        SetLastError(ERROR_SUCCESS);
        return ERROR_SUCCESS;
    }
    SetLastError(ERROR_TIMEOUT);
    return ERROR_TIMEOUT;
}

} // namespace platform
