// The output target of one run of the page composition: whether its pages
// go to the printer or, written by the printer's driver, into a file; where
// that file goes and under which name; what is written beside it before
// (the ".say" description of a queued file) and after (the gzip copy, the
// hand-off files of a fiscal job); and the removal of the job's note.
//
// Targets, the first that applies:
//   "\\RDBMS"           the hand-off folder of the definition's database
//                       source; ".img" when the action names no extension
//   "\\EINVOICE"        the tax-signing spooler's mail folder, as "{the
//                       job note's name}.bi2"
//   fiscal mail         a foreign e-invoice, or the e-invoice copy of a
//                       document ready for the e-invoice hand-off: the
//                       "mail" folder of the signing device's catalog, as
//                       "{characters 41 to 73 of the signature}.bx3"
//   output queue        an output folder: "{name}.bin" and "{name}.say" in
//                       "outdir" of the spool root, for the background-jobs
//                       program to deliver
//   otherwise           the output folder and extension as they are; no
//                       folder or no extension: the printer
//
// Every name that comes from outside (the note, the document's fields and
// title, the signature's characters) becomes one safe file-name component;
// a signature that is not one a signing device prints names nothing.
#include "processor/print/printthread.h"

#include "platform/base/text.h"
#include "platform/fs/file.h"
#include "platform/fs/filefind.h"
#include "platform/fs/fileops.h"
#include "platform/fs/pathcheck.h"
#include "platform/fs/safename.h"
#include "processor/fiscal/signature.h"
#include "processor/folder/spoolnames.h"
#include "support/decode/gzipfile.h"
#include "support/environ/environ.h"
#include "support/environ/logstream.h"
#include "support/text/strsplit.h"
#include "support/text/strutil.h"

namespace {

// A name that stays inside the folder it is put in: not empty, no
// separator, not "." or "..".
bool IsOneComponent(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos;
}

// Writes the whole text under a temporary name beside path and renames it
// into place, replacing what was there; 0 or the Windows error.
platform::DWORD WriteFileWhole(const std::string& path, const std::string& text)
{
    const std::string temp = path + ".tmp";
    platform::DWORD error;
    {
        platform::FileHandle file;
        error = file.Open(temp, platform::GENERIC_WRITE, 0, platform::CREATE_ALWAYS);
        if (error == platform::ERROR_SUCCESS)
            error = file.Write(text.data(), text.size());
        if (error == platform::ERROR_SUCCESS)
            error = file.Flush();
    }
    if (error == platform::ERROR_SUCCESS)
        error = platform::MoveFileEx(temp, path, platform::MOVEFILE_REPLACE_EXISTING | platform::MOVEFILE_WRITE_THROUGH);
    if (error != platform::ERROR_SUCCESS)
        platform::DeleteFile(temp);
    return error;
}

} // namespace

bool TPrintThread::SelectOutputTarget(cOUTPUTTARGET& target)
{
    const cPRACTION& action = *Action;
    const auto settings = TheEnviron->Settings();
    const cANSISTRSPLIT ex_type(action.PrnExType, ";", 3);
    target.Folder = platform::WideTo1253(action.PrnOutDir);
    target.Extension = platform::Trim(ex_type[0]);
    target.FinalFolder.clear();
    target.OutputPath.clear();
    target.RemoveNote = false;
    target.FiscalMail = false;

    // The database hand-off.
    if (platform::AnsiSameText(action.ServerIp, "\\\\RDBMS") && !EinvoiceCopy) {
        const auto source = settings->AdoMap.find(Document.Definition.TxtDbPref);
        if (source != settings->AdoMap.end())
            target.Folder = source->second.SourceTempDir;
        if (target.Extension.empty())
            target.Extension = "img";
        return true;
    }

    // The e-invoice PDF named by the job's note. A note that names nothing
    // usable leaves the action its own folder and extension.
    if (platform::AnsiSameText(action.ServerIp, "\\\\EINVOICE") && !EinvoiceCopy) {
        std::string note;
        if (GetEinvPdfName(Document.FileName, note)) {
            const std::string name = platform::SafeFileNameComponent(note);
            if (note.empty()) {
                LogLine("The e-invoice note of " + Document.FileName + " names no file");
            } else {
                if (name != note)
                    LogLine("The e-invoice note of " + Document.FileName + " names an unsafe file; written as " +
                            name);
                target.OutName = name;
                target.Folder = settings->MailDataPath;
                target.Extension = "bi2";
                target.RemoveNote = true;
            }
        }
        return true;
    }

    // The fiscal mail folder of the signing device.
    if (Document.ForeignEinvoice || (EinvoiceCopy && Document.EinvoiceReady)) {
        const std::string serial = DeviceSerial(Document.Signature);
        std::string catalog;
        if (!FiscalCatalog(*settings, serial, catalog)) {
            // Nobody answers a message box in a program without a desktop:
            // the line goes to the log and the run ends.
            LogLine("Eafdss catalog " + serial + " not configured!");
            return false;
        }
        if (!IsPathSignature(Document.Signature)) {
            LogLine("The signature of " + Document.FileName + " is not a fiscal signature; no fiscal job is written");
            return false;
        }
        const std::string folder = IncludeTrailingPathDelimiter(catalog) + "mail";
        if (!platform::DirectoryExists(folder) && platform::ForceDirectories(folder) != platform::ERROR_SUCCESS) {
            LogLine("Could not create folder: " + folder);
            return false;
        }
        target.Folder = folder;
        target.OutName = Document.Signature.substr(40, 33);
        target.Extension = "bx3";
        target.RemoveNote = true;
        target.FiscalMail = true;
        return true;
    }

    // The output queue.
    if (!action.PrnOutDir.empty()) {
        const int naming = StrToIntDef(ex_type[1], 0);
        if (naming == 1) {
            const std::string name = Document.MakeOutFileName(ex_type[2], Form);
            if (!name.empty())
                target.Title = name;
        } else if (naming == 2 && !Document.ABtxtBase.empty()) {
            target.Title = platform::SafeFileNameComponent(ExtractFileName(platform::WideTo1253(Document.ABtxtBase)));
        }
        target.FinalFolder = target.Folder;
        target.Folder = IncludeTrailingPathDelimiter(platform::WideTo1253(settings->TempAscii)) + "outdir";
    }
    return true;
}

bool TPrintThread::SetUpOutputFile(cOUTPUTTARGET& target)
{
    target.OutputPath.clear();
    if (target.Folder.empty() || target.Extension.empty())
        return true;

    // A folder that cannot be made is a print that did not happen: the
    // document is kept for a later try, never printed on paper instead.
    if (!platform::DirectoryExists(target.Folder) &&
        platform::ForceDirectories(target.Folder) != platform::ERROR_SUCCESS) {
        LogLine("Could not create folder " + target.Folder);
        return false;
    }
    if (target.Extension[0] != '.')
        target.Extension = "." + target.Extension;
    const std::string folder = IncludeTrailingPathDelimiter(target.Folder);
    const bool queued = !target.FinalFolder.empty();
    const std::string file_name = target.OutName + (queued ? ".bin" : target.Extension);
    // Only a name that stays in its folder, and no link found there in its
    // place, is written.
    const std::string container = folder.size() > 1 ? folder.substr(0, folder.size() - 1) : folder;
    if (!IsOneComponent(file_name) || (queued && !IsOneComponent(target.Title + target.Extension)) ||
        platform::CheckPathBeneath(container, folder + file_name) != platform::ERROR_SUCCESS ||
        (queued && platform::CheckPathBeneath(container, folder + target.OutName + ".say") != platform::ERROR_SUCCESS)) {
        LogLine("The output name " + file_name + " of " + Document.FileName + " does not stay in " + folder);
        return false;
    }

    if (queued) {
        const cPRACTION& action = *Action;
        std::string lines = "OUTPATH=" + IncludeTrailingPathDelimiter(target.FinalFolder) + target.Title + target.Extension + "\r\n";
        if (!action.PrnOutCopy.empty())
            lines += "OUTPATH2=" + IncludeTrailingPathDelimiter(action.PrnOutCopy) + target.Title + target.Extension + "\r\n";
        const platform::DWORD error = WriteFileWhole(folder + target.OutName + ".say", lines);
        if (error != platform::ERROR_SUCCESS) {
            LogLine("Could not write to " + target.Title + ", error: " + platform::ErrorText(error));
            return false;
        }
    }
    target.OutputPath = folder + file_name;
    LogLine("Printing to file: " + target.OutputPath);
    return true;
}

void TPrintThread::DropOutputDescription(const cOUTPUTTARGET& target)
{
    if (target.FinalFolder.empty() || target.OutputPath.empty())
        return;
    if (platform::FileExists(target.OutputPath) || platform::FileExists(target.OutputPath + ".gz"))
        return;
    const std::string say = IncludeTrailingPathDelimiter(target.Folder) + target.OutName + ".say";
    const platform::DWORD error = platform::DeleteFile(say);
    if (error != platform::ERROR_SUCCESS && error != platform::ERROR_FILE_NOT_FOUND) {
        Log << CLR(nullptr) << "Error " << error << ", while deleting " << say;
        TheEnviron->LogMessage(Log);
    }
}

void TPrintThread::FinishOutput(const cOUTPUTTARGET& target)
{
    if (!target.OutputPath.empty() && Action->PrnOutZip) {
        // Packed under a temporary name, so that nobody takes half a copy.
        const std::string gz = target.OutputPath + ".gz";
        const std::string temp = gz + ".tmp";
        if (GzipFile(platform::WideFrom1253(target.OutputPath), platform::WideFrom1253(temp))) {
            if (platform::MoveFileEx(temp, gz, platform::MOVEFILE_REPLACE_EXISTING | platform::MOVEFILE_WRITE_THROUGH) ==
                platform::ERROR_SUCCESS) {
                const platform::DWORD error = platform::DeleteFile(target.OutputPath);
                if (error != platform::ERROR_SUCCESS) {
                    Log << CLR(nullptr) << "Error " << error << ", while deleting " << target.OutputPath;
                    TheEnviron->LogMessage(Log);
                }
            } else {
                platform::DeleteFile(temp);
            }
        }
    }
    if (target.RemoveNote)
        RemovePdfSpec(Document.FileName);
    if (target.FiscalMail && !target.OutputPath.empty()) {
        Document.WriteSndFile(target.OutputPath);
        Document.WriteIdxFile(target.OutputPath, Form);
        const std::string& destination = Action->ServerIp;
        if (platform::AnsiSameText(destination, "\\\\EINVFOREIGN") ||
            StartsWithNoCase(destination, "\\\\EINVFOREIGN:"))
            Document.WriteDbeFile();
    }
}
