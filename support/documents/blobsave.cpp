/*
 * Copies a query field's content into a memory stream and, when a file is wanted, saves that
 * stream to disk, turning standard exceptions into a false result with their text.
 */
#include "support/documents/blobsave.h"

#include "platform/base/winerror.h"

#include <cstring>
#include <exception>

namespace {

// The field's content: a blob's bytes, any other field's text up to its
// first zero byte.
void WriteField(const platform::TField& field, platform::TMemoryStream& stream)
{
    if (field.IsBlob()) {
        const std::string bytes = field.AsBytes();
        stream.Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    } else {
        // For a text of "ab", a zero byte and "cd", size() is 5 but strlen gives 2, so "ab" alone
        // is written.
        const std::string text = field.AsString();
        stream.Write(text.data(), static_cast<std::int64_t>(std::strlen(text.c_str())));
    }
}

} // namespace

bool SaveBlobToFile(const platform::TField& field, const std::string& file_name, std::string& error)
{
    try {
        platform::TMemoryStream stream;
        // The field is read in full before the file is touched, so a failing field leaves an
        // existing file as it was.
        WriteField(field, stream);
        if (!stream.SaveToFile(file_name)) {
            error = "Cannot create file \"" + file_name + "\", error " + std::to_string(platform::GetLastError());
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

bool SaveBlobToStream(const platform::TField& field, platform::TMemoryStream& stream, std::string& error)
{
    try {
        // The old content goes first, even if the field then fails.
        stream.Clear();
        WriteField(field, stream);
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}
