#include "platform/print/cupsqueue_private.h"

#include "platform/print/printerror.h"

#include <cerrno>
#include <sys/socket.h>

namespace platform {

namespace {

// No exchange waits on past its time limit.
int GiveUp(http_t*, void*)
{
    return 0;
}

// The programs have no terminal: a queue that wants a password is refused.
const char* NoPassword(const char*, http_t*, const char*, const char*, void*)
{
    return nullptr;
}

TQueueMedia MediaOf(const cups_size_t& size)
{
    return {size.width, size.length, size.left, size.right, size.top, size.bottom};
}

} // namespace

DWORD LastCupsError(DWORD fallback)
{
    DWORD error = WinErrorFromIpp(cupsLastError());
    if (error == ERROR_SUCCESS)
        error = fallback;
    SetLastError(error);
    return error;
}

DWORD LastCupsError(const TCupsConnection& connection, DWORD fallback)
{
    // A request that ran into the time limit reports only an internal error.
    if (connection.Get() && httpError(connection.Get()) == ETIMEDOUT) {
        SetLastError(ERROR_TIMEOUT);
        return ERROR_TIMEOUT;
    }
    return LastCupsError(fallback);
}

// --- Destination list ------------------------------------------------------------

DWORD TCupsDestList::Fetch(TCupsConnection& connection)
{
    cupsFreeDests(count_, dests_);
    dests_ = nullptr;
    count_ = 0;
    if (!connection.Get()) {
        SetLastError(RPC_S_SERVER_UNAVAILABLE);
        return RPC_S_SERVER_UNAVAILABLE;
    }
    count_ = cupsGetDests2(connection.Get(), &dests_);
    // No queues is an empty list; a scheduler that failed is an error.
    if (count_ == 0 && cupsLastError() > IPP_STATUS_OK_CONFLICTING && cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND)
        return LastCupsError(connection);
    SetLastError(ERROR_SUCCESS);
    return ERROR_SUCCESS;
}

DWORD TCupsDestList::Fetch()
{
    TCupsConnection connection;
    if (const DWORD error = connection.Connect())
        return error;
    return Fetch(connection);
}

// --- Connection -----------------------------------------------------------------

DWORD TCupsConnection::Connect(int time_limit_ms)
{
    Close();
    cupsSetPasswordCB2(NoPassword, nullptr);
    http_ = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, time_limit_ms, nullptr);
    if (!http_) {
        SetLastError(RPC_S_SERVER_UNAVAILABLE);
        return RPC_S_SERVER_UNAVAILABLE;
    }
    httpSetTimeout(http_, time_limit_ms / 1000.0, GiveUp, nullptr);
    return ERROR_SUCCESS;
}

void TCupsConnection::Close()
{
    if (http_) {
        httpClose(http_);
        http_ = nullptr;
    }
}

// --- Destination ------------------------------------------------------------------

void TCupsDest::Release()
{
    if (info_) {
        cupsFreeDestInfo(info_);
        info_ = nullptr;
    }
    if (dest_) {
        cupsFreeDests(1, dest_);
        dest_ = nullptr;
    }
}

// The scheduler's queues. cupsGetNamedDest is not used: for a name the
// scheduler does not know it goes on to browse the network through a
// connection of its own, without this connection's time limit.
DWORD TCupsDest::Pick(TCupsConnection& connection, const char* queue, const char* instance, DWORD not_found)
{
    Release();
    TCupsDestList list;
    if (const DWORD error = list.Fetch(connection))
        return error;
    // Names are compared without regard to case; no name picks the default.
    cups_dest_t* found = cupsGetDest(queue, instance, list.Count(), list.Data());
    if (found)
        cupsCopyDest(found, 0, &dest_);
    if (!dest_) {
        SetLastError(not_found);
        return not_found;
    }
    info_ = cupsCopyDestInfo(connection.Get(), dest_);
    if (!info_) {
        const DWORD error = LastCupsError(connection);
        Release();
        return error;
    }
    SetLastError(ERROR_SUCCESS);
    return ERROR_SUCCESS;
}

DWORD TCupsDest::Find(TCupsConnection& connection, const std::string& name)
{
    if (name.empty()) {
        Release();
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return ERROR_INVALID_PRINTER_NAME;
    }
    std::string queue = name, instance;
    if (const auto slash = name.find('/'); slash != std::string::npos) {
        queue = name.substr(0, slash);
        instance = name.substr(slash + 1);
    }
    return Pick(connection, queue.c_str(), instance.empty() ? nullptr : instance.c_str(), ERROR_INVALID_PRINTER_NAME);
}

DWORD TCupsDest::FindDefault(TCupsConnection& connection)
{
    return Pick(connection, nullptr, nullptr, ERROR_FILE_NOT_FOUND);
}

std::string TCupsDest::Name() const
{
    if (!dest_ || !dest_->name)
        return {};
    std::string name = dest_->name;
    if (dest_->instance)
        name += std::string("/") + dest_->instance;
    return name;
}

const char* TCupsDest::Option(const char* name) const
{
    return dest_ ? cupsGetOption(name, dest_->num_options, dest_->options) : nullptr;
}

TPrinterFacts TCupsDest::Facts(TCupsConnection& connection) const
{
    TPrinterFacts facts;
    if (!dest_ || !info_)
        return facts;
    http_t* http = connection.Get();

    if (ipp_attribute_t* res = cupsFindDestDefault(http, dest_, info_, "printer-resolution")) {
        ipp_res_t units = IPP_RES_PER_INCH;
        int y = 0;
        int x = ippGetResolution(res, 0, &y, &units);
        if (units == IPP_RES_PER_CM) {
            x = (x * 254 + 50) / 100;
            y = (y * 254 + 50) / 100;
        }
        if (x > 0 && y > 0) {
            facts.ResX = x;
            facts.ResY = y;
        }
    }

    const unsigned flags = CUPS_MEDIA_FLAGS_DEFAULT;
    const int count = cupsGetDestMediaCount(http, dest_, info_, flags);
    for (int i = 0; i < count; ++i) {
        cups_size_t size{};
        if (cupsGetDestMediaByIndex(http, dest_, info_, i, flags, &size))
            facts.Media.push_back(MediaOf(size));
    }

    // The job defaults as the queue reports them to IPP clients; the
    // destination's options lack those its driver sets.
    auto text = [&](const char* name) -> std::string {
        ipp_attribute_t* a = cupsFindDestDefault(http, dest_, info_, name);
        const char* value = a ? ippGetString(a, 0, nullptr) : nullptr;
        return value ? value : "";
    };
    auto number = [&](const char* name) -> int {
        ipp_attribute_t* a = cupsFindDestDefault(http, dest_, info_, name);
        return a && (ippGetValueTag(a) == IPP_TAG_INTEGER || ippGetValueTag(a) == IPP_TAG_ENUM)
                   ? ippGetInteger(a, 0)
                   : 0;
    };
    facts.DefaultMediaName = text("media");
    cups_size_t size{};
    if (cupsGetDestMediaDefault(http, dest_, info_, flags, &size)) {
        facts.DefaultMedia = MediaOf(size);
        if (facts.DefaultMediaName.empty())
            facts.DefaultMediaName = size.media;
    }
    facts.DefaultOrientation = number("orientation-requested");
    facts.DefaultSides = text("sides");
    facts.DefaultMediaSource = text("media-source");
    facts.DefaultCopies = number("copies");
    return facts;
}

// --- Job -----------------------------------------------------------------------

TCupsJob::~TCupsJob()
{
    if (Created() && !finished_)
        Cancel();
}

DWORD TCupsJob::Create(const std::string& title, const TPrintOptions& options)
{
    if (Created() || !connection_.Get() || !dest_.Dest()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return ERROR_INVALID_PARAMETER;
    }
    cups_option_t* list = nullptr;
    int n = 0;
    for (const auto& [name, value] : options)
        n = cupsAddOption(name.c_str(), value.c_str(), n, &list);
    int id = 0;
    const ipp_status_t status =
        cupsCreateDestJob(connection_.Get(), dest_.Dest(), dest_.Info(), &id,
                          title.empty() ? nullptr : title.c_str(), n, list);
    cupsFreeOptions(n, list);
    if (status > IPP_STATUS_OK_CONFLICTING || id <= 0)
        return LastCupsError(connection_);
    id_ = id;
    SetLastError(ERROR_SUCCESS);
    return ERROR_SUCCESS;
}

DWORD TCupsJob::StartDocument(const std::string& name, const char* format)
{
    if (!Created() || document_open_ || finished_) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return ERROR_INVALID_PARAMETER;
    }
    if (cupsStartDestDocument(connection_.Get(), dest_.Dest(), dest_.Info(), id_, name.empty() ? nullptr : name.c_str(),
                              format, 0, nullptr, 1) != HTTP_STATUS_CONTINUE)
        return LastCupsError(connection_);
    document_open_ = true;
    SetLastError(ERROR_SUCCESS);
    return ERROR_SUCCESS;
}

DWORD TCupsJob::Write(const void* data, std::size_t size)
{
    if (!document_open_) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return ERROR_INVALID_PARAMETER;
    }
    if (size > 0 &&
        cupsWriteRequestData(connection_.Get(), static_cast<const char*>(data), size) != HTTP_STATUS_CONTINUE)
        return LastCupsError(connection_, ERROR_WRITE_FAULT);
    sent_ += size;
    SetLastError(ERROR_SUCCESS);
    return ERROR_SUCCESS;
}

DWORD TCupsJob::Finish()
{
    if (!document_open_) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return ERROR_INVALID_PARAMETER;
    }
    if (sent_ == 0) {
        const DWORD error = Cancel();
        finished_ = true;
        SetLastError(error);
        return error;
    }
    document_open_ = false;
    if (cupsFinishDestDocument(connection_.Get(), dest_.Dest(), dest_.Info()) > IPP_STATUS_OK_CONFLICTING)
        return LastCupsError(connection_);
    finished_ = true;
    SetLastError(ERROR_SUCCESS);
    return ERROR_SUCCESS;
}

DWORD TCupsJob::Cancel()
{
    if (!Created() || finished_) {
        SetLastError(ERROR_SUCCESS);
        return ERROR_SUCCESS;
    }
    // A document being sent occupies the connection: drop it (the scheduler
    // discards the part it received) and cancel over a fresh one.
    if (document_open_ || !connection_.Get()) {
        document_open_ = false;
        if (const DWORD error = connection_.Connect())
            return error;
    }
    finished_ = true;
    if (cupsCancelDestJob(connection_.Get(), dest_.Dest(), id_) > IPP_STATUS_OK_CONFLICTING)
        return LastCupsError(connection_);
    SetLastError(ERROR_SUCCESS);
    return ERROR_SUCCESS;
}

} // namespace platform
