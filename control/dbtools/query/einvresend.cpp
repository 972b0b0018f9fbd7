// The resend of a stored document as an e-invoice job: its text becomes
// the ".bx3" job in the tax-signing spooler's mail folder and the
// recipients the ".snd" list beside it. The spooler takes a job as soon as
// its ".bx3" appears, so the list is in place first and the job appears
// whole under its name by a rename inside the mail folder.
#include "control/dbtools/query/querydb.h"

#include "platform/base/text.h"
#include "platform/db/db.h"
#include "platform/fs/file.h"
#include "platform/fs/fileops.h"
#include "platform/fs/folderhandle.h"
#include "platform/proc/application.h"
#include "support/environ/msgbox.h"
#include "support/text/pathnames.h"

#include <exception>

namespace {

void Warn(const std::string& text)
{
    ShowMsgBox(text, platform::MB_OK | platform::MB_ICONWARNING | platform::MB_TOPMOST);
}

void FailedToMake(const std::string& target, platform::DWORD err)
{
    Warn("Failed to make file " + target + ": system error " + std::to_string(err));
}

// The target the dialog built: a plain ".bx3" name inside a folder named
// "mail". The folder and the name, or false.
bool SplitTarget(const std::string& target, std::string& folder, std::string& name)
{
    folder = ExtractFilePath(target);
    name = ExtractFileName(target);
    if (!platform::IsPlainEntryName(name) || name.size() <= 4 ||
        platform::AnsiLowerCase(name.substr(name.size() - 4)) != ".bx3")
        return false;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return platform::AnsiLowerCase(ExtractFileName(folder)) == "mail";
}

platform::DWORD WriteEntry(const platform::FolderHandle& folder, const std::string& name, const std::string& bytes)
{
    platform::FileHandle file;
    if (const platform::DWORD err = file.Open(folder, name, platform::GENERIC_WRITE, 0, platform::CREATE_ALWAYS))
        return err;
    return file.Write(bytes.data(), bytes.size());
}

} // namespace

void cQUERYDB::ResendEinvoice()
{
    const std::optional<cDOCKEY> key = CheckedRow(true);
    if (!key || !EinvDialog)
        return;
    std::string signature, recipients, text;
    try {
        platform::TADOQuery query(con_.get());
        query.SetSQL("SELECT SIGNATURE, EMAILS, TEXTIN FROM ORVIK_MAIN WHERE STATIONID=" +
                     std::to_string(key->StationId) + " AND SEQNO=" + std::to_string(key->SeqNo) + " ");
        query.Open();
        if (!query.Eof()) {
            signature = FieldText(query.Fields(0));
            recipients = FieldText(query.Fields(1));
            text = FieldText(query.Fields(2));
        }
    } catch (const std::exception& e) {
        ShowMessage(ErrorText(e));
        return;
    }
    cEINVCHOICE choice;
    if (!EinvDialog(signature, recipients, text, choice))
        return;

    std::string folder_name, name;
    if (!SplitTarget(choice.Target, folder_name, name)) {
        FailedToMake(choice.Target, platform::ERROR_INVALID_NAME);
        return;
    }
    std::string exported;
    if (!ExportDocumentFile(*key, cEXPORTMODE::Text, exported)) {
        Warn("Can not open output file!");
        return;
    }
    const std::string work_folder = ExtractFilePath(exported);
    const std::string work_name = ExtractFileName(exported);
    platform::FolderHandle mail, work;
    platform::DWORD err = mail.Open(folder_name);
    if (err == 0)
        err = work.Open(work_folder);
    platform::FileInfo existing;
    if (err == 0 && mail.GetEntry(name, existing) == 0)
        err = platform::ERROR_FILE_EXISTS;
    if (err != 0) {
        FailedToMake(choice.Target, err);
        platform::DeleteFile(exported);
        return;
    }

    // The recipient list first, whole under a name the spooler ignores.
    const std::string snd = ChangeFileExt(name, ".snd");
    const std::string snd_part = "." + snd + ".part";
    std::string list;
    for (const std::string& address : choice.Recipients)
        list += address + "\r\n";
    err = WriteEntry(mail, snd_part, list);
    if (err == 0)
        err = platform::MoveFileEx(mail, snd_part, mail, snd,
                                   platform::MOVEFILE_REPLACE_EXISTING | platform::MOVEFILE_WRITE_THROUGH);
    if (err != 0) {
        mail.DeleteFile(snd_part);
        platform::DeleteFile(exported);
        Warn("Failed to save " + folder_name + "/" + snd + ": system error " + std::to_string(err));
        return;
    }

    // Then the job: brought into the mail folder under a hidden name and
    // renamed there, so that it appears whole.
    const std::string part = "." + name + ".part";
    err = platform::MoveFileEx(work, work_name, mail, part,
                               platform::MOVEFILE_COPY_ALLOWED | platform::MOVEFILE_WRITE_THROUGH);
    if (err == 0)
        err = platform::MoveFileEx(mail, part, mail, name, platform::MOVEFILE_WRITE_THROUGH);
    if (err != 0) {
        mail.DeleteFile(part);
        mail.DeleteFile(snd);
        platform::DeleteFile(exported);
        FailedToMake(choice.Target, err);
        return;
    }
    Warn("Done!");
}
