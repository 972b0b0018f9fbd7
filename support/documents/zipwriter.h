// Writing archive ZIP files: one archive per document, created from a list
// of files or rebuilt with files added.
//
// An existing archive is never edited in place: it is rebuilt completely in
// memory (every old entry that is not being replaced, then the new files)
// and the rebuilt file, written beside it as "<archive>2", replaces it with
// one replacing move. A failure therefore leaves the old archive as it was.
//
// Every writer of an archive (document filing, tax-signature filing, the
// archive update thread, the signature and receipt threads) works on it
// under its lock (cARCHIVELOCK, archive.h); AddFilesToZip and
// AppendFilesToZip take it themselves, so that of two writers the second
// rebuilds from what the first left and both entries survive.
//
// Entries are deflated, except those whose name ends in ".Z", ".zip",
// ".zoo", ".arc", ".lzh", ".arj", ".gz" or ".tgz" (case ignored), which are
// stored. An entry added from a file carries the file's modification time;
// an old entry carried over into a rebuild carries the time of the
// rebuild. Names and paths go to the ZIP library as code page 1253 text.
//
// Every operation takes an error text by reference and, on failure, sets it
// to one line: the operation's label, ": ", a fixed text and a detail
// (Windows errors in decimal). On success the text is left alone. Nothing
// is logged here: callers log the text.
#pragma once

#include "support/documents/archive.h"
#include "support/text/strutil.h"

#include <map>
#include <string>

// Entry name inside the archive (may hold a relative path) -> full path of
// the source file. Names that differ only in case are one entry.
using ZipEntryMap = std::map<std::u16string, std::u16string, NoCaseCompare>;

// Creates the archive at path with exactly the entries, in map order,
// replacing any file there. On failure ("CreateZipFile: Failed to create
// Zip: <path>", "CreateZipFile: Failed to add data in Zip: <message>") the
// part written so far stays on disk.
bool CreateZipFile(const std::u16string& path, const ZipEntryMap& entries, std::string& error);

// Creates the archive when the path does not exist, refuses a folder
// ("AddFilesToZip: File is a directory: <path>"), else rebuilds it with
// AppendFilesToZip. Under the archive's lock.
bool AddFilesToZip(const std::u16string& path, const ZipEntryMap& entries, std::string& error);

// Rebuilds the existing archive at path: its entries whose names are not
// keys of the map (case ignored), in their old order, then the map's
// entries in map order; a 0-byte file is created anew. The rebuilt archive
// is written to "<path>2" and moved onto path. Failures are listed in the
// table of zipwriter.cpp; before the final move the archive is unchanged,
// and after a failed move "<path>2" stays beside it. Under the archive's
// lock.
bool AppendFilesToZip(const std::u16string& path, const ZipEntryMap& entries, std::string& error);

// The same two for a writer that holds the archive's lock already, because
// it reads an entry, changes it and writes it back as one step (the
// signature and receipt filing). A lock that is not held gives "<label>:
// Could not lock archive, error <n>".
bool AddFilesToZip(const cARCHIVELOCK& held, const std::u16string& path, const ZipEntryMap& entries,
                   std::string& error);
bool AppendFilesToZip(const cARCHIVELOCK& held, const std::u16string& path, const ZipEntryMap& entries,
                      std::string& error);

// How long a writer waits for another writer of the same archive.
extern unsigned ArchiveLockTimeoutMs;
