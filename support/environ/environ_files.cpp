// File actions of the environment: moves with a checked copy, PostScript to
// PDF through Ghostscript, the PostScript copies of small PDF files and the
// rest time of files.
#include "support/environ/environ.h"

#include "platform/proc/cmdline.h"
#include "platform/fs/file.h"
#include "platform/fs/filefind.h"
#include "platform/fs/fileops.h"
#include "platform/proc/process.h"
#include "platform/proc/sync.h"
#include "platform/base/text.h"
#include "support/environ/fileage.h"
#include "support/environ/profiler.h"
#include "support/text/pathnames.h"
#include "support/text/sha1.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr platform::DWORD ERROR_BAD_LENGTH = 24;

// The size of a file opened for reading (others may read), or its error.
platform::DWORD FileSize(const std::string& name, std::uint64_t& size, bool flush = false)
{
    platform::FileHandle file;
    platform::DWORD err = file.Open(name, platform::GENERIC_READ, platform::FILE_SHARE_READ,
                                    platform::OPEN_EXISTING);
    if (err != 0)
        return err;
    err = file.GetSize(size);
    if (err == 0 && flush)
        err = file.Flush();
    return err;
}

// The command line as Windows would have run it, for the log.
std::string CommandLineText(const std::vector<std::string>& argv)
{
    std::string text;
    for (const std::string& arg : argv) {
        if (!text.empty())
            text += ' ';
        bool quote = arg.empty() || arg.find_first_of(" \t") != std::string::npos;
        text += quote ? "\"" + arg + "\"" : arg;
    }
    return text;
}

} // namespace

// The source goes only once its copy passed the check and, since the caller
// asked for write-through, reached the disk. When the source then cannot be
// deleted, the move has not happened: its error is returned and both files
// stay, as a plain move across file systems does.
platform::DWORD cENVIRON::MoveFileVerify(const std::string& source, const std::string& target,
                                         platform::DWORD flags)
{
    LogMessage("Moving " + source + " into " + target);
    const std::int32_t method = Settings()->MoveVerify;
    const bool write_through = (flags & platform::MOVEFILE_WRITE_THROUGH) != 0;
    const bool fail_if_exists = (flags & platform::MOVEFILE_REPLACE_EXISTING) == 0;

    auto size_check = [&]() -> platform::DWORD {
        std::uint64_t source_size = 0, target_size = 0;
        platform::DWORD err = FileSize(source, source_size);
        if (err != 0)
            return err;
        err = platform::CopyFile(source, target, fail_if_exists);
        if (err != 0)
            return err;
        err = FileSize(target, target_size, true);
        if (err != 0) {
            platform::DeleteFile(target);
            return err;
        }
        if (source_size != target_size) {
            platform::DeleteFile(target);
            return ERROR_BAD_LENGTH;
        }
        return platform::DeleteFile(source);
    };

    auto digest_check = [&]() -> platform::DWORD {
        std::uint8_t source_digest[SHA1HashSize], target_digest[SHA1HashSize];
        platform::DWORD err = Sha1File(platform::WideFrom1253(source), source_digest);
        if (err != 0)
            return err;
        err = platform::CopyFile(source, target, fail_if_exists);
        if (err != 0)
            return err;
        err = Sha1File(platform::WideFrom1253(target), target_digest);
        std::uint64_t ignored = 0;
        if (err == 0)
            err = FileSize(target, ignored, true);
        if (err != 0) {
            platform::DeleteFile(target);
            return err;
        }
        if (std::memcmp(source_digest, target_digest, SHA1HashSize) != 0) {
            platform::DeleteFile(target);
            return platform::ERROR_INVALID_DATA;
        }
        return platform::DeleteFile(source);
    };

    platform::DWORD result;
    switch (method) {
    case 0:
        result = platform::MoveFileEx(source, target, flags);
        break;
    case 1:
    case 2:
        if (write_through) {
            result = method == 1 ? size_check() : digest_check();
        } else {
            LogMessage("Can not make any check without MOVEFILE_WRITE_THROUGH");
            result = platform::MoveFileEx(source, target, flags);
        }
        break;
    default:
        LogMessage("Move File Verification method #" + std::to_string(method) + " not supported");
        result = platform::MoveFileEx(source, target, flags);
        break;
    }
    if (result != 0)
        LogMessage("Action result error: " + std::to_string(result));
    return result;
}

bool cENVIRON::convert_ps2pdf(const std::string& ps_path, const std::string& pdf_path)
{
    cPROFILER profiler("cENVIRON::convert_ps2pdf", 1000);
    std::shared_ptr<const cSETTINGS> s = Settings();
    if (s->ps2pdf_cmd.empty() || s->ps2pdf_params.empty()) {
        LogMessage("ps2pdf parameters not specified for " + ps_path);
        return false;
    }
    if (!platform::FileExists(s->ps2pdf_cmd)) {
        LogMessage("File not found: " + s->ps2pdf_cmd);
        return false;
    }
    const std::string temp_pdf = ChangeFileExt(pdf_path, ".pd_");

    // An argument vector, never a shell. Ghostscript always runs with
    // -dSAFER -dBATCH -dNOPAUSE; the settings reader has refused the
    // parameters that would turn SAFER off or open file writes again.
    std::vector<std::string> argv{s->ps2pdf_cmd, "-dSAFER", "-dBATCH", "-dNOPAUSE"};
    std::vector<std::string> params = platform::CommandLineToArgv("gs " + s->ps2pdf_params);
    argv.insert(argv.end(), params.begin() + (params.empty() ? 0 : 1), params.end());
    argv.push_back("-sOutputFile=" + temp_pdf);
    argv.push_back(ps_path);
    const std::string command_line = CommandLineText(argv);
    LogMessage("About to convert " + ps_path + " into " + temp_pdf);

    platform::Process gs;
    platform::ProcessOptions options;
    options.Stdin = platform::StdStream::Null;
    options.Stdout = platform::StdStream::Null;
    options.Stderr = platform::StdStream::Null;
    platform::DWORD err = gs.Start(argv, options);
    if (err != 0) {
        LogMessage("CreateProcess(" + command_line + ") failed, error " + std::to_string(err));
        return false;
    }
    if (gs.Wait(Ps2PdfTimeLimitMs) != platform::WAIT_OBJECT_0) {
        gs.Terminate();
        platform::DeleteFile(temp_pdf);
        LogMessage("Stopped " + command_line + " after " + std::to_string(Ps2PdfTimeLimitMs) + " ms");
        return false;
    }

    // Ghostscript that stops on an error in the PostScript may still leave
    // the pages before it: a PDF that is not the whole document is none.
    if (gs.ExitCode() != 0) {
        platform::DeleteFile(temp_pdf);
        LogMessage("Failed to create " + temp_pdf + ", exit code " + std::to_string(gs.ExitCode()));
        return false;
    }
    if (!platform::FileExists(temp_pdf)) {
        LogMessage("Failed to create " + temp_pdf);
        return false;
    }
    err = platform::MoveFileEx(temp_pdf, pdf_path,
                               platform::MOVEFILE_WRITE_THROUGH | platform::MOVEFILE_REPLACE_EXISTING);
    if (err != 0) {
        LogMessage("MoveFileEx() " + temp_pdf + " into " + pdf_path + " error " + std::to_string(err));
        return false;
    }
    return true;
}

void CopyPsIfNeeded(cENVIRON* env, const std::string& ps_path, const std::string& pdf_path)
{
    if (!env)
        return;
    std::shared_ptr<const cSETTINGS> s = env->Settings();
    if (s->keep_ps_for == 0)
        return;
    std::uint64_t size = 0;
    {
        platform::FileHandle pdf;
        platform::DWORD err = pdf.Open(pdf_path, platform::GENERIC_READ, platform::FILE_SHARE_READ,
                                       platform::OPEN_EXISTING);
        if (err != 0) {
            env->LogMessage("CopyPsIfNeeded() failed to open " + pdf_path + ", error " + std::to_string(err));
            return;
        }
        err = pdf.GetSize(size);
        if (err != 0) {
            env->LogMessage("CopyPsIfNeeded() failed to get size for " + pdf_path + ", error " +
                            std::to_string(err));
            return;
        }
    }
    env->LogMessage("PDF size: " + std::to_string(size));
    if (size > 10000)
        return;
    std::string folder = platform::WideTo1253(s->TempAscii);
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    const std::string target = folder + "pskeep/" + ExtractFileName(ps_path);
    platform::DWORD err = platform::CopyFile(ps_path, target, false);
    if (err != 0) {
        env->LogMessage("CopyPsIfNeeded() failed to copy " + ps_path + " to " + target + ", error " +
                        std::to_string(err));
    }
}

bool cENVIRON::IsFileRested(const platform::FILETIME& last_write)
{
    return IsFileOldEnough(last_write, Settings()->RestWaitTime);
}
