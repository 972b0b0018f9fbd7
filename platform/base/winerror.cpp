/*
 * Keeps a Windows-style last error for each thread, and translates errno values into Windows error
 * numbers and those numbers into English text. An errno given to SetLastErrorFromErrno is mapped
 * and stored, to be read by a later GetLastError on the same thread. Socket errors have a mapping
 * of their own that falls back on the file mapping, and its result is returned without being
 * stored. The texts are looked up by number alone and don't depend on the stored error.
 */
#include "platform/base/winerror.h"

#include <cerrno>

namespace platform {

namespace {
// One copy per thread, so an error set on one thread can't overwrite another's and no lock is
// needed. A thread that has set nothing reads ERROR_SUCCESS.
thread_local DWORD last_error = ERROR_SUCCESS;
}

// Several errno values share one number, so the result can't be turned back into errno: EACCES,
// EPERM and EROFS all become 5.
DWORD WinErrorFromErrno(int err)
{
    switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case EIO: return ERROR_GEN_FAILURE;
    // EAGAIN counts as a file in use here, while WsaErrorFromErrno reads the same value as a
    // socket that would block. The caller picks the table by the kind of call that failed.
    case EAGAIN: return ERROR_SHARING_VIOLATION;
    case EDEADLK: return ERROR_LOCK_VIOLATION;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EBUSY: return ERROR_BUSY;
    // Time-outs have several numbers: this gives ERROR_TIMEOUT (1460), the socket table
    // WSAETIMEDOUT (10060), and WAIT_TIMEOUT (258) comes from neither table. A test for a time-out
    // must compare with the right one.
    case ETIMEDOUT: return ERROR_TIMEOUT;
    case EISDIR: return ERROR_ACCESS_DENIED;
    case ENOEXEC: return ERROR_BAD_EXE_FORMAT;
    case ECONNREFUSED: return ERROR_CONNECTION_REFUSED;
    case EILSEQ: return ERROR_NO_UNICODE_TRANSLATION;
    case ENOTSUP: return ERROR_NOT_SUPPORTED;
    // An errno without a case, such as EINTR, becomes 31, the same number as EIO, so 31 alone
    // doesn't prove a device error.
    default: return ERROR_GEN_FAILURE;
    }
}

// On Linux EWOULDBLOCK equals EAGAIN and ENOTSUP equals EOPNOTSUPP, so adding a case for the alias
// would be a duplicate label and not compile.
DWORD WsaErrorFromErrno(int err)
{
    switch (err) {
    case 0: return ERROR_SUCCESS;
    case EINTR: return WSAEINTR;
    case EBADF: return WSAEBADF;
    case EACCES: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE: return WSAEMFILE;
    case EAGAIN: return WSAEWOULDBLOCK;
    case EINPROGRESS: return WSAEINPROGRESS;
    case EALREADY: return WSAEALREADY;
    case ENOTSOCK: return WSAENOTSOCK;
    case EDESTADDRREQ: return WSAEDESTADDRREQ;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EPROTOTYPE: return WSAEPROTOTYPE;
    case ENOPROTOOPT: return WSAENOPROTOOPT;
    case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
    case EOPNOTSUPP: return WSAEOPNOTSUPP;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ENETRESET: return WSAENETRESET;
    case ECONNABORTED: return WSAECONNABORTED;
    // Writing to a socket whose connection is gone gives EPIPE, reported here as a reset
    // connection; the file table makes it ERROR_BROKEN_PIPE.
    case ECONNRESET:
    case EPIPE: return WSAECONNRESET;
    case ENOBUFS: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case ESHUTDOWN: return WSAESHUTDOWN;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case EHOSTDOWN: return WSAEHOSTDOWN;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    // Values without a case above take the file table's number, so the result may be no Winsock
    // number at all: ENOMEM gives 8.
    default: return WinErrorFromErrno(err);
    }
}

DWORD GetLastError() { return last_error; }
void SetLastError(DWORD err) { last_error = err; }

// Takes the errno as an argument, so a caller can save it before clean-up calls change it. An err
// of 0 stores ERROR_SUCCESS and so clears the last error.
DWORD SetLastErrorFromErrno(int err)
{
    last_error = WinErrorFromErrno(err);
    return last_error;
}

// Never null, so the result can go straight into a message. ERROR_OUTOFMEMORY (14), for one, has
// no text below and reads "Unknown error."
const char* ErrorText(DWORD err)
{
    const char* text = KnownErrorText(err);
    return text ? text : "Unknown error.";
}

// The pointers are to string literals that live as long as the program: callers don't free them,
// and later calls don't change them.
const char* KnownErrorText(DWORD err)
{
    switch (err) {
    case ERROR_SUCCESS: return "The operation completed successfully.";
    case ERROR_INVALID_FUNCTION: return "Incorrect function.";
    case ERROR_FILE_NOT_FOUND: return "The system cannot find the file specified.";
    case ERROR_PATH_NOT_FOUND: return "The system cannot find the path specified.";
    case ERROR_TOO_MANY_OPEN_FILES: return "The system cannot open the file.";
    case ERROR_ACCESS_DENIED: return "Access is denied.";
    case ERROR_INVALID_HANDLE: return "The handle is invalid.";
    case ERROR_NOT_ENOUGH_MEMORY: return "Not enough storage is available to process this command.";
    case ERROR_INVALID_DATA: return "The data is invalid.";
    case ERROR_NOT_SAME_DEVICE: return "The system cannot move the file to a different disk drive.";
    case ERROR_NO_MORE_FILES: return "There are no more files.";
    case ERROR_WRITE_FAULT: return "The system cannot write to the specified device.";
    case ERROR_GEN_FAILURE: return "A device attached to the system is not functioning.";
    case ERROR_SHARING_VIOLATION: return "The process cannot access the file because it is being used by another process.";
    case ERROR_LOCK_VIOLATION: return "The process cannot access the file because another process has locked a portion of the file.";
    case ERROR_HANDLE_EOF: return "Reached the end of the file.";
    case ERROR_PRINT_CANCELLED: return "Your file waiting to be printed was deleted.";
    case ERROR_NOT_SUPPORTED: return "The request is not supported.";
    case ERROR_FILE_EXISTS: return "The file exists.";
    case ERROR_INVALID_PARAMETER: return "The parameter is incorrect.";
    case ERROR_BROKEN_PIPE: return "The pipe has been ended.";
    case ERROR_DISK_FULL: return "There is not enough space on the disk.";
    case ERROR_INSUFFICIENT_BUFFER: return "The data area passed to a system call is too small.";
    case ERROR_INVALID_NAME: return "The filename, directory name, or volume label syntax is incorrect.";
    case ERROR_DIR_NOT_EMPTY: return "The directory is not empty.";
    case ERROR_ALREADY_EXISTS: return "Cannot create a file when that file already exists.";
    case ERROR_BUSY: return "The requested resource is in use.";
    case ERROR_FILENAME_EXCED_RANGE: return "The filename or extension is too long.";
    case ERROR_MORE_DATA: return "More data is available.";
    case WAIT_TIMEOUT: return "The wait operation timed out.";
    case ERROR_NO_MORE_ITEMS: return "No more data is available.";
    case ERROR_DIRECTORY: return "The directory name is invalid.";
    case ERROR_CANT_RESOLVE_FILENAME: return "The name of the file cannot be resolved by the system.";
    case ERROR_NO_UNICODE_TRANSLATION: return "No mapping for the Unicode character exists in the target multi-byte code page.";
    case ERROR_TIMEOUT: return "This operation returned because the timeout period expired.";
    case ERROR_BADDB: return "The configuration registry database is corrupt.";
    case ERROR_BADKEY: return "The configuration registry key is invalid.";
    case ERROR_CANTOPEN: return "The configuration registry key could not be opened.";
    case ERROR_CANTREAD: return "The configuration registry key could not be read.";
    case ERROR_CANTWRITE: return "The configuration registry key could not be written.";
    case ERROR_CONNECTION_REFUSED: return "The remote computer refused the network connection.";
    case ERROR_NOT_FOUND: return "Element not found.";
    case RPC_S_SERVER_UNAVAILABLE: return "The RPC server is unavailable.";
    case ERROR_INVALID_PRINTER_NAME: return "The printer name is invalid.";
    case ERROR_INVALID_DATATYPE: return "The specified datatype is invalid.";
    case ERROR_PRINTER_DELETED: return "The printer has been deleted.";
    case WSAECONNREFUSED: return "No connection could be made because the target machine actively refused it.";
    case WSAETIMEDOUT: return "A connection attempt failed because the connected party did not properly respond after a period of time, or established connection failed because connected host has failed to respond.";
    case WSAECONNRESET: return "An existing connection was forcibly closed by the remote host.";
    case WSAHOST_NOT_FOUND: return "No such host is known.";
    default: return nullptr;
    }
}

} // namespace platform
