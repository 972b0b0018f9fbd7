/*
 * Judges and builds queue names from their text alone, without touching the disk; the description
 * and PDF names both start from the plain name.
 */
#include "support/documents/outqueue.h"

#include "support/text/pathnames.h"
#include "support/text/strutil.h"

bool IsQueuedName(const std::string& name)
{
    for (const char* suffix : {".bin", ".bin.gz", ".pdf", "_a.txt", "_b.txt", "_e.txt"})
        if (EndsWithText(suffix, name))
            return true;
    return false;
}

std::string QueuePlainName(const std::string& name)
{
    return EndsWithText(".bin.gz", name) ? name.substr(0, name.size() - 3) : name;
}

std::string QueueDescriptionOf(const std::string& name)
{
    // Without the plain name first, "doc.bin.gz" would become "doc.bin.say".
    return ChangeFileExt(QueuePlainName(name), ".say");
}

std::string QueuePdfOf(const std::string& name)
{
    return ChangeFileExt(QueuePlainName(name), ".pdf");
}
