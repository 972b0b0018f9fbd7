// The registry hives as SQLite databases.
//
// Schema (one database per hive):
//   keys(id, parent, name, uname)            the hive's root key has id 1
//   vals(key, name, uname, type, data)
// "name" is the name as created (UTF-8, readable with the sqlite3 shell);
// "uname" is the upper-cased UTF-16 name as big-endian bytes, so that the
// unique indexes compare names without regard to case and ORDER BY uname
// (a byte comparison) is the order Windows lists them in. Deleting a key
// deletes its values and subkeys through ON DELETE CASCADE. Key ids are
// never reused (AUTOINCREMENT), so a handle whose key another process
// deleted finds nothing rather than a stranger.
//
// One connection per hive file and process, shared by all threads behind a
// mutex. Every write is a BEGIN IMMEDIATE transaction: a writer waits (up to
// the busy timeout) for the write lock instead of failing on a stale read
// snapshot, and WAL readers never wait for it.

#include "platform/registry/registry.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/fs/folders.h"
#include "platform/fs/fspath.h"
#include "platform/base/text.h"

namespace platform {

namespace {

// Limits both SQLite's own waiting for a lock and the retries in ExecRetrying.
constexpr int kBusyTimeoutMs = 10000;
// Must match the id of the row that kSchema inserts.
constexpr std::int64_t kRootKeyId = 1;

// Each statement tolerates being run again, so two processes that create the same hive may both
// run it. The root's fixed id, not the UNIQUE rule, keeps it single, since SQL does not treat two
// NULL parents as equal. The version is set inside the same transaction and so marks a complete
// schema.
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS keys("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " parent INTEGER REFERENCES keys(id) ON DELETE CASCADE,"
    " name TEXT NOT NULL,"
    " uname BLOB NOT NULL,"
    " UNIQUE(parent, uname));"
    "CREATE TABLE IF NOT EXISTS vals("
    " key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,"
    " name TEXT NOT NULL,"
    " uname BLOB NOT NULL,"
    " type INTEGER NOT NULL,"
    " data BLOB NOT NULL,"
    " PRIMARY KEY(key, uname)) WITHOUT ROWID;"
    "INSERT OR IGNORE INTO keys(id, parent, name, uname) VALUES(1, NULL, '', x'');"
    "PRAGMA user_version = 1;";

// Root keys are recognised by the handle's value. This has to be asked before a handle is looked
// into or deleted.
bool IsPredefined(HKEY key)
{
    return key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER;
}

// These types are kept as UTF-16 and converted for the 1253 functions; data of other types passes
// through byte for byte.
bool IsStringType(DWORD type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// The comparison form of a name: upper-cased UTF-16, big-endian bytes.
std::string NameKey(std::u16string_view name)
{
    std::string out;
    out.reserve(name.size() * 2);
    // The high byte goes first so that comparing bytes compares code units: U+0391 as 03 91 sorts
    // after U+00D6 as 00 D6. With the low byte first, 91 03 would come before D6 00.
    for (char16_t c : WideUpperCase(name)) {
        out += static_cast<char>(c >> 8);
        out += static_cast<char>(c & 0xFF);
    }
    return out;
}

// Stored bytes <-> the 1253 form of the "A" functions.
std::string StoredFromAnsi(DWORD type, std::string_view data)
{
    // A string doubles in size on its way into the database: "A" with its NUL is 2 bytes in 1253
    // and is stored as 41 00 00 00.
    return IsStringType(type) ? WideToUtf16Le(WideFrom1253(data)) : std::string(data);
}

std::string AnsiFromStored(DWORD type, std::string_view data)
{
    return IsStringType(type) ? WideTo1253(WideFromUtf16Le(data)) : std::string(data);
}

std::vector<std::u16string> SplitPath(std::u16string_view path)
{
    std::vector<std::u16string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(u'\\', start);
        if (end == std::u16string_view::npos)
            end = path.size();
        if (end > start)
            parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

DWORD ErrorFromSqlite(int rc, bool writing)
{
    // The connection reports extended codes, whose low byte is the primary one: 787, a foreign key
    // violation, is 0x313 and becomes 19, SQLITE_CONSTRAINT.
    switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW:
        return ERROR_SUCCESS;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return ERROR_ACCESS_DENIED;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return ERROR_BUSY;
    case SQLITE_FULL:
        return ERROR_DISK_FULL;
    case SQLITE_NOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return ERROR_BADDB;
    case SQLITE_CONSTRAINT:
        // The only constraint a valid call can hit: the key was deleted.
        return ERROR_KEY_DELETED;
    case SQLITE_CANTOPEN:
        return ERROR_CANTOPEN;
    default:
        // An unlisted failure is told apart only by what the caller was doing, hence the writing
        // parameter.
        return writing ? ERROR_CANTWRITE : ERROR_CANTREAD;
    }
}

// --- One hive database ---------------------------------------------------

class Hive {
public:
    ~Hive()
    {
        // A child of fork() must not touch the parent's connection.
        if (pid_ != getpid())
            return;
        // Statements belong to the connection and go before it. db_ may still be null when opening
        // failed early, which sqlite3_close_v2 accepts.
        for (auto& [sql, st] : stmts_)
            sqlite3_finalize(st);
        sqlite3_close_v2(db_);
    }

    // The only way to make a Hive, as the constructor is private. out is set on success only.
    static DWORD Open(const std::string& file, std::shared_ptr<Hive>& out);

    bool writable() const { return writable_; }
    pid_t pid() const { return pid_; }
    dev_t dev() const { return dev_; }
    ino_t ino() const { return ino_; }
    // Guards the connection and the statement cache. It is recursive because a thread that holds a
    // RegTransaction already owns it when it calls the registry functions.
    std::recursive_mutex& mutex() { return mu_; }
    // Set while a RegTransaction of this process holds the hive.
    bool in_transaction = false;
    sqlite3* db() const { return db_; }

    // Caller holds the hive's mutex. The cache hands out one statement per SQL text, so two Stmt
    // objects for the same text must not be alive at once.
    sqlite3_stmt* Prepare(const char* sql)
    {
        // The map is keyed by the pointer, not by the characters. Pass string literals only: a
        // text in a temporary buffer could later share its address with another text and get the
        // wrong statement.
        auto it = stmts_.find(sql);
        if (it != stmts_.end())
            return it->second;
        sqlite3_stmt* st = nullptr;
        // A text that fails to prepare is not cached, so the next call tries again; the caller
        // reads the reason from the connection.
        if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) !=
            SQLITE_OK)
            return nullptr;
        stmts_.emplace(sql, st);
        return st;
    }

private:
    Hive() = default;

    sqlite3* db_ = nullptr;
    bool writable_ = false;
    // The process that opened the connection; a forked child finds its own id different and must
    // neither use nor close it.
    pid_t pid_ = 0;
    // Device and inode of the file as opened, by which HiveOf notices that another file has taken
    // its path.
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    std::recursive_mutex mu_;
    std::unordered_map<const char*, sqlite3_stmt*> stmts_;
};

// A cached statement, reset when the scope ends.
class Stmt {
public:
    Stmt(Hive& hive, const char* sql) : st_(hive.Prepare(sql)) {}
    ~Stmt()
    {
        if (st_) {
            // A SELECT left on its first row keeps its read transaction, and with it an old view
            // of the database, open. The reset ends that even when the caller stops after one row.
            sqlite3_reset(st_);
            sqlite3_clear_bindings(st_);
        }
    }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    // To be checked before binding or stepping; when it is false the error is still in
    // sqlite3_errcode.
    bool ok() const { return st_ != nullptr; }
    void Int(int i, std::int64_t v) { sqlite3_bind_int64(st_, i, v); }
    void Text(int i, const std::string& v)
    {
        // SQLITE_TRANSIENT makes SQLite copy the bytes; callers pass temporaries that are gone
        // before Step runs.
        sqlite3_bind_text(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    }
    void Blob(int i, std::string_view v)
    {
        // An empty view may have a null pointer, which SQLite would bind as NULL and the NOT NULL
        // columns would refuse. The unnamed value has such an empty uname, and any value may have
        // empty data.
        if (v.empty())
            sqlite3_bind_zeroblob(st_, i, 0);
        else
            sqlite3_bind_blob(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    }
    int Step() { return sqlite3_step(st_); }
    std::int64_t ColInt(int i) { return sqlite3_column_int64(st_, i); }
    std::string ColBytes(int i)
    {
        // The pointer is fetched before the length, the order SQLite asks for, since fetching may
        // convert the column. An empty blob comes back as a null pointer.
        const void* p = sqlite3_column_blob(st_, i);
        int n = sqlite3_column_bytes(st_, i);
        return p && n > 0 ? std::string(static_cast<const char*>(p), n) : std::string();
    }
    std::u16string ColName(int i)
    {
        const unsigned char* p = sqlite3_column_text(st_, i);
        int n = sqlite3_column_bytes(st_, i);
        return p ? WideFromUtf8(std::string_view(reinterpret_cast<const char*>(p), n))
                 : std::u16string();
    }

private:
    sqlite3_stmt* st_;
};

// BEGIN IMMEDIATE ... COMMIT; rolled back unless committed. Inside a
// RegTransaction of this process the write is a savepoint of it instead, so
// that one call still changes all or nothing and the outer transaction
// decides what is kept.
class WriteTransaction {
public:
    // Caller holds the hive's mutex and checks begun() before writing. Whether this is a savepoint
    // is settled here once, so that the beginning and the end match.
    explicit WriteTransaction(Hive& hive) : hive_(hive), nested_(hive.in_transaction)
    {
        rc_ = sqlite3_exec(hive_.db(), nested_ ? "SAVEPOINT regwrite" : "BEGIN IMMEDIATE", nullptr,
                           nullptr, nullptr);
    }
    ~WriteTransaction()
    {
        // If the transaction did not begin there is nothing to undo, and a ROLLBACK could hit one
        // that is not ours.
        if (rc_ != SQLITE_OK || done_)
            return;
        // ROLLBACK TO undoes the changes but leaves the savepoint standing, so RELEASE has to
        // follow to remove it.
        if (nested_)
            sqlite3_exec(hive_.db(), "ROLLBACK TO regwrite; RELEASE regwrite", nullptr, nullptr,
                         nullptr);
        else
            sqlite3_exec(hive_.db(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

    DWORD begun() const { return ErrorFromSqlite(rc_, true); }
    DWORD Commit()
    {
        int rc = sqlite3_exec(hive_.db(), nested_ ? "RELEASE regwrite" : "COMMIT", nullptr, nullptr,
                              nullptr);
        // After a failed commit done_ stays false and the destructor rolls back.
        if (rc == SQLITE_OK)
            done_ = true;
        return ErrorFromSqlite(rc, true);
    }

private:
    Hive& hive_;
    bool nested_;
    int rc_;
    bool done_ = false;
};

// Prepares a statement that writes, lets bind fill in its parameters and
// runs it to its end.
template <class Bind>
DWORD Change(Hive& hive, const char* sql, Bind bind)
{
    // The statement lives in this function only, so it is reset before the caller commits or runs
    // the next one.
    Stmt st(hive, sql);
    if (!st.ok())
        return ErrorFromSqlite(sqlite3_errcode(hive.db()), true);
    bind(st);
    const int rc = st.Step();
    return rc == SQLITE_DONE ? ERROR_SUCCESS : ErrorFromSqlite(rc, true);
}

// Runs a statement that may find the database busy while another process
// creates the same hive, retrying within the busy timeout.
int ExecRetrying(sqlite3* db, const char* sql)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    for (;;) {
        int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        // The deadline is checked after the attempt, so the statement runs at least once. Any
        // result other than busy, success or failure, is returned at once.
        if ((rc & 0xFF) != SQLITE_BUSY || std::chrono::steady_clock::now() >= until)
            return rc;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Works in a fixed order: folder, file with its mode, connection, settings, schema. A return on
// the way destroys the half-built Hive, which closes what was opened.
DWORD Hive::Open(const std::string& file, std::shared_ptr<Hive>& out)
{
    std::string folder = file.substr(0, file.find_last_of('/'));
    if (int err = MakeSharedFolder(folder, 0770))
        return WinErrorFromErrno(err);

    // Create the file ourselves so that its mode (which SQLite gives the
    // -wal and -shm files too) is 0660 whatever the umask.
    bool writable = true;
    // O_EXCL tells a new file from an existing one: only the process that makes the file sets its
    // mode, and an existing file keeps the mode it has.
    int fd = open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0660);
    if (fd >= 0) {
        // The mode passed to open is cut by the umask, 0660 under 022 to 0640; fchmod is not.
        fchmod(fd, 0660);
        close(fd);
    } else if (errno == EEXIST) {
        // A hive this process may only read opens read-only: reads work,
        // writes give 5 as on a Windows registry key without write access.
        if (faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0) {
            // AT_EACCESS asks for the effective user and group, the ones that opening the file
            // will be judged by.
            if (faccessat(AT_FDCWD, file.c_str(), R_OK, AT_EACCESS) != 0)
                return WinErrorFromErrno(errno);
            writable = false;
        }
    } else {
        return WinErrorFromErrno(errno);
    }

    // The settings folder is the system group's to write, and root opens the
    // hive too (the service's install): a link planted in the hive's place,
    // or in the place of the files SQLite keeps beside it, would have that
    // open write wherever it points.
    for (const char* beside : {"", "-wal", "-shm", "-journal"}) {
        struct stat entry{};
        // lstat looks at the entry itself and not at what a link points to. A companion file that
        // does not exist yet fails the lstat and passes.
        if (lstat((file + beside).c_str(), &entry) == 0 && S_ISLNK(entry.st_mode))
            return ERROR_CANT_RESOLVE_FILENAME;
    }

    std::shared_ptr<Hive> hive(new Hive);
    hive->pid_ = getpid();
    hive->writable_ = writable;
    // With NOMUTEX SQLite does no locking of its own on this connection, so whatever uses db_ must
    // hold the hive's mutex.
    int flags = (writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW;
    int rc = sqlite3_open_v2(file.c_str(), &hive->db_, flags, nullptr);
    // SQLite usually hands back a connection even when opening fails; it is already in db_, so the
    // destructor closes it.
    if (rc != SQLITE_OK)
        return ErrorFromSqlite(rc, false);
    sqlite3_busy_timeout(hive->db_, kBusyTimeoutMs);
    sqlite3_extended_result_codes(hive->db_, 1);

    struct stat st{};
    if (stat(file.c_str(), &st) == 0) {
        hive->dev_ = st.st_dev;
        hive->ino_ = st.st_ino;
    }

    // SQLite leaves foreign keys off by default, and the setting belongs to the connection.
    // Without it, deleting a key would leave its values and subkeys behind as orphans.
    rc = sqlite3_exec(hive->db_, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return ErrorFromSqlite(rc, false);
    // The journal mode and the schema both write to the file, so a read-only connection is ready
    // here.
    if (!writable) {
        out = std::move(hive);
        return ERROR_SUCCESS;
    }

    // WAL: readers in other processes go on while one writes. NORMAL
    // synchronisation: a commit survives a crash of the program, and the
    // database stays sound through a power loss, which may lose the last
    // commits as Windows' lazily flushed registry would.
    rc = ExecRetrying(hive->db_, "PRAGMA journal_mode = WAL");
    if (rc != SQLITE_OK)
        return ErrorFromSqlite(rc, true);
    sqlite3_exec(hive->db_, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);

    int version = 0;
    {
        // The inner block resets this statement before the schema is written; left on its row, it
        // would keep a read transaction open on the connection.
        Stmt q(*hive, "PRAGMA user_version");
        if (!q.ok())
            return ErrorFromSqlite(sqlite3_errcode(hive->db_), false);
        rc = q.Step();
        if (rc != SQLITE_ROW)
            return ErrorFromSqlite(rc, false);
        version = static_cast<int>(q.ColInt(0));
    }
    // A new database has version 0. It was read without the write lock, so another process may
    // create the schema in between; this one then waits for the lock and runs statements that find
    // everything in place.
    if (version < 1) {
        WriteTransaction tx(*hive);
        if (DWORD err = tx.begun())
            return err;
        // All of the schema becomes visible to other processes at the commit, none of it before.
        rc = sqlite3_exec(hive->db_, kSchema, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            return ErrorFromSqlite(rc, true);
        if (DWORD err = tx.Commit())
            return err;
    }
    out = std::move(hive);
    return ERROR_SUCCESS;
}

// The hive of a predefined key under the current ORVIK_ROOT, opened once per
// process and file; opened again when the file was replaced (a test that
// removed its root) or after fork().
DWORD HiveOf(HKEY root, std::shared_ptr<Hive>& out)
{
    // Held while the hive is opened as well, so that two threads cannot open the same file twice.
    static std::mutex cache_mutex;
    static std::map<std::string, std::shared_ptr<Hive>> cache;

    std::string file = Cp1253ToUtf8(RegHiveFile(root));
    if (file.empty())
        return ERROR_INVALID_HANDLE;
    std::lock_guard<std::mutex> lock(cache_mutex);
    auto it = cache.find(file);
    if (it != cache.end()) {
        struct stat st{};
        const Hive& h = *it->second;
        // All must hold: the connection is this process's own, the path still exists, and it leads
        // to the file that was opened.
        if (h.pid() == getpid() && stat(file.c_str(), &st) == 0 && st.st_dev == h.dev() &&
            st.st_ino == h.ino()) {
            out = it->second;
            return ERROR_SUCCESS;
        }
        // Handles opened earlier keep the old Hive alive through their shared_ptr and go on using
        // it; only new lookups get the new file.
        cache.erase(it); // a forked child's copy is left alone by ~Hive
    }
    std::shared_ptr<Hive> hive;
    if (DWORD err = Hive::Open(file, hive))
        return err;
    // Reached after success only, so a failed open is tried afresh by the next call.
    cache.emplace(file, hive);
    out = std::move(hive);
    return ERROR_SUCCESS;
}

} // namespace

// An open key.
struct RegKey {
    // Keeps the connection open as long as the handle lives, even after the cache has let go of
    // it.
    std::shared_ptr<Hive> hive;
    std::int64_t id = 0;
    // Whether write access was asked for when the key was opened; Resolve combines it with what
    // the hive allows.
    bool writable = false;
    // Names taken by enumeration index 0, in Windows order.
    std::vector<std::u16string> subkeys;
    std::vector<std::u16string> values;
};

namespace {

// What a handle (opened or predefined) stands for.
struct KeyRef {
    std::shared_ptr<Hive> hive;
    std::int64_t id = 0;
    bool writable = false;
    RegKey* open = nullptr; // null for a root key
};

// Turns a handle into the hive and row to work on. ref counts only on success, and the caller
// still has to lock the hive's mutex. The row itself is not checked here, so its key may have been
// deleted since the handle was opened.
DWORD Resolve(HKEY key, KeyRef& ref)
{
    if (IsPredefined(key)) {
        if (DWORD err = HiveOf(key, ref.hive))
            return err;
        ref.id = kRootKeyId;
        ref.writable = ref.hive->writable();
        return ERROR_SUCCESS;
    }
    if (!key || !key->hive)
        return ERROR_INVALID_HANDLE;
    ref.hive = key->hive;
    ref.id = key->id;
    // Both must allow it: a handle opened for reading stays read-only on a writable hive.
    ref.writable = key->writable && key->hive->writable();
    ref.open = key;
    return ERROR_SUCCESS;
}

// One of these rights is enough to require a writable hive and to make the handle a writing one.
bool WantsWrite(REGSAM sam)
{
    return (sam & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK)) != 0;
}

// Caller holds the hive's mutex.
DWORD FindChild(Hive& hive, std::int64_t parent, std::u16string_view name, std::int64_t& id)
{
    Stmt q(hive, "SELECT id FROM keys WHERE parent = ?1 AND uname = ?2");
    if (!q.ok())
        return ErrorFromSqlite(sqlite3_errcode(hive.db()), false);
    q.Int(1, parent);
    q.Blob(2, NameKey(name));
    int rc = q.Step();
    if (rc == SQLITE_ROW) {
        // id is set only when the child is found, and parent is passed by value. Callers may
        // therefore use one variable for both, which after ERROR_FILE_NOT_FOUND still holds the
        // parent.
        id = q.ColInt(0);
        return ERROR_SUCCESS;
    }
    return rc == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : ErrorFromSqlite(rc, false);
}

// Tells a handle whose key was deleted from a key that simply has no entries. Caller holds the
// hive's mutex.
DWORD KeyAlive(Hive& hive, std::int64_t id)
{
    Stmt q(hive, "SELECT 1 FROM keys WHERE id = ?1");
    if (!q.ok())
        return ErrorFromSqlite(sqlite3_errcode(hive.db()), false);
    q.Int(1, id);
    int rc = q.Step();
    if (rc == SQLITE_ROW)
        return ERROR_SUCCESS;
    return rc == SQLITE_DONE ? ERROR_KEY_DELETED : ErrorFromSqlite(rc, false);
}

// Caller holds the hive's mutex.
DWORD FindPath(Hive& hive, std::int64_t base, const std::vector<std::u16string>& parts,
               std::int64_t& id)
{
    // No lookup takes place for an empty path, so the existence of the base has to be checked
    // separately.
    if (parts.empty()) {
        id = base;
        return KeyAlive(hive, base);
    }
    std::int64_t at = base;
    for (const auto& part : parts)
        if (DWORD err = FindChild(hive, at, part, at))
            return err;
    id = at;
    return ERROR_SUCCESS;
}

// The caller of the public function owns the new handle and gives it back through RegCloseKey.
HKEY NewHandle(const KeyRef& base, std::int64_t id, REGSAM sam)
{
    auto* key = new RegKey;
    key->hive = base.hive;
    key->id = id;
    key->writable = WantsWrite(sam);
    return key;
}

DWORD OpenKey(HKEY key, std::u16string_view subkey, REGSAM sam, HKEY* result)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    KeyRef base;
    if (DWORD err = Resolve(key, base))
        return err;
    // Comes before the lookup: asking for write access on a read-only hive gives access denied
    // even if the key does not exist.
    if (WantsWrite(sam) && !base.hive->writable())
        return ERROR_ACCESS_DENIED;
    // Declared after base, and so released before the shared_ptr that keeps the mutex alive.
    std::lock_guard<std::recursive_mutex> lock(base.hive->mutex());
    std::int64_t id = 0;
    if (DWORD err = FindPath(*base.hive, base.id, SplitPath(subkey), id))
        return err;
    *result = NewHandle(base, id, sam);
    return ERROR_SUCCESS;
}

// Looks the path up first and takes the write lock only if something is missing. The path is
// created as a whole or not at all.
DWORD CreateKey(HKEY key, std::u16string_view subkey, REGSAM sam, HKEY* result,
                DWORD* disposition)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    KeyRef base;
    if (DWORD err = Resolve(key, base))
        return err;
    if (WantsWrite(sam) && !base.hive->writable())
        return ERROR_ACCESS_DENIED;
    Hive& hive = *base.hive;
    std::lock_guard<std::recursive_mutex> lock(hive.mutex());
    auto parts = SplitPath(subkey);

    // Most calls find the key already there: no write lock for them.
    std::int64_t id = 0;
    // This result is only a hint once the write lock is wanted; the loop below looks everything up
    // again, since another process may have changed the path meanwhile.
    DWORD err = FindPath(hive, base.id, parts, id);
    if (err == ERROR_SUCCESS) {
        if (disposition)
            *disposition = REG_OPENED_EXISTING_KEY;
        *result = NewHandle(base, id, sam);
        return ERROR_SUCCESS;
    }
    if (err != ERROR_FILE_NOT_FOUND)
        return err;
    // Only creating needs write access on the base handle; a key that exists was already opened
    // above through a read-only one.
    if (!base.writable)
        return ERROR_ACCESS_DENIED;

    WriteTransaction tx(hive);
    if (DWORD e = tx.begun())
        return e;
    std::int64_t at = base.id;
    // Gives ERROR_KEY_DELETED for a stale base before any row is written.
    if (DWORD e = KeyAlive(hive, at))
        return e;
    bool created = false;
    for (const auto& part : parts) {
        // Goes down one part at a time. For a\b\c with only a present, at moves to a, then b is
        // inserted under a and c under b.
        DWORD e = FindChild(hive, at, part, at);
        if (e == ERROR_SUCCESS)
            continue;
        if (e != ERROR_FILE_NOT_FOUND)
            return e;
        if (DWORD err = Change(hive, "INSERT INTO keys(parent, name, uname) VALUES(?1, ?2, ?3)", [&](Stmt& ins) {
                ins.Int(1, at);
                ins.Text(2, WideToUtf8(part));
                ins.Blob(3, NameKey(part));
            }))
            return err;
        // The row id is kept per connection; the mutex keeps another thread from inserting between
        // the two calls.
        at = sqlite3_last_insert_rowid(hive.db());
        created = true;
    }
    if (DWORD e = tx.Commit())
        return e;
    // created stays false when another process made the whole path after the first lookup, and the
    // key is then reported as existing.
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = NewHandle(base, at, sam);
    return ERROR_SUCCESS;
}

// Reads the data as stored. type may be null; stored is changed only when the value is found.
DWORD QueryValue(HKEY key, std::u16string_view name, DWORD* type, std::string& stored)
{
    KeyRef ref;
    if (DWORD err = Resolve(key, ref))
        return err;
    Hive& hive = *ref.hive;
    std::lock_guard<std::recursive_mutex> lock(hive.mutex());
    Stmt q(hive, "SELECT type, data FROM vals WHERE key = ?1 AND uname = ?2");
    if (!q.ok())
        return ErrorFromSqlite(sqlite3_errcode(hive.db()), false);
    q.Int(1, ref.id);
    q.Blob(2, NameKey(name));
    int rc = q.Step();
    // A value that is missing and a key that was deleted look the same here: no row.
    if (rc == SQLITE_DONE)
        return ERROR_FILE_NOT_FOUND;
    if (rc != SQLITE_ROW)
        return ErrorFromSqlite(rc, false);
    if (type)
        *type = static_cast<DWORD>(q.ColInt(0));
    stored = q.ColBytes(1);
    return ERROR_SUCCESS;
}

// Follows the Windows size protocol. Without a buffer only the size is reported. A buffer that is
// too small, say 4 bytes for 6, gets nothing copied, *size becomes 6 and the result is
// ERROR_MORE_DATA.
DWORD CopyOut(std::string_view data, BYTE* buffer, DWORD* size)
{
    // Without size there is no telling how large a buffer is, so one is refused; asking for
    // neither is a plain test that the value exists.
    if (!size)
        return buffer ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    DWORD need = static_cast<DWORD>(data.size());
    if (buffer && *size < need) {
        *size = need;
        return ERROR_MORE_DATA;
    }
    if (buffer && need)
        std::memcpy(buffer, data.data(), need);
    *size = need;
    return ERROR_SUCCESS;
}

// A value as the 1253 functions give it: strings in 1253, the rest as stored.
DWORD QueryAnsiValue(HKEY key, std::u16string_view name, DWORD* type, std::string* data)
{
    // Kept here even if the caller does not want the type, because the conversion below depends on
    // it.
    DWORD t = REG_NONE;
    std::string stored;
    if (DWORD err = QueryValue(key, name, &t, stored))
        return err;
    if (type)
        *type = t;
    if (data)
        *data = AnsiFromStored(t, stored);
    return ERROR_SUCCESS;
}

// Runs the change of one value of a key in a write transaction of its own.
template <class Body>
DWORD ChangeValue(HKEY key, Body body)
{
    KeyRef ref;
    if (DWORD err = Resolve(key, ref))
        return err;
    if (!ref.writable)
        return ERROR_ACCESS_DENIED;
    Hive& hive = *ref.hive;
    std::lock_guard<std::recursive_mutex> lock(hive.mutex());
    WriteTransaction tx(hive);
    if (DWORD err = tx.begun())
        return err;
    // An error from body leaves without Commit, and the destructor of tx undoes whatever was
    // changed.
    if (DWORD err = body(hive, ref.id))
        return err;
    return tx.Commit();
}

DWORD SetValue(HKEY key, std::u16string_view name, DWORD type, std::string_view stored)
{
    return ChangeValue(key, [&](Hive& hive, std::int64_t id) {
        // An existing value keeps its name as first written, since only type and data are updated:
        // setting "PATH" after "Path" still lists "Path". If the key is gone, the foreign key
        // fails and the result is ERROR_KEY_DELETED.
        return Change(hive,
                      "INSERT INTO vals(key, name, uname, type, data) VALUES(?1, ?2, ?3, ?4, ?5)"
                      " ON CONFLICT(key, uname) DO UPDATE SET type = excluded.type, data = excluded.data",
                      [&](Stmt& up) {
                          up.Int(1, id);
                          up.Text(2, WideToUtf8(name));
                          up.Blob(3, NameKey(name));
                          up.Int(4, type);
                          up.Blob(5, stored);
                      });
    });
}

DWORD DeleteValue(HKEY key, std::u16string_view name)
{
    return ChangeValue(key, [&](Hive& hive, std::int64_t id) -> DWORD {
        if (DWORD err = Change(hive, "DELETE FROM vals WHERE key = ?1 AND uname = ?2", [&](Stmt& del) {
                del.Int(1, id);
                del.Blob(2, NameKey(name));
            }))
            return err;
        // A DELETE that matches nothing succeeds in SQLite; the count of changed rows tells that
        // there was no such value.
        return sqlite3_changes(hive.db()) == 0 ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS;
    });
}

// An empty subkey means the key behind the handle. Only the hive has to be writable, the access
// the handle was opened with is not looked at.
DWORD DeleteKey(HKEY key, std::u16string_view subkey, bool with_subkeys)
{
    KeyRef ref;
    if (DWORD err = Resolve(key, ref))
        return err;
    if (!ref.hive->writable())
        return ERROR_ACCESS_DENIED;
    Hive& hive = *ref.hive;
    std::lock_guard<std::recursive_mutex> lock(hive.mutex());
    WriteTransaction tx(hive);
    if (DWORD err = tx.begun())
        return err;
    std::int64_t id = 0;
    if (DWORD err = FindPath(hive, ref.id, SplitPath(subkey), id))
        return err;
    // Reached by an empty path on a root key. Deleting that row would empty the whole hive and
    // leave it without its root.
    if (id == kRootKeyId)
        return ERROR_ACCESS_DENIED;
    // The check runs under the write lock, so no other process can add a subkey between it and the
    // deletion. The inner scope also resets the query before the DELETE runs.
    if (!with_subkeys) {
        Stmt q(hive, "SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1");
        if (!q.ok())
            return ErrorFromSqlite(sqlite3_errcode(hive.db()), false);
        q.Int(1, id);
        int rc = q.Step();
        if (rc == SQLITE_ROW)
            return ERROR_ACCESS_DENIED;
        if (rc != SQLITE_DONE)
            return ErrorFromSqlite(rc, false);
    }
    // One row is enough; ON DELETE CASCADE takes the values and the whole subtree with it.
    if (DWORD err = Change(hive, "DELETE FROM keys WHERE id = ?1", [&](Stmt& del) { del.Int(1, id); }))
        return err;
    return tx.Commit();
}

// The names of a key's subkeys or values in Windows order.
DWORD ListNames(const KeyRef& ref, bool values, std::vector<std::u16string>& names)
{
    Hive& hive = *ref.hive;
    std::lock_guard<std::recursive_mutex> lock(hive.mutex());
    // Without this a deleted key would look like an empty one.
    if (DWORD err = KeyAlive(hive, ref.id))
        return err;
    Stmt q(hive, values ? "SELECT name FROM vals WHERE key = ?1 ORDER BY uname"
                        : "SELECT name FROM keys WHERE parent = ?1 ORDER BY uname");
    if (!q.ok())
        return ErrorFromSqlite(sqlite3_errcode(hive.db()), false);
    q.Int(1, ref.id);
    names.clear();
    int rc;
    while ((rc = q.Step()) == SQLITE_ROW)
        names.push_back(q.ColName(0));
    return rc == SQLITE_DONE ? ERROR_SUCCESS : ErrorFromSqlite(rc, false);
}

// The name at an enumeration index: index 0 takes a fresh list.
DWORD EnumName(HKEY key, DWORD index, bool values, std::u16string& name)
{
    KeyRef ref;
    if (DWORD err = Resolve(key, ref))
        return err;
    // A root key has no RegKey to keep a list in, so each call reads the names again; changes made
    // during such an enumeration shift the indexes.
    std::vector<std::u16string> fresh;
    std::vector<std::u16string>* names = &fresh;
    if (ref.open) {
        names = values ? &ref.open->values : &ref.open->subkeys;
        // Later indexes use the list taken at 0, so with a, b and c, index 1 is still b after a
        // was deleted. An empty list is read again at any index.
        if (index == 0 || names->empty()) {
            if (DWORD err = ListNames(ref, values, *names))
                return err;
        }
    } else if (DWORD err = ListNames(ref, values, fresh)) {
        return err;
    }
    if (index >= names->size())
        return ERROR_NO_MORE_ITEMS;
    name = (*names)[index];
    return ERROR_SUCCESS;
}

} // namespace

// --- Root keys -----------------------------------------------------------

HKEY RegRootKeyFromName(std::string_view name)
{
    // Makes the comparison blind to case and accepts the long and the short spelling.
    std::string up = AnsiUpperCase(name);
    if (up == "HKEY_LOCAL_MACHINE" || up == "HKLM")
        return HKEY_LOCAL_MACHINE;
    if (up == "HKEY_CURRENT_USER" || up == "HKCU")
        return HKEY_CURRENT_USER;
    return nullptr;
}

const char* RegRootKeyName(HKEY root)
{
    if (root == HKEY_LOCAL_MACHINE)
        return "HKEY_LOCAL_MACHINE";
    if (root == HKEY_CURRENT_USER)
        return "HKEY_CURRENT_USER";
    return nullptr;
}

// HKLM\Software\Orvik gives the root and "Software\Orvik", and "HKLM" alone gives an empty path.
// Either output may be null, and neither is touched when the root is unknown.
bool RegSplitKeyName(std::string_view full, HKEY* root, std::string* path)
{
    std::size_t slash = full.find('\\');
    HKEY r = RegRootKeyFromName(full.substr(0, slash));
    if (!r)
        return false;
    if (root)
        *root = r;
    if (path)
        *path = slash == std::string_view::npos ? std::string() : std::string(full.substr(slash + 1));
    return true;
}

std::string RegHiveFile(HKEY root)
{
    // Read at every call, so that a test may move ORVIK_ROOT.
    std::string folder = RegistryFolder() + "/";
    if (root == HKEY_LOCAL_MACHINE)
        return folder + "hklm.db";
    // One file per effective user, so each user has a HKEY_CURRENT_USER of their own.
    if (root == HKEY_CURRENT_USER)
        return folder + "hkcu-" + std::to_string(geteuid()) + ".db";
    return std::string();
}

// Answers from the file system alone, without creating or opening the hive.
bool RegMayWrite(HKEY root)
{
    const std::string file = Cp1253ToUtf8(RegHiveFile(root));
    if (file.empty())
        return false;
    if (faccessat(AT_FDCWD, file.c_str(), F_OK, AT_EACCESS) == 0)
        return faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0;
    // No hive yet: whoever may make it in its folder (or in the nearest
    // folder above that exists) may write it.
    std::string folder = file.substr(0, file.rfind('/'));
    // Climbs one level at a time: if only /a exists, /a/b/c becomes /a/b and then /a. An empty
    // result stands for the root folder.
    while (!folder.empty() && faccessat(AT_FDCWD, folder.c_str(), F_OK, AT_EACCESS) != 0)
        folder.resize(folder.rfind('/') == std::string::npos ? 0 : folder.rfind('/'));
    // Making an entry in a folder needs both the write and the search permission.
    return faccessat(AT_FDCWD, folder.empty() ? "/" : folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// --- Windows-like functions ------------------------------------------------

DWORD RegOpenKeyEx(HKEY key, std::string_view subkey, REGSAM sam, HKEY* result)
{
    // The overloads come in pairs: string_view names are 1253 and converted here, u16string_view
    // names go through unchanged. Both end in the same helper.
    return OpenKey(key, WideFrom1253(subkey), sam, result);
}

DWORD RegOpenKeyEx(HKEY key, std::u16string_view subkey, REGSAM sam, HKEY* result)
{
    return OpenKey(key, subkey, sam, result);
}

DWORD RegCreateKeyEx(HKEY key, std::string_view subkey, REGSAM sam, HKEY* result,
                     DWORD* disposition)
{
    return CreateKey(key, WideFrom1253(subkey), sam, result, disposition);
}

DWORD RegCreateKeyEx(HKEY key, std::u16string_view subkey, REGSAM sam, HKEY* result,
                     DWORD* disposition)
{
    return CreateKey(key, subkey, sam, result, disposition);
}

DWORD RegCloseKey(HKEY key)
{
    // Closing a root key is allowed and does nothing, as there is no object to free.
    if (IsPredefined(key))
        return ERROR_SUCCESS;
    if (!key)
        return ERROR_INVALID_HANDLE;
    // Also drops the handle's share of the hive and the name lists; the handle must not be used
    // afterwards.
    delete key;
    return ERROR_SUCCESS;
}

DWORD RegQueryValueEx(HKEY key, std::string_view name, DWORD* type, BYTE* data, DWORD* size)
{
    std::string value;
    if (DWORD err = QueryAnsiValue(key, WideFrom1253(name), type, &value))
        return err;
    // Sizes are counted in 1253 bytes, after the conversion. *type is already set when the buffer
    // turns out too small.
    return CopyOut(value, data, size);
}

DWORD RegQueryValueEx(HKEY key, std::u16string_view name, DWORD* type, BYTE* data, DWORD* size)
{
    std::string stored;
    if (DWORD err = QueryValue(key, name, type, stored))
        return err;
    // Here strings stay UTF-16 as stored, so the size is twice the number of code units.
    return CopyOut(stored, data, size);
}

DWORD RegQueryValueData(HKEY key, std::string_view name, DWORD* type, std::string* data)
{
    return QueryAnsiValue(key, WideFrom1253(name), type, data);
}

DWORD RegQueryValueData(HKEY key, std::u16string_view name, DWORD* type, std::string* data)
{
    std::string stored;
    if (DWORD err = QueryValue(key, name, type, stored))
        return err;
    if (data)
        *data = std::move(stored);
    return ERROR_SUCCESS;
}

DWORD RegSetValueEx(HKEY key, std::string_view name, DWORD type, const BYTE* data, DWORD size)
{
    // Null data is accepted with size 0 only, and stores an empty value.
    if (!data && size)
        return ERROR_INVALID_PARAMETER;
    std::string_view bytes(reinterpret_cast<const char*>(data), data ? size : 0);
    // The type decides the conversion, so it must be the real type of the bytes: text passed as
    // REG_BINARY is stored unconverted.
    return SetValue(key, WideFrom1253(name), type, StoredFromAnsi(type, bytes));
}

DWORD RegSetValueEx(HKEY key, std::u16string_view name, DWORD type, const BYTE* data,
                    DWORD size)
{
    if (!data && size)
        return ERROR_INVALID_PARAMETER;
    // Nothing is converted on this path: data of a string type must already be UTF-16
    // little-endian.
    return SetValue(key, name, type,
                    std::string_view(reinterpret_cast<const char*>(data), data ? size : 0));
}

DWORD RegDeleteValue(HKEY key, std::string_view name)
{
    return DeleteValue(key, WideFrom1253(name));
}

DWORD RegDeleteValue(HKEY key, std::u16string_view name)
{
    return DeleteValue(key, name);
}

DWORD RegDeleteKey(HKEY key, std::string_view subkey)
{
    // false refuses a key that still has subkeys; the RegDeleteTree pair passes true and removes
    // them as well.
    return DeleteKey(key, WideFrom1253(subkey), false);
}

DWORD RegDeleteKey(HKEY key, std::u16string_view subkey)
{
    return DeleteKey(key, subkey, false);
}

DWORD RegDeleteTree(HKEY key, std::string_view subkey)
{
    return DeleteKey(key, WideFrom1253(subkey), true);
}

DWORD RegDeleteTree(HKEY key, std::u16string_view subkey)
{
    return DeleteKey(key, subkey, true);
}

DWORD RegEnumKeyEx(HKEY key, DWORD index, std::string& name)
{
    std::u16string w;
    DWORD err = EnumName(key, index, false, w);
    // name keeps its old content when the enumeration ends or fails.
    if (err == ERROR_SUCCESS)
        name = WideTo1253(w);
    return err;
}

DWORD RegEnumKeyEx(HKEY key, DWORD index, std::u16string& name)
{
    return EnumName(key, index, false, name);
}

DWORD RegEnumValue(HKEY key, DWORD index, std::u16string& name, DWORD* type, std::string* data)
{
    if (DWORD err = EnumName(key, index, true, name))
        return err;
    if (!type && !data)
        return ERROR_SUCCESS;
    // The name may come from a list taken earlier; if the value has been deleted since, this gives
    // ERROR_FILE_NOT_FOUND, not the end of the enumeration.
    return RegQueryValueData(key, std::u16string_view(name), type, data);
}

DWORD RegEnumValue(HKEY key, DWORD index, std::string& name, DWORD* type, std::string* data)
{
    std::u16string w;
    if (DWORD err = EnumName(key, index, true, w))
        return err;
    name = WideTo1253(w);
    if (!type && !data)
        return ERROR_SUCCESS;
    // Looks the value up by its wide name. The 1253 name may have lost characters that code page
    // lacks, and would then not match.
    return QueryAnsiValue(key, w, type, data);
}

DWORD RegQueryInfoKey(HKEY key, DWORD* subkeys, DWORD* values)
{
    KeyRef ref;
    if (DWORD err = Resolve(key, ref))
        return err;
    Hive& hive = *ref.hive;
    std::lock_guard<std::recursive_mutex> lock(hive.mutex());
    if (DWORD err = KeyAlive(hive, ref.id))
        return err;
    // Both counts come from one statement and so from one state of the database.
    Stmt q(hive, "SELECT (SELECT count(*) FROM keys WHERE parent = ?1),"
                 " (SELECT count(*) FROM vals WHERE key = ?1)");
    if (!q.ok())
        return ErrorFromSqlite(sqlite3_errcode(hive.db()), false);
    q.Int(1, ref.id);
    int rc = q.Step();
    if (rc != SQLITE_ROW)
        return ErrorFromSqlite(rc, false);
    if (subkeys)
        *subkeys = static_cast<DWORD>(q.ColInt(0));
    if (values)
        *values = static_cast<DWORD>(q.ColInt(1));
    return ERROR_SUCCESS;
}

// --- TRegistry -----------------------------------------------------------

namespace {

std::string Quoted(const char* format_head, std::string_view name)
{
    // "<head>'<name>'", the class library's wording.
    return std::string(format_head) + "'" + std::string(name) + "'";
}

// For a value that is there but has the wrong type or a size that does not fit; GetDataError is
// mainly for one that cannot be read at all.
[[noreturn]] void ReadError(std::string_view name)
{
    throw ERegistryException(Quoted("Invalid data type for ", name));
}

[[noreturn]] void GetDataError(std::string_view name)
{
    throw ERegistryException(Quoted("Failed to get data for ", name));
}

TRegDataType DataTypeToRegData(DWORD type)
{
    switch (type) {
    case REG_SZ:
        return rdString;
    case REG_EXPAND_SZ:
        return rdExpandString;
    case REG_DWORD:
        return rdInteger;
    case REG_BINARY:
        return rdBinary;
    // REG_MULTI_SZ and the other unlisted types end here; ReadBinaryData accepts them for that
    // reason.
    default:
        return rdUnknown;
    }
}

// A leading backslash means "from the root key". One is removed from the caller's own view:
// \Software becomes Software and the result is false.
bool IsRelative(std::string_view& key)
{
    if (!key.empty() && key.front() == '\\') {
        key.remove_prefix(1);
        return false;
    }
    return true;
}

} // namespace

TRegistry::TRegistry() = default;

TRegistry::TRegistry(REGSAM access) : access_(access) {}

TRegistry::~TRegistry()
{
    CloseKey();
}

void TRegistry::SetRootKey(HKEY root)
{
    if (root == root_)
        return;
    root_ = root;
    // The open key belongs to the former root. Setting the same root again returns above and keeps
    // it open.
    CloseKey();
}

HKEY TRegistry::BaseKey(bool relative) const
{
    // With no key open, a relative path starts at the root key as well.
    return relative && current_ ? current_ : root_;
}

void TRegistry::SetCurrentKey(HKEY key, std::string path)
{
    // Closes the former key first; this object owns at most one handle, and from here on that is
    // key.
    CloseKey();
    current_ = key;
    current_path_ = std::move(path);
}

void TRegistry::CloseKey()
{
    if (current_) {
        RegCloseKey(current_);
        current_ = nullptr;
        current_path_.clear();
    }
}

// Opens the new key before giving up the old one, so a failure leaves the current key and its path
// as they were.
bool TRegistry::OpenWith(std::string_view key, bool can_create, REGSAM access)
{
    bool relative = IsRelative(key);
    HKEY opened = nullptr;
    DWORD err = can_create ? RegCreateKeyEx(BaseKey(relative), key, access, &opened)
                           : RegOpenKeyEx(BaseKey(relative), key, access, &opened);
    if (err != ERROR_SUCCESS)
        return false;
    std::string path(key);
    // With Software open, "Orvik" gives Software\Orvik and "\Orvik" gives Orvik; an empty name
    // reopens the current key under the same path.
    if (relative && current_ && !key.empty())
        path = current_path_ + "\\" + path;
    else if (relative && current_)
        path = current_path_;
    // Has to come last, since it closes current_ and clears current_path_, both of which are used
    // above.
    SetCurrentKey(opened, std::move(path));
    return true;
}

bool TRegistry::OpenKey(std::string_view key, bool can_create)
{
    return OpenWith(key, can_create, access_);
}

bool TRegistry::OpenKeyReadOnly(std::string_view key)
{
    // Asks for reading only, whatever access the object was created with.
    return OpenWith(key, false, KEY_READ);
}

bool TRegistry::KeyExists(std::string_view key)
{
    bool relative = IsRelative(key);
    HKEY opened = nullptr;
    // Uses a handle of its own, so the current key stays open and unchanged.
    if (RegOpenKeyEx(BaseKey(relative), key, KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS,
                     &opened) != ERROR_SUCCESS)
        return false;
    RegCloseKey(opened);
    return true;
}

bool TRegistry::CreateKey(std::string_view key)
{
    // IsRelative strips the view it is given; the copy leaves key as the caller wrote it for the
    // message.
    std::string_view path = key;
    bool relative = IsRelative(path);
    HKEY opened = nullptr;
    if (RegCreateKeyEx(BaseKey(relative), path, KEY_ALL_ACCESS, &opened) != ERROR_SUCCESS)
        throw ERegistryException("Failed to create key " + std::string(key));
    // The new key is only created and does not become the current one.
    RegCloseKey(opened);
    return true;
}

bool TRegistry::DeleteKey(std::string_view key)
{
    bool relative = IsRelative(key);
    if (key.empty())
        return false; // the class library deletes a named subkey only
    return RegDeleteTree(BaseKey(relative), key) == ERROR_SUCCESS;
}

bool TRegistry::HasSubKeys()
{
    DWORD subkeys = 0;
    return current_ && RegQueryInfoKey(current_, &subkeys, nullptr) == ERROR_SUCCESS &&
           subkeys > 0;
}

std::vector<std::string> TRegistry::GetKeyNames()
{
    std::vector<std::string> names;
    if (!current_)
        return names;
    std::string name;
    // Index 0 makes the handle take a fresh list, so each call shows the subkeys as they are now.
    for (DWORD i = 0; RegEnumKeyEx(current_, i, name) == ERROR_SUCCESS; ++i)
        names.push_back(name);
    return names;
}

std::vector<std::string> TRegistry::GetValueNames()
{
    std::vector<std::string> names;
    if (!current_)
        return names;
    std::string name;
    for (DWORD i = 0; RegEnumValue(current_, i, name) == ERROR_SUCCESS; ++i)
        names.push_back(name);
    return names;
}

bool TRegistry::ReadRaw(std::string_view name, DWORD& type, std::string& data)
{
    // Having no open key counts as the value not being there; the callers decide whether that is
    // an error.
    return current_ && RegQueryValueData(current_, name, &type, &data) == ERROR_SUCCESS;
}

bool TRegistry::ValueExists(std::string_view name)
{
    TRegDataInfo info;
    return GetDataInfo(name, info);
}

bool TRegistry::DeleteValue(std::string_view name)
{
    return current_ && RegDeleteValue(current_, name) == ERROR_SUCCESS;
}

bool TRegistry::GetDataInfo(std::string_view name, TRegDataInfo& info)
{
    // Cleared first, so that a failed call does not leave the details of an earlier value.
    info = TRegDataInfo{};
    DWORD type = REG_NONE;
    std::string data;
    if (!ReadRaw(name, type, data))
        return false;
    info.RegData = DataTypeToRegData(type);
    // The size is that of the 1253 form, ending NUL included: a string "abc" counts 4, not the 8
    // bytes stored.
    info.DataSize = static_cast<int>(data.size());
    return true;
}

TRegDataType TRegistry::GetDataType(std::string_view name)
{
    TRegDataInfo info;
    return GetDataInfo(name, info) ? info.RegData : rdUnknown;
}

int TRegistry::GetDataSize(std::string_view name)
{
    TRegDataInfo info;
    // -1 marks a missing value, as 0 is the size of one that is empty.
    return GetDataInfo(name, info) ? info.DataSize : -1;
}

std::string TRegistry::ReadString(std::string_view name)
{
    DWORD type = REG_NONE;
    std::string data;
    // A missing value and one without data both read as an empty string; the type is checked only
    // when there is data.
    if (!ReadRaw(name, type, data) || data.empty())
        return std::string();
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        ReadError(name);
    // Cuts at the first NUL, so "abc" with its NUL gives 3 characters. Data stored without a NUL
    // stays whole, since c_str() supplies one.
    data.resize(std::strlen(data.c_str()));
    return data;
}

std::u16string TRegistry::ReadWideString(std::string_view name)
{
    DWORD type = REG_NONE;
    std::string stored;
    // The wide overload returns the stored UTF-16, so characters that 1253 lacks survive.
    if (!current_ || RegQueryValueData(current_, std::u16string_view(WideFrom1253(name)), &type,
                                       &stored) != ERROR_SUCCESS ||
        stored.empty())
        return std::u16string();
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        ReadError(name);
    std::u16string text = WideFromUtf16Le(stored);
    // The same cut at the first NUL, here found by building a view from the plain pointer.
    text.resize(std::u16string_view(text.c_str()).size());
    return text;
}

int TRegistry::ReadInteger(std::string_view name)
{
    DWORD type = REG_NONE;
    std::string data;
    if (!ReadRaw(name, type, data))
        GetDataError(name);
    if (type != REG_DWORD)
        ReadError(name);
    if (data.size() != 4)
        GetDataError(name);
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(data[i]);
    // The cast brings negative numbers back: FF FF FF FF reads as -1, the counterpart of the cast
    // in WriteInteger.
    return static_cast<int>(v);
}

bool TRegistry::ReadBool(std::string_view name)
{
    return ReadInteger(name) != 0;
}

// Gives the number of bytes copied, 0 for a missing value. Data larger than the buffer raises an
// error and nothing is copied.
int TRegistry::ReadBinaryData(std::string_view name, void* buffer, int size)
{
    DWORD type = REG_NONE;
    std::string data;
    if (!ReadRaw(name, type, data))
        return 0;
    TRegDataType rd = DataTypeToRegData(type);
    if ((rd != rdBinary && rd != rdUnknown) || static_cast<int>(data.size()) > size)
        ReadError(name);
    if (!data.empty())
        std::memcpy(buffer, data.data(), data.size());
    return static_cast<int>(data.size());
}

double TRegistry::ReadDateTime(std::string_view name)
{
    DWORD type = REG_NONE;
    std::string data;
    if (!ReadRaw(name, type, data))
        GetDataError(name);
    if (type != REG_BINARY)
        ReadError(name);
    // The two size checks differ in their message: more than 8 bytes counts as failed data, fewer
    // as a wrong type.
    if (data.size() > sizeof(double))
        GetDataError(name);
    if (data.size() != sizeof(double))
        ReadError(name);
    double v = 0;
    std::memcpy(&v, data.data(), sizeof v);
    return v;
}

void TRegistry::PutData(std::string_view name, DWORD type, std::string_view data)
{
    // The one place where 1253 values are written; a missing current key raises the same exception
    // as a failed write.
    if (!current_ || RegSetValueEx(current_, name, type,
                                   reinterpret_cast<const BYTE*>(data.data()),
                                   static_cast<DWORD>(data.size())) != ERROR_SUCCESS)
        throw ERegistryException(Quoted("Failed to set data for ", name));
}

void TRegistry::WriteString(std::string_view name, std::string_view value)
{
    // The NUL is stored as part of the data, as Windows programs expect of a string value.
    PutData(name, REG_SZ, std::string(value) + '\0');
}

void TRegistry::WriteWideString(std::string_view name, std::u16string_view value)
{
    std::u16string text(value);
    text += u'\0';
    std::string stored = WideToUtf16Le(text);
    // Does not go through PutData, whose conversion from 1253 would garble text that is already
    // UTF-16. The name is still 1253.
    if (!current_ || RegSetValueEx(current_, std::u16string_view(WideFrom1253(name)), REG_SZ,
                                   reinterpret_cast<const BYTE*>(stored.data()),
                                   static_cast<DWORD>(stored.size())) != ERROR_SUCCESS)
        throw ERegistryException(Quoted("Failed to set data for ", name));
}

void TRegistry::WriteExpandString(std::string_view name, std::string_view value)
{
    PutData(name, REG_EXPAND_SZ, std::string(value) + '\0');
}

void TRegistry::WriteInteger(std::string_view name, int value)
{
    // Unsigned, so that the shifts are well defined for negative numbers: -2 is stored as FE FF FF
    // FF.
    auto v = static_cast<std::uint32_t>(value);
    char data[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                    static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
    PutData(name, REG_DWORD, std::string_view(data, 4));
}

void TRegistry::WriteBool(std::string_view name, bool value)
{
    WriteInteger(name, value ? 1 : 0);
}

void TRegistry::WriteBinaryData(std::string_view name, const void* buffer, int size)
{
    // A size of zero or less stores an empty value, and buffer is then not read.
    PutData(name, REG_BINARY,
            std::string_view(static_cast<const char*>(buffer), size > 0 ? size : 0));
}

void TRegistry::WriteDateTime(std::string_view name, double value)
{
    char data[sizeof value];
    // The bytes of the double are stored as they lie in memory, and ReadDateTime copies them back
    // the same way.
    std::memcpy(data, &value, sizeof value);
    PutData(name, REG_BINARY, std::string_view(data, sizeof data));
}

// --- Transactions ----------------------------------------------------------

struct RegTransaction::State {
    std::shared_ptr<Hive> hive;
    // Declared after hive and therefore destroyed first, so the mutex is unlocked while its owner
    // still exists.
    std::unique_lock<std::recursive_mutex> lock;
    // True from a successful BEGIN until the commit or rollback.
    bool open = false;
};

// Does not throw for a registry failure: the reason stays in begun_, and Commit returns it.
RegTransaction::RegTransaction(HKEY root) : state_(new State)
{
    if (!IsPredefined(root)) {
        begun_ = ERROR_INVALID_HANDLE;
        return;
    }
    if ((begun_ = HiveOf(root, state_->hive)))
        return;
    if (!state_->hive->writable()) {
        begun_ = ERROR_ACCESS_DENIED;
        return;
    }
    // Held until this object is destroyed, even after Commit. Other threads wait for the hive that
    // long, while calls by this thread pass because the mutex is recursive. The object must
    // therefore be destroyed by the thread that made it.
    state_->lock = std::unique_lock<std::recursive_mutex>(state_->hive->mutex());
    // Only the same thread can get this far while a transaction is open; another one would still
    // be waiting for the mutex.
    if (state_->hive->in_transaction) {
        begun_ = ERROR_BUSY; // one transaction per hive at a time
        return;
    }
    int rc = sqlite3_exec(state_->hive->db(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if ((begun_ = ErrorFromSqlite(rc, true)))
        return;
    state_->open = true;
    // From now on WriteTransaction uses savepoints, because SQLite refuses a BEGIN inside an open
    // transaction.
    state_->hive->in_transaction = true;
}

RegTransaction::~RegTransaction()
{
    if (state_->open) {
        // Without a Commit everything written since the constructor is undone, including calls
        // that had reported success.
        sqlite3_exec(state_->hive->db(), "ROLLBACK", nullptr, nullptr, nullptr);
        state_->hive->in_transaction = false;
    }
    // Comes last: freeing the state releases the mutex, and in_transaction must be cleared before
    // another thread can see it.
    delete state_;
}

DWORD RegTransaction::Commit()
{
    // Returns the reason the transaction did not begin, or ERROR_INVALID_FUNCTION for a second
    // Commit.
    if (!state_->open)
        return begun_ ? begun_ : ERROR_INVALID_FUNCTION;
    int rc = sqlite3_exec(state_->hive->db(), "COMMIT", nullptr, nullptr, nullptr);
    DWORD err = ErrorFromSqlite(rc, true);
    // A failed COMMIT can leave the transaction open in SQLite; without the rollback the next
    // BEGIN on this connection would fail.
    if (err)
        sqlite3_exec(state_->hive->db(), "ROLLBACK", nullptr, nullptr, nullptr);
    state_->open = false;
    state_->hive->in_transaction = false;
    return err;
}

} // namespace platform
