// Open files with Windows share modes and byte-range locks.
//
// FileHandle owns one open file as CreateFile gives it: desired access,
// share mode, creation disposition and flags keep their Windows values, and
// the share mode and LockFileEx ranges hold against other handles of this
// process and of other processes (file.cpp tells how share modes map onto
// flock, and which Windows pairs that cannot refuse). File names are code
// page 1253 text with "/" between folders.
//
// Every call that can fail returns 0 or a Windows error number (winerror.h)
// and leaves the same number as the thread's last error.
#pragma once

#include "platform/base/time.h"
#include "platform/base/winerror.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

class FolderHandle;

// Desired access.
enum : DWORD {
    GENERIC_READ = 0x80000000u,
    GENERIC_WRITE = 0x40000000u,
    GENERIC_ALL = 0x10000000u,
    // Attribute access alone (SetFileTime on a file that others hold open)
    // takes part in no share check.
    FILE_READ_ATTRIBUTES = 0x80u,
    FILE_WRITE_ATTRIBUTES = 0x100u,
};

// Share mode. FILE_SHARE_DELETE is accepted and has no effect: a Linux file
// can always be renamed or deleted while it is open.
enum : DWORD {
    FILE_SHARE_READ = 1,
    FILE_SHARE_WRITE = 2,
    FILE_SHARE_DELETE = 4,
};

// Creation disposition.
enum : DWORD {
    CREATE_NEW = 1,        // fails with ERROR_FILE_EXISTS (80) when it exists
    CREATE_ALWAYS = 2,     // truncates an existing file; last error 183 then
    OPEN_EXISTING = 3,
    OPEN_ALWAYS = 4,       // last error 183 when it existed
    TRUNCATE_EXISTING = 5, // needs write access
};

// Flags and attributes. Attributes given at creation are ignored.
enum : DWORD {
    FILE_ATTRIBUTE_READONLY = 0x1u,
    FILE_ATTRIBUTE_DIRECTORY = 0x10u,
    FILE_ATTRIBUTE_ARCHIVE = 0x20u,
    FILE_ATTRIBUTE_NORMAL = 0x80u,
    FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000u,
    FILE_FLAG_WRITE_THROUGH = 0x80000000u, // each write reaches the disk
    // This layer's own flag, in the place of a Windows attribute that it
    // ignores: a file that the open creates (or replaces, CREATE_ALWAYS) is
    // readable and writable by its owner alone (mode 0600), for files that
    // others must not read.
    FILE_FLAG_OWNER_ONLY = 0x00010000u,
    // Also this layer's own: a file that the open creates is readable and
    // writable by its group as by its owner (mode 0660), whatever the
    // process's umask, for files that every program of the system's group
    // appends to (the day logs).
    FILE_FLAG_GROUP_SHARED = 0x00020000u,
};

// Move methods of Seek.
enum : DWORD {
    FILE_BEGIN = 0,
    FILE_CURRENT = 1,
    FILE_END = 2,
};

// Lock flags.
enum : DWORD {
    LOCKFILE_FAIL_IMMEDIATELY = 1,
    LOCKFILE_EXCLUSIVE_LOCK = 2,
};

class FileHandle {
public:
    FileHandle() = default;
    ~FileHandle() { Close(); }
    FileHandle(FileHandle&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    // CreateFile. Closes what the object held first. Errors: ERROR_FILE_NOT_FOUND
    // (2), ERROR_PATH_NOT_FOUND (3) when a folder of the path is missing,
    // ERROR_ACCESS_DENIED (5, also for a folder), ERROR_SHARING_VIOLATION (32)
    // when the share modes conflict (nothing is created or truncated then),
    // ERROR_FILE_EXISTS (80), ERROR_INVALID_PARAMETER (87). On success the last
    // error is ERROR_ALREADY_EXISTS (183) when OPEN_ALWAYS or CREATE_ALWAYS
    // found the file, else 0.
    //
    // CREATE_NEW, CREATE_ALWAYS and OPEN_ALWAYS never follow a symbolic link
    // that has the file's name, and never open anything but a plain file
    // there: the caller means a file of its own, and a link planted in its
    // place would have it write wherever the link points. Such a link is
    // ERROR_FILE_EXISTS for CREATE_NEW and ERROR_CANT_RESOLVE_FILENAME
    // (1921) for the others; a pipe or device is ERROR_ACCESS_DENIED.
    // OPEN_EXISTING and TRUNCATE_EXISTING open what the name leads to.
    DWORD Open(const std::string& name, DWORD desired_access, DWORD share_mode, DWORD creation_disposition,
               DWORD flags_and_attributes = FILE_ATTRIBUTE_NORMAL);
    // The same for the entry name (one plain name, no "/") of an open
    // folder (folderhandle.h), where no disposition follows a link:
    // ERROR_CANT_RESOLVE_FILENAME for one (ERROR_FILE_EXISTS for
    // CREATE_NEW), ERROR_INVALID_PARAMETER for a name that is not plain.
    DWORD Open(const FolderHandle& folder, const std::string& name, DWORD desired_access, DWORD share_mode,
               DWORD creation_disposition, DWORD flags_and_attributes = FILE_ATTRIBUTE_NORMAL);
    bool IsOpen() const { return fd_ >= 0; }
    // Releases locks, share mode and handle; harmless when nothing is open.
    void Close();
    // The descriptor, for other code of this layer.
    int Fd() const { return fd_; }

    // Reads up to count bytes at the file pointer; fewer only at the end of
    // the file (0 there is a success, as ReadFile's).
    DWORD Read(void* buffer, std::size_t count, std::size_t* read);
    // Writes all count bytes at the file pointer; *written tells how many
    // went out before an error.
    DWORD Write(const void* buffer, std::size_t count, std::size_t* written = nullptr);
    // SetFilePointerEx: moves by distance from FILE_BEGIN, FILE_CURRENT or
    // FILE_END; a position before the start is ERROR_INVALID_PARAMETER.
    DWORD Seek(std::int64_t distance, DWORD method, std::uint64_t* new_position = nullptr);
    DWORD GetSize(std::uint64_t& size);
    // SetEndOfFile: the file ends at the file pointer.
    DWORD SetEndOfFile();
    // FlushFileBuffers: data and metadata on the disk.
    DWORD Flush();
    // GetFileTime / SetFileTime; a null pointer is not read or written. The
    // creation time is the birth time where the file system keeps one, else
    // the last-write time; it cannot be set and is ignored by SetFileTime.
    DWORD GetFileTime(FILETIME* creation, FILETIME* last_access, FILETIME* last_write);
    DWORD SetFileTime(const FILETIME* creation, const FILETIME* last_access, const FILETIME* last_write);

    // LockFileEx: shared, or exclusive with LOCKFILE_EXCLUSIVE_LOCK, of length
    // bytes from offset; with LOCKFILE_FAIL_IMMEDIATELY a conflict returns
    // ERROR_LOCK_VIOLATION (33) at once, without it the call waits until the
    // range is free. Ranges of other handles conflict, in this process too;
    // ranges of the same handle merge. A shared lock needs read access, an
    // exclusive one write access. The locks are advisory: they hold back
    // other lockers, not readers and writers. A length of 0 locks nothing.
    DWORD Lock(std::uint64_t offset, std::uint64_t length, DWORD flags);
    // UnlockFile. Unlocking a range that is not locked is no error.
    DWORD Unlock(std::uint64_t offset, std::uint64_t length);

private:
    DWORD OpenAt(int dirfd, const std::string& sys_path, bool beneath, DWORD desired_access, DWORD share_mode,
                 DWORD creation_disposition, DWORD flags_and_attributes);

    int fd_ = -1;
};

} // namespace platform
