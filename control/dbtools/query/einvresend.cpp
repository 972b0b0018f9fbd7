// The resend of a stored document as an e-invoice job: the "Resend
// document (E-Invoice)" dialog checks the signature and builds the job's
// path in the tax-signing spooler's mail folder; the document's text
// becomes the ".bx3" job there and the recipients the ".snd" list beside
// it (WriteResendJob: the list first, the job appearing whole).
#include "control/dbtools/query/querydb.h"

#include "control/einvoice/resend/einvresend.h"

#include "platform/base/text.h"
#include "platform/db/db.h"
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
    if (const unsigned long err = WriteResendJob(exported, choice.Target, choice.Recipients)) {
        platform::DeleteFile(exported);
        FailedToMake(choice.Target, static_cast<platform::DWORD>(err));
        return;
    }
    Warn("Done!");
}
