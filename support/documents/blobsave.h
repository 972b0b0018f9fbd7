// A field of a query saved to a file or a memory stream: a blob byte for
// byte, any other field through its text up to its first zero byte. The
// database tools export documents and taxation texts with them.
#pragma once

#include "platform/db/db.h"
#include "platform/base/memstream.h"

#include <string>

// Writes the field to a new file (1253 name), replacing one there. False,
// with the error's message in error, when the field or the file fails.
bool SaveBlobToFile(const platform::TField& field, const std::string& file_name, std::string& error);

// Empties the stream and writes the field into it, as SaveBlobToFile.
bool SaveBlobToStream(const platform::TField& field, platform::TMemoryStream& stream, std::string& error);
