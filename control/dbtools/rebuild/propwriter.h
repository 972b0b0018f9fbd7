// The writer of re-parsed properties: a stored document's source code and
// the properties a new parse of its PDF found, with the values of the names
// it has already replaced.
#pragma once

#include "support/documents/docprops.h"

#include <cstdint>
#include <string>

namespace platform {
class TADOConnection;
}

// Sets SRC of the document from "Source" (its first 20 characters; an empty
// value empties SRC; "TAX" and no "Source" leave it), then writes the
// properties as filing does (UpdateMainProperties with update: the names
// the document lacks are added, the values of those it has replaced, the
// property-name index kept on MS SQL Server). Meant to run inside the
// caller's transaction: the count of statements the server refused is
// returned (each logged under "UpdateMainProperties2"), so that the caller
// commits only a whole document. A failure to read the stored names reaches
// the caller as EDatabaseError.
int UpdateMainProperties2(const std::string& engine, platform::TADOConnection& connection, std::int32_t station,
                          std::int32_t seq_no, bool update, const cPROPERTYMAP& properties);
