// The error of the database layer: the driver's own messages, with the
// SQLSTATE and the server's error number of the first of them.
#pragma once

#include <stdexcept>
#include <string>

namespace platform {

class EDatabaseError : public std::runtime_error {
public:
    explicit EDatabaseError(const std::string& message, std::string sqlstate = {}, long native = 0)
        : std::runtime_error(message), sqlstate_(std::move(sqlstate)), native_(native)
    {
    }

    // Five characters ("23000"), empty for errors of the layer itself.
    const std::string& SqlState() const { return sqlstate_; }
    // The server's own error number (1062 on MySQL for a duplicate entry).
    long NativeError() const { return native_; }

    // A row refused because its key is taken already (a unique key or the
    // primary key), on MySQL/MariaDB or MS SQL Server.
    bool IsDuplicateKey() const
    {
        if (sqlstate_ == "23505")
            return true;
        if (sqlstate_.rfind("23", 0) != 0)
            return false;
        // MySQL ER_DUP_ENTRY, ER_DUP_KEY, ER_DUP_ENTRY_WITH_KEY_NAME; MS SQL
        // primary key and unique index violations.
        return native_ == 1062 || native_ == 1022 || native_ == 1586 || native_ == 2627 || native_ == 2601;
    }

private:
    std::string sqlstate_;
    long native_;
};

} // namespace platform
