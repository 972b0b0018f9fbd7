// The names of the output queue ("outdir" under the spool root): which files
// of it wait for delivery, and which description and PDF belong to each.
// The background jobs deliver by these rules and the control program's
// "File Output Progress" shows the queue by them.
#pragma once

#include <string>

// True for a queued file's name: ".bin", ".bin.gz" (the gzip copy that an
// action keeping its output packed leaves), ".pdf", "_a.txt", "_b.txt" or
// "_e.txt" at its end, case ignored.
bool IsQueuedName(const std::string& name);

// A gzip copy ("doc.bin.gz") stands for its plain file ("doc.bin"); any
// other name stands for itself.
std::string QueuePlainName(const std::string& name);

// The description of a queued file (a name or a path): its plain name with the extension
// replaced by ".say" ("doc.bin", "doc.bin.gz" and "doc.pdf" share
// "doc.say").
std::string QueueDescriptionOf(const std::string& name);

// The PDF that a ".psa" destination makes of a ".bin" queue file or its
// gzip copy, in the queue: the plain name with the extension ".pdf".
std::string QueuePdfOf(const std::string& name);
