// The archive of a document: where it lies and the lock its writers take.
//
// Every document keeps its files in one ZIP archive of its own,
// {root}/{yyyymmdd}/{station}_{seqno}_0.zip, in the folder of the day on
// which its database row was created. The filing, the tax-signature filing,
// the archive update thread and the signature and receipt threads all
// reach it through ArchivePath, and each of them works on it only while it
// holds its cARCHIVELOCK, which threads and programs alike respect.
#pragma once

#include "platform/base/time.h"
#include "platform/base/winerror.h"
#include "platform/fs/filelock.h"

#include <cstdint>
#include <string>

// {root}/{day}/{station}_{seqno}_0.zip; a root without a trailing "/" gets
// one. day is the eight digits yyyymmdd. 1253 text.
std::string ArchivePath(const std::string& root, const std::string& day, std::int32_t station, std::int32_t seq_no);

// The day folder name "yyyymmdd" of a row's creation time; "00000000" for
// a time that is no date.
std::string ArchiveDayOf(platform::TDateTime created);

// The folder of ArchivePath.
std::string ArchiveFolder(const std::string& root, const std::string& day);

// True for eight decimal digits: the name of an archive day folder.
bool IsArchiveDay(const std::string& day);

// The lock of one archive: a lock file "<archive>.lck" beside it, held
// while the archive is read and replaced. Its folder must exist.
class cARCHIVELOCK {
public:
    // Waits up to timeout_ms for other writers of the archive (1253 path).
    cARCHIVELOCK(const std::string& archive_path, platform::DWORD timeout_ms);
    cARCHIVELOCK(const cARCHIVELOCK&) = delete;
    cARCHIVELOCK& operator=(const cARCHIVELOCK&) = delete;

    bool Locked() const { return lock_.Held(); }
    // 0 when locked; ERROR_LOCK_VIOLATION after the wait, or why the lock
    // file could not be made.
    platform::DWORD Error() const { return error_; }

private:
    platform::ExclusiveFileLock lock_;
    platform::DWORD error_ = 0;
};
