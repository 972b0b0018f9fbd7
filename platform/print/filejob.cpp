/*
 * Streams a file into one CUPS job in 64 KB blocks, and lists the queues whose printer type
 * carries the fax bit. The file is opened before the scheduler is contacted, so one that cannot be
 * opened leaves no job behind. The steps then build on each other: connection, queue, job,
 * document, data, finish.
 */
#include "platform/print/filejob.h"

#include "platform/fs/file.h"
#include "platform/print/cupsqueue_private.h"

#include <cstdlib>

namespace platform {

DWORD PrintFileJob(const std::string& queue, const std::string& file, const std::string& title,
                   const TPrintOptions& options, int& job_id)
{
    job_id = 0;
    FileHandle in;
    if (const DWORD error = in.Open(file, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING))
        return error;
    TCupsConnection connection;
    if (const DWORD error = connection.Connect())
        return error;
    TCupsDest dest;
    if (const DWORD error = dest.Find(connection, queue))
        return error;
    TCupsJob job(connection, dest);
    if (const DWORD error = job.Create(title, options))
        return error;
    if (const DWORD error = job.StartDocument(title, CUPS_FORMAT_AUTO))
        return error;
    char buffer[65536];
    std::size_t total = 0;
    for (;;) {
        std::size_t got = 0;
        if (const DWORD error = in.Read(buffer, sizeof buffer, &got)) {
            // Cancel comes before SetLastError, so that the read error is what the caller finds as
            // the last error.
            job.Cancel();
            SetLastError(error);
            return error;
        }
        if (got == 0)
            break;
        if (const DWORD error = job.Write(buffer, got))
            return error;
        total += got;
    }
    const int id = job.Id();
    if (const DWORD error = job.Finish())
        return error;
    // Finish cancels a job without a byte: nothing was sent.
    job_id = total > 0 ? id : 0;
    return ERROR_SUCCESS;
}

DWORD EnumFaxQueues(std::vector<std::string>& queues)
{
    queues.clear();
    TCupsDestList dests;
    if (const DWORD error = dests.Fetch())
        return error;
    for (int i = 0; i < dests.Count(); ++i) {
        // An instance is a saved set of options for the same queue; taking it too would repeat the
        // queue's name.
        if (dests[i].instance)
            continue;
        const char* type = cupsGetOption("printer-type", dests[i].num_options, dests[i].options);
        // The type is a bit mask written as a decimal number; a queue that does not report it is
        // passed over.
        if (type && (std::strtoul(type, nullptr, 10) & CUPS_PRINTER_FAX))
            queues.push_back(dests[i].name);
    }
    SetLastError(ERROR_SUCCESS);
    return ERROR_SUCCESS;
}

} // namespace platform
