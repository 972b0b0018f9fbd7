/*
 * Loads and saves the form and tracks unsaved changes, leaving the dialogs to callbacks. Loading
 * and a successful save both record the file the page belongs to and clear the modified flag. Show
 * compares that record with FormFile to decide whether the page in memory may stay.
 */
#include "control/designer/form/xmleditor.h"

#include "platform/fs/filefind.h"
#include "support/forms/xmlsave.h"

cXMLFORMEDITOR::cXMLFORMEDITOR()
{
    InitTransformation(Transform);
}

void cXMLFORMEDITOR::Message(const std::string& text) const
{
    if (ShowMessage)
        ShowMessage(text);
}

void cXMLFORMEDITOR::LoadFormFile()
{
    Page.Clear();
    Page.LoadXml(FormFile, &Transform);
    loaded_file_ = FormFile;
    loaded_ = true;
    modified_ = false;
}

void cXMLFORMEDITOR::Show()
{
    // Changes survive only for the same file; once the opener has set another FormFile, the page
    // is read anew.
    if (loaded_ && modified_ && loaded_file_ == FormFile)
        return;
    LoadFormFile();
}

bool cXMLFORMEDITOR::SaveXmlForm()
{
    if (platform::FileExists(FormFile)) {
        if (const platform::DWORD err = MakeXmlBackup(FormFile))
            Message("Error making XML backup: " + std::to_string(err));
    }
    std::string error;
    if (!WriteXmlForm(FormFile, Page, Transform, error)) {
        Message(error);
        return false;
    }
    loaded_file_ = FormFile;
    modified_ = false;
    return true;
}

bool cXMLFORMEDITOR::Save()
{
    return FormFile.empty() ? SaveAs() : SaveXmlForm();
}

bool cXMLFORMEDITOR::SaveAs()
{
    // Asked on a copy, so cancelling leaves FormFile as it was.
    std::string path = FormFile;
    if (!AskSavePath || !AskSavePath(path))
        return false;
    FormFile = path;
    return SaveXmlForm();
}

bool cXMLFORMEDITOR::CanClose(const std::function<cANSWER()>& ask)
{
    if (!modified_)
        return true;
    switch (ask()) {
    case cANSWER::Cancel: return false;
    case cANSWER::No: return true;
    case cANSWER::Yes: return Save();
    }
    return false;
}
