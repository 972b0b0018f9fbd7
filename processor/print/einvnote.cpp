// The job's e-invoice note: the ".tno" file that the listener leaves beside
// a job sent with the name of its e-invoice PDF.
#include "processor/print/printthread.h"

#include "platform/fs/file.h"
#include "platform/fs/filefind.h"
#include "platform/fs/fileops.h"
#include "processor/folder/spoolnames.h"
#include "support/environ/environ.h"
#include "support/environ/logstream.h"
#include "support/environ/profiler.h"

#include <new>

namespace {

// "{folder}/{name without its leading "!"}.tno" for "{folder}/{name}.{ext}".
std::string NotePath(const std::string& document)
{
    // For "in/!job7.pdf" the extension changes first, giving "!job7.tno", then one "!" goes and
    // the folder is put back: "in/job7.tno". A second "!" would stay in the name.
    std::string name = ExtractFileName(ChangeFileExt(document, ".tno"));
    if (!name.empty() && name[0] == '!')
        name.erase(0, 1);
    return ExtractFilePath(document) + name;
}

} // namespace

// Answers true only when the whole note was read; on every failure the reason is logged and the
// caller's name keeps its old value. The bytes are taken as they stand, so a line break at the end
// of the note would become part of the name.
bool TPrintThread::GetEinvPdfName(const std::string& document, std::string& name)
{
    cPROFILER profiler("TPrintThread::GetEinvPdfName", 1000);
    const std::string path = NotePath(document);
    auto fail = [this](const std::string& text) {
        Log << CLR(nullptr) << text;
        TheEnviron->LogMessage(Log);
        return false;
    };
    if (!platform::FileExists(path))
        return fail("Did not find " + path);
    platform::FileHandle note;
    platform::DWORD error = note.Open(path, platform::GENERIC_READ, platform::FILE_SHARE_READ, platform::OPEN_EXISTING);
    if (error != platform::ERROR_SUCCESS)
        return fail("Error " + std::to_string(error) + " while opening " + path);
    std::uint64_t size = 0;
    error = note.GetSize(size);
    if (error != platform::ERROR_SUCCESS)
        return fail("Error " + std::to_string(error) + " while sizing " + path);
    std::string content;
    try {
        // A size too large for memory makes resize throw; caught here, it ends as a logged failure
        // like the others.
        content.resize(static_cast<std::size_t>(size));
    } catch (const std::exception& e) {
        return fail(std::string("Error while allocating buffer: ") + e.what());
    }
    std::size_t read = 0;
    error = note.Read(content.data(), content.size(), &read);
    // A read that succeeds but brings fewer bytes than the size measured above is refused too, so
    // a cut name is never handed out.
    if (error != platform::ERROR_SUCCESS || read != content.size())
        return fail("Error " + std::to_string(error) + " while reading " + path);
    name = content;
    return true;
}

// Deletes the same path that GetEinvPdfName reads, so the name has to be fetched before this runs.
// A job without a note passes silently.
void TPrintThread::RemovePdfSpec(const std::string& document)
{
    cPROFILER profiler("TPrintThread::RemovePdfSpec", 1000);
    const std::string path = NotePath(document);
    if (platform::FileExists(path))
        platform::DeleteFile(path);
}
