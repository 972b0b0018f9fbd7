// The fields of the connection dialog that stands in for the data-link
// dialog: the engine, server, port, database, user and password of a
// connection, taken from a stored connection string and made into one.
#pragma once

#include <string>

struct cCONNFIELDS {
    bool MsSql = false; // MS SQL Server; else MySQL / MariaDB
    std::string Server;
    std::string Port;
    std::string Database;
    std::string User;
    std::string Password;
};

// The fields a stored connection string gives (ADO or ODBC form).
cCONNFIELDS ConnectionFields(const std::string& stored);
// The connection string of the fields: MySQL / MariaDB as an ODBC string
// of the MariaDB driver, MS SQL Server in the OLE DB provider's form the
// settings keep. Values with ";", braces or outer blanks are braced. An
// empty password keeps the one of current (the field shows none).
std::string BuildConnectionString(const cCONNFIELDS& fields, const std::string& current);
