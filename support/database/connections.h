// The connection list of a thread or window that talks to the databases of
// the settings: database definition number -> its ADO connection, made and
// (re)opened from the definition's connection string on demand.
//
// A list belongs to its owner (a main window, a worker thread). An entry,
// once made, stays until CloseAll; it may hold a connection that is not
// open (its last opening failed), and the next ADO_Reset1 of its number
// replaces it.
#pragma once

#include "platform/db/db.h"

#include <cstdint>
#include <map>
#include <memory>

class cCONNECTIONS {
public:
    cCONNECTIONS() = default;
    // Closes and frees every connection.
    ~cCONNECTIONS();
    cCONNECTIONS(const cCONNECTIONS&) = delete;
    cCONNECTIONS& operator=(const cCONNECTIONS&) = delete;

    // Replaces the connection of the number by a new one and opens it from
    // the number's database definition (TheEnviron's settings): true when
    // it is open, after "Connection reinitialized for <alias>" (and, on MS
    // SQL Server, "SET ANSI_PADDING OFF"). False, with the new unopened
    // connection left in the list, when the number has no definition or no
    // connection string (nothing logged), or when connecting fails
    // ("Connection failed for <alias> error: <message>").
    bool ADO_Reset1(std::int32_t number);

    // Closes and frees every connection; the list is empty afterwards.
    void CloseAll();

    // The connection of a number, or null.
    platform::TADOConnection* Find(std::int32_t number) const;

    // The entries, ascending by number.
    std::map<std::int32_t, std::unique_ptr<platform::TADOConnection>> Map;
};
