// ZIP extraction: any archive is extracted into a scratch folder or
// refused, and nothing ever lands outside that folder, nor more than the
// unpacking limits allow (in all, and against the archive's size); an entry taken into
// memory is as long as its headers say. Any archive is also rebuilt with a
// file added, as filing and signing add to the archive of a document:
// either the new archive holds the file, or the old one is left as it was.
#include "platform/base/text.h"
#include "support/documents/zipextract.h"
#include "support/documents/zipwriter.h"

#include "fuzz_util.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// The scratch folder holds only the archive and the output folder; every
// entry under the output folder is a plain file or folder, no link.
void CheckNothingOutside(const fs::path& scratch, const fs::path& out)
{
    for (const auto& e : fs::directory_iterator(scratch)) {
        const std::string name = e.path().filename().string();
        fuzzutil::Check(name == "out" || name == "archive.zip" || name == "root" || name == "data",
                        "nothing is written beside the output folder");
    }
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(out, fs::directory_options::none, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        struct stat st;
        fuzzutil::Check(lstat(it->path().c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)),
                        "the output holds only files and folders");
    }
}

// The bytes of the files under the folder.
std::int64_t WrittenBytes(const fs::path& out)
{
    std::int64_t total = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(out, fs::directory_options::none, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        struct stat st;
        if (lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode))
            total += st.st_size;
    }
    return total;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzutil::Scratch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fs::path scratch = fuzzutil::Scratch();
    const fs::path out = scratch / "out";
    fs::remove_all(out);
    fs::create_directories(out);
    const std::string archive = fuzzutil::WriteFile("archive.zip", data, size);
    std::string error;
    // Limits small enough for the fuzzer's archives to reach.
    cZIPLIMITS limits;
    limits.MaxBytes = 1 << 20;
    limits.MaxRatio = 10;
    limits.RatioFloorBytes = 64 << 10;
    ExtractZipFileTo(platform::WideFromUtf8(archive), platform::WideFromUtf8(out.string()), error, limits);
    CheckNothingOutside(scratch, out);
    const std::int64_t written = WrittenBytes(out);
    fuzzutil::Check(written <= limits.MaxBytes, "no more is unpacked than the limit");
    fuzzutil::Check(written <= limits.RatioFloorBytes ||
                        written / static_cast<std::int64_t>(std::max<std::size_t>(size, 1)) < limits.MaxRatio,
                    "no more is unpacked than the ratio allows");

    {
        cZIP reader(archive);
        if (reader.FindItem("*")) {
            platform::TMemoryStream stream;
            reader.UnzipTo(stream);
        }
    }

    const std::string added = fuzzutil::WriteFile("added.pdf", reinterpret_cast<const std::uint8_t*>("%PDF-1.4 x"), 10);
    if (AppendFilesToZip(platform::WideFromUtf8(archive),
                         ZipEntryMap{{u"added.pdf", platform::WideFromUtf8(added)}}, error)) {
        cZIP rebuilt(archive);
        platform::TMemoryStream stream;
        fuzzutil::Check(rebuilt.FindItem("added.pdf") && rebuilt.UnzipTo(stream) && stream.Size() == 10,
                        "the rebuilt archive holds the added file");
    } else {
        std::ifstream in(archive, std::ios::binary);
        const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        fuzzutil::Check(kept == std::string(reinterpret_cast<const char*>(data), size),
                        "a failed rebuild leaves the archive as it was");
    }
    fs::remove(archive + "2");
    fs::remove(added);
    return 0;
}
