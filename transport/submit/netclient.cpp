/*
 * Hands a document to a net client through a spool folder named in the registry.
 * SubmitFileToNetClient claims a free job number by creating the spool file, copies the document
 * in, then puts a text description beside it under the same base name. Last, it looks for the
 * client's window and posts it the spool file's name as a global atom. The order matters: both
 * files are complete and closed before the message goes out. Once they are in place the result is
 * true even if the client could not be told; notified and error_message show the difference.
 */
#include "transport/submit/netclient.h"

#include "transport/wire/stream.h"

#include "platform/fs/fileops.h"
#include "platform/ipc/atom.h"
#include "platform/ipc/window.h"
#include "platform/registry/registry.h"

#include <cstdio>

namespace encdec {

namespace {

constexpr int MAX_JOB_NUMBER = 999;

// A value written into a line of its own: no control character may end
// the line early or start another.
std::string LineValue(const std::string& text)
{
    std::string out;
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // The unsigned byte matters: where char is signed, bytes from 0x80 up would compare as
        // negative and be dropped. "a\r\nb" becomes "ab".
        if (b >= 0x20 && b != 0x7F)
            out += c;
    }
    return out;
}

} // namespace

CORVANE_JOBDATA::CORVANE_JOBDATA()
{
    Submitted = platform::GetSystemTime();
}

std::string CorvaneDescription(const CORVANE_JOBDATA& job)
{
    const auto& t = job.Submitted;
    char submitted[96];
    // Numbers are not padded, so a time may read 2024/3/5 9:5:7.40. The text brings its own line
    // end and is therefore appended below without the line helper.
    std::snprintf(submitted, sizeof submitted, "Submited=%d/%d/%d %d:%d:%d.%d\r\n", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond, t.wMilliseconds);
    auto line = [](const char* name, const std::string& value) { return std::string(name) + "=" + value + "\r\n"; };
    auto number = [&](const char* name, std::int32_t value) { return line(name, std::to_string(value)); };
    std::string text;
    text += line("DocName", LineValue(job.DocName));
    text += number("Papersize", job.Papersize);
    text += line("Orientation", LineValue(job.Orientation));
    text += number("Pages", job.Pages);
    // A count of 0 is written as 1.
    text += number("Copies", job.Copies == 0 ? 1 : static_cast<std::int32_t>(job.Copies));
    text += line("UserName", LineValue(job.UserName));
    text += submitted;
    text += number("PaperWidth", job.PaperWidth);
    text += number("PaperLength", job.PaperLength);
    text += number("PrintQuality", job.PrintQuality);
    text += number("Color", job.Color);
    text += number("Scale", job.Scale);
    text += number("MediaType", job.MediaType);
    return text;
}

bool SubmitFileToNetClient(const std::string& file_name, const CORVANE_JOBDATA* job, std::string& error_message,
                           bool* notified)
{
    // Cleared first, so that every early return leaves it false.
    if (notified)
        *notified = false;
    std::string folder;
    try {
        platform::TRegistry reg(platform::KEY_READ);
        reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
        if (!reg.OpenKeyReadOnly(CORVANE_KEY)) {
            error_message = "TRegistry->OpenKeyReadOnly() failed";
            return false;
        }
        folder = reg.ReadString("FirstTempDir");
    } catch (const std::exception&) {
        error_message = "TRegistry->ReadString() failed";
        return false;
    }
    // A missing folder would turn the paths below into root paths, so an empty value ends the call
    // with the same message as a failed read.
    if (folder.empty()) {
        error_message = "TRegistry->ReadString() failed";
        return false;
    }
    // Trailing separators go because one is added below: "/spool//" becomes "/spool". The size
    // check keeps a lone "/" from becoming empty.
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();

    TFileStream source;
    // Opened before a number is claimed, so an unreadable document leaves no spool file behind.
    if (source.OpenRead(file_name) != 0) {
        error_message = "Failed to read-open file";
        return false;
    }
    // The number is taken by creating its spool file exclusively.
    TFileStream spool;
    std::string base;
    platform::DWORD error = platform::ERROR_FILE_EXISTS;
    for (int n = 1; n <= MAX_JOB_NUMBER; ++n) {
        base = folder + "/corvane_" + std::to_string(n);
        // CREATE_NEW fails if the file exists, so two submitters cannot get the same number, as
        // they could with a check followed by a create.
        error = spool.Open(base + ".corvane", platform::GENERIC_READ | platform::GENERIC_WRITE, 0, platform::CREATE_NEW);
        // Success ends the search, and so does any other error.
        if (error != platform::ERROR_FILE_EXISTS)
            break;
    }
    if (error == platform::ERROR_FILE_EXISTS)
        return false;
    if (error != 0) {
        error_message = "Failed to write-open CORVANE file!";
        return false;
    }
    source.SetPosition(0);
    const std::int64_t size = source.Size();
    if (size <= 0 || !spool.CopyFrom(source, size)) {
        error_message = "Failed to update CORVANE file";
        return false;
    }
    // The spool file was opened without sharing, so it is closed before the client hears of it.
    spool.Close();

    const std::string description = CorvaneDescription(job ? *job : CORVANE_JOBDATA());
    // Written under a temporary name and then renamed, so the .txt name does not appear with half
    // a description in it.
    const std::string temp = base + ".txt.new";
    {
        // The inner block ends the stream's life before the file is moved.
        TFileStream txt;
        if (txt.Open(temp, platform::GENERIC_WRITE, 0, platform::CREATE_ALWAYS) != 0 ||
            !txt.WriteAll(description.data(), static_cast<std::int64_t>(description.size()))) {
            platform::DeleteFile(temp);
            error_message = "Failed to write-open TXT file";
            return false;
        }
    }
    if (platform::MoveFileEx(temp, base + ".txt", platform::MOVEFILE_REPLACE_EXISTING) != 0) {
        platform::DeleteFile(temp);
        error_message = "Failed to write-open TXT file";
        return false;
    }

    const platform::HWND window = platform::FindWindowByPropValue(CORVANE_WINDOW_PROPERTY, 1);
    if (!window) {
        error_message = "EnumWindows() failed";
        return true;
    }
    // From "/spool/corvane_7" the client gets just "corvane_7.corvane", without the folder.
    const std::string spool_name = base.substr(base.find_last_of('/') + 1) + ".corvane";
    const platform::ATOM atom = platform::GlobalAddAtom(spool_name);
    if (atom == 0) {
        error_message = "GlobalAddAtom() failed";
        return true;
    }
    // The message carries a number, not a pointer, since a string address means nothing in another
    // process. After a successful post the atom is left alive, because the receiver has yet to
    // read the name from it; after a failed one nobody will, so it is released here.
    if (!platform::PostMessage(window, CORVANE_NEW_FILE_MESSAGE, 0, static_cast<platform::LPARAM>(atom))) {
        platform::GlobalDeleteAtom(atom);
        error_message = "PostMessage() failed";
        return true;
    }
    // True says that the message was posted, not that the client has handled it.
    if (notified)
        *notified = true;
    return true;
}

} // namespace encdec
