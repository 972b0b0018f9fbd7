#include "platform/print/cupsqueue_private.h"

#include "platform/print/printerror.h"

#include <cerrno>
#include <cstdlib>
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

// --- Looked-up queues -------------------------------------------------------------

TCupsQueue::~TCupsQueue()
{
    if (Info)
        cupsFreeDestInfo(Info);
    if (Dest)
        cupsFreeDests(1, Dest);
}

namespace {

// Resolution, papers with their margins and job defaults of a queue. The
// details' searches keep their place inside them: only the look-up that
// makes them reads them this way.
TPrinterFacts ReadFacts(http_t* http, cups_dest_t* dest, cups_dinfo_t* info)
{
    TPrinterFacts facts;
    if (ipp_attribute_t* res = cupsFindDestDefault(http, dest, info, "printer-resolution")) {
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
    const int count = cupsGetDestMediaCount(http, dest, info, flags);
    for (int i = 0; i < count; ++i) {
        cups_size_t size{};
        if (cupsGetDestMediaByIndex(http, dest, info, i, flags, &size))
            facts.Media.push_back(MediaOf(size));
    }

    // The job defaults as the queue reports them to IPP clients; the
    // destination's options lack those its driver sets.
    auto text = [&](const char* name) -> std::string {
        ipp_attribute_t* a = cupsFindDestDefault(http, dest, info, name);
        const char* value = a ? ippGetString(a, 0, nullptr) : nullptr;
        return value ? value : "";
    };
    auto number = [&](const char* name) -> int {
        ipp_attribute_t* a = cupsFindDestDefault(http, dest, info, name);
        return a && (ippGetValueTag(a) == IPP_TAG_INTEGER || ippGetValueTag(a) == IPP_TAG_ENUM)
                   ? ippGetInteger(a, 0)
                   : 0;
    };
    facts.DefaultMediaName = text("media");
    cups_size_t size{};
    if (cupsGetDestMediaDefault(http, dest, info, flags, &size)) {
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

// The queue among the scheduler's queues, with its details and facts.
// cupsGetNamedDest is not used: for a name the scheduler does not know it
// goes on to browse the network through a connection of its own, without
// this connection's time limit.
DWORD LookUpQueue(TCupsConnection& connection, const char* queue, const char* instance,
                  std::shared_ptr<const TCupsQueue>& found)
{
    found.reset();
    TCupsDestList list;
    if (const DWORD error = list.Fetch(connection))
        return error;
    // Names are compared without regard to case.
    auto made = std::make_shared<TCupsQueue>();
    if (cups_dest_t* dest = cupsGetDest(queue, instance, list.Count(), list.Data()))
        cupsCopyDest(dest, 0, &made->Dest);
    if (!made->Dest) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return ERROR_INVALID_PRINTER_NAME;
    }
    made->Info = cupsCopyDestInfo(connection.Get(), made->Dest);
    if (!made->Info)
        return LastCupsError(connection);
    made->Facts = ReadFacts(connection.Get(), made->Dest, made->Info);
    made->FoundAt = std::chrono::steady_clock::now();
    found = std::move(made);
    SetLastError(ERROR_SUCCESS);
    return ERROR_SUCCESS;
}

} // namespace

TQueueLookups& TQueueLookups::Process()
{
    static TQueueLookups lookups{std::chrono::milliseconds(kQueueLookupLifetimeMs)};
    return lookups;
}

std::string TQueueLookups::KeyOf(const std::string& name)
{
    // The scheduler the environment names (it may differ between threads)
    // and the name as CUPS compares it.
    std::string key = std::string(cupsServer()) + ":" + std::to_string(ippPort()) + "/";
    for (const char c : name)
        key += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return key;
}

DWORD TQueueLookups::Find(TCupsConnection& connection, const std::string& name,
                          std::shared_ptr<const TCupsQueue>& queue)
{
    queue.reset();
    if (name.empty()) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return ERROR_INVALID_PRINTER_NAME;
    }
    const std::string key = KeyOf(name);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto kept = kept_.find(key);
        if (kept != kept_.end()) {
            if (std::chrono::steady_clock::now() - kept->second->FoundAt < lifetime_) {
                queue = kept->second;
                SetLastError(ERROR_SUCCESS);
                return ERROR_SUCCESS;
            }
            kept_.erase(kept);
        }
    }
    // Asked without the lock: a scheduler that is slow to answer holds up
    // only the threads that need this look-up.
    std::string queue_name = name, instance;
    if (const auto slash = name.find('/'); slash != std::string::npos) {
        queue_name = name.substr(0, slash);
        instance = name.substr(slash + 1);
    }
    if (!connection.Get())
        if (const DWORD error = connection.Connect())
            return error;
    std::shared_ptr<const TCupsQueue> found;
    if (const DWORD error =
            LookUpQueue(connection, queue_name.c_str(), instance.empty() ? nullptr : instance.c_str(), found))
        return error;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        kept_[key] = found;
    }
    queue = std::move(found);
    SetLastError(ERROR_SUCCESS);
    return ERROR_SUCCESS;
}

void TQueueLookups::Forget(const std::shared_ptr<const TCupsQueue>& queue)
{
    if (!queue)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = kept_.begin(); it != kept_.end(); ++it)
        if (it->second == queue) {
            kept_.erase(it);
            return;
        }
}

DWORD TQueueLookups::DefaultName(TCupsConnection& connection, std::string& name)
{
    name.clear();
    // What the choice depends on: the scheduler, the user's variables and
    // the home folder whose lpoptions file may name one.
    std::string key = KeyOf("");
    for (const char* variable : {"LPDEST", "PRINTER", "HOME"}) {
        const char* value = std::getenv(variable);
        key += std::string("|") + (value ? value : "");
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto kept = defaults_.find(key);
        if (kept != defaults_.end()) {
            if (std::chrono::steady_clock::now() - kept->second.FoundAt < lifetime_) {
                name = kept->second.Name;
                const DWORD error = name.empty() ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS;
                SetLastError(error);
                return error;
            }
            defaults_.erase(kept);
        }
    }
    if (!connection.Get())
        if (const DWORD error = connection.Connect())
            return error;
    // The user's choice without a request, else the scheduler's default by
    // one small request; spelt as the queue's look-up spells it.
    const char* chosen = cupsGetDefault2(connection.Get());
    if ((!chosen || !*chosen) && cupsLastError() > IPP_STATUS_OK_CONFLICTING &&
        cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND)
        return LastCupsError(connection);
    if (chosen && *chosen) {
        std::shared_ptr<const TCupsQueue> queue;
        const DWORD error = Find(connection, chosen, queue);
        if (error && error != ERROR_INVALID_PRINTER_NAME)
            return error;
        if (queue && queue->Dest && queue->Dest->name) {
            name = queue->Dest->name;
            if (queue->Dest->instance)
                name += std::string("/") + queue->Dest->instance;
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        defaults_[key] = {name, std::chrono::steady_clock::now()};
    }
    const DWORD error = name.empty() ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS;
    SetLastError(error);
    return error;
}

std::size_t TQueueLookups::Count() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return kept_.size();
}

// --- Destination ------------------------------------------------------------------

DWORD TCupsDest::Find(const std::string& name)
{
    TCupsConnection connection;
    return Find(connection, name);
}

DWORD TCupsDest::Find(TCupsConnection& connection, const std::string& name)
{
    return Find(connection, name, TQueueLookups::Process());
}

DWORD TCupsDest::Find(TCupsConnection& connection, const std::string& name, TQueueLookups& lookups)
{
    lookups_ = &lookups;
    return lookups.Find(connection, name, queue_);
}

void TCupsDest::Forget() const
{
    if (lookups_)
        lookups_->Forget(queue_);
}

std::string TCupsDest::Name() const
{
    const cups_dest_t* dest = Dest();
    if (!dest || !dest->name)
        return {};
    std::string name = dest->name;
    if (dest->instance)
        name += std::string("/") + dest->instance;
    return name;
}

const char* TCupsDest::Option(const char* name) const
{
    const cups_dest_t* dest = Dest();
    return dest ? cupsGetOption(name, dest->num_options, dest->options) : nullptr;
}

const TPrinterFacts& TCupsDest::Facts() const
{
    static const TPrinterFacts none;
    return queue_ ? queue_->Facts : none;
}

// --- Job -----------------------------------------------------------------------

DWORD TCupsJob::Failed(DWORD error)
{
    // What the look-up said of the queue may be what made the job fail (the
    // queue was changed or made anew): the next print asks again.
    dest_.Forget();
    SetLastError(error);
    return error;
}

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
        return Failed(LastCupsError(connection_));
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
        return Failed(LastCupsError(connection_));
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
        return Failed(LastCupsError(connection_, ERROR_WRITE_FAULT));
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
        return Failed(LastCupsError(connection_));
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
            return Failed(error);
    }
    finished_ = true;
    if (cupsCancelDestJob(connection_.Get(), dest_.Dest(), id_) > IPP_STATUS_OK_CONFLICTING)
        return Failed(LastCupsError(connection_));
    SetLastError(ERROR_SUCCESS);
    return ERROR_SUCCESS;
}

} // namespace platform
