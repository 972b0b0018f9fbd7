// The fiscal and e-invoice checks of a document record: is there a valid
// signature, is its signing device configured, and who receives the
// e-invoice. The destination dispatch runs them on its record before a
// print thread gets a copy.
#include "processor/document/filedata.h"

#include "platform/base/text.h"
#include "platform/fs/filefind.h"
#include "processor/fiscal/signature.h"
#include "support/environ/environ.h"
#include "support/forms/fieldlist.h"
#include "support/forms/xmlpage.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// An address as the form fields and the words of a document give it: an
// "@" after the first character, then a "." with at least two characters
// between them and at least one after it.
bool IsFieldAddress(const std::string& text)
{
    const std::string::size_type at = text.find('@');
    if (at == std::string::npos || at < 1)
        return false;
    const std::string::size_type dot = text.find('.', at + 3);
    return dot != std::string::npos && dot + 1 < text.size();
}

// An address as a PCL text run gives it: the first "@" at the second
// character or later, the first "." of the text two or more characters
// after it.
bool IsPclAddress(const std::string& text)
{
    const std::string::size_type at = text.find('@');
    const std::string::size_type dot = text.find('.');
    return at != std::string::npos && at >= 1 && dot != std::string::npos && dot >= at + 2;
}

bool StartsWithPjl(const std::string& text)
{
    return text.size() >= 4 && platform::AnsiSameText(std::string_view(text).substr(0, 4), "@PJL");
}

// "Missing EAFDSS configuration for " and the serial, to the day log and,
// for the forwarding checks, to the fiscal forwarding log.
void LogMissingCatalog(const std::string& serial, bool forwarding)
{
    const std::string line = "Missing EAFDSS configuration for " + serial;
    if (forwarding)
        TheEnviron->LogEafdssFwd(line);
    TheEnviron->LogMessage(line);
}

bool HasCatalog(const std::string& serial)
{
    std::string catalog;
    return FiscalCatalog(*TheEnviron->Settings(), serial, catalog);
}

// Whether the signing device that the signature names has a catalog; a
// missing one is logged.
bool DeviceHasCatalog(const std::string& signature, bool forwarding)
{
    const std::string serial = DeviceSerial(signature);
    if (HasCatalog(serial))
        return true;
    LogMissingCatalog(serial, forwarding);
    return false;
}

// Whether an e-invoice's signature is whole and its device has a catalog;
// a refusal is logged.
bool EinvoiceSigned(const std::string& signature)
{
    if (signature.size() != SIGNATURE_LENGTH) {
        TheEnviron->LogMessage("Signature for E-Invoice empty or not 73 chars.");
        return false;
    }
    return DeviceHasCatalog(signature, false);
}

// The field area's text of a Source object on a page, trimmed; false when
// the page has no such area.
bool FieldText(const TDocPage& page, const cOBJECT& object, std::string& text)
{
    std::string raw;
    if (!FieldAreaText(page, object, raw))
        return false;
    text = platform::Trim(raw);
    return true;
}

// The Source objects with properties, in Sequence order.
std::vector<const cOBJECT*> SourceObjects(const cXMLPAGEDATA& form)
{
    std::vector<const cOBJECT*> objects;
    for (int n = 0; n < form.Count(); ++n) {
        const cOBJECT* object = form.GetBySequence(n);
        if (object && object->Kind == OBJ_SOURCE && !object->Properties.empty())
            objects.push_back(object);
    }
    return objects;
}

} // namespace

void cFILEDATA::ReadSpecialFields(const cXMLPAGEDATA& form, std::int32_t column)
{
    const std::vector<const cOBJECT*> objects = SourceObjects(form);
    for (std::size_t p = 0; p < Pages.size(); ++p) {
        const TDocPage& page = Pages[p];
        const bool last = p + 1 == Pages.size();
        for (const cOBJECT* object : objects) {
            const std::string meaning = object->GetValue("Special_Meaning");
            std::string text;
            if (meaning == "Email") {
                if (FieldAreaText(page, *object, text) && IsFieldAddress(text))
                    Recipients.emplace(platform::Trim(text), -1);
            } else if (meaning == "EInvoiceField") {
                if (!FieldText(page, *object, text) || text.empty())
                    continue;
                const std::unique_ptr<cEINVFIELD> mapping = TheEnviron->EiReadEmail(text);
                if (!mapping || column < 0)
                    continue;
                const auto method = mapping->Methods.find(static_cast<std::uint32_t>(column));
                if (method != mapping->Methods.end())
                    Recipients.emplace(mapping->Email, method->second);
            } else if (meaning == "Signature" && last) {
                if (FieldText(page, *object, text)) {
                    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
                    Signature += text;
                }
            }
        }
    }
}

bool cFILEDATA::CheckEafdssPcl()
{
    if (Signature.empty())
        Signature = GetStreamSignature(FileName);
    if (Signature.size() != SIGNATURE_LENGTH && Signature.size() != 76)
        return false;
    return DeviceHasCatalog(Signature, true);
}

bool cFILEDATA::CheckEinvoicePcl(const std::vector<cPCLCOMMAND>& commands)
{
    for (const cPCLCOMMAND& command : commands) {
        if (command.IsCommand() || StartsWithPjl(command.text))
            continue;
        const std::string text = platform::Trim(command.text);
        if (IsPclAddress(text))
            Recipients.emplace(text, -1);
    }
    if (Recipients.empty()) {
        TheEnviron->LogMessage("No emails in Invoice");
        return false;
    }
    Signature = GetStreamSignature(FileName);
    if (!EinvoiceSigned(Signature))
        return false;
    EinvoiceReady = true;
    return true;
}

bool cFILEDATA::CheckEafdssText(const cXMLPAGEDATA& form)
{
    if (Signature.empty())
        ReadSpecialFields(form, 0);
    if (Signature.size() != SIGNATURE_LENGTH)
        return false;
    return DeviceHasCatalog(Signature, true);
}

bool cFILEDATA::CheckEinvoiceText(const cXMLPAGEDATA& form, std::int32_t column)
{
    if (ActionNo < 1 || static_cast<std::size_t>(ActionNo) > Definition.Actions.size()) {
        TheEnviron->LogMessage("Index " + std::to_string(ActionNo) + " not found (count by 1,2,...)");
        return false;
    }
    const cPRACTION& action = Definition.Actions[static_cast<std::size_t>(ActionNo) - 1];
    ReadSpecialFields(form, column);

    if (Recipients.empty() && action.EmailFinding == 1) {
        const std::vector<const cOBJECT*> objects = SourceObjects(form);
        for (const TDocPage& page : Pages) {
            for (const cOBJECT* object : objects) {
                std::string text;
                if (!FieldAreaText(page, *object, text))
                    continue;
                std::string::size_type from = 0;
                while (from < text.size()) {
                    const std::string::size_type blank = text.find(' ', from);
                    const std::string word =
                        text.substr(from, blank == std::string::npos ? std::string::npos : blank - from);
                    if (IsFieldAddress(word))
                        Recipients.emplace(platform::Trim(word), -1);
                    if (blank == std::string::npos)
                        break;
                    from = blank + 1;
                }
            }
        }
    }
    if (Recipients.empty() && action.EmailFinding != 2) {
        TheEnviron->LogMessage("No emails in Invoice");
        return false;
    }
    if (ProviderTarget) {
        EinvoiceReady = true;
        return true;
    }
    if (!EinvoiceSigned(Signature))
        return false;
    EinvoiceReady = true;
    return true;
}

bool cFILEDATA::FindABtxt()
{
    const std::string serial = DeviceSerial(Signature);
    std::string catalog;
    if (!FiscalCatalog(*TheEnviron->Settings(), serial, catalog))
        return false;
    auto log = [](const std::string& line) {
        TheEnviron->LogEafdssFwd(line);
        TheEnviron->LogMessage(line);
    };
    // The serial and the signature's digits name a folder and a file: a
    // signature read from the document's fields may hold anything.
    if (!IsPathSignature(Signature)) {
        log("Could not find ABtxt for " + serial + ": the signature does not name a device file");
        return false;
    }
    if (catalog.back() != '/')
        catalog += '/';
    const std::string device_folder = catalog + serial;
    std::vector<platform::FileInfo> entries;
    const platform::DWORD error = platform::FindFiles(device_folder + "/*.*", entries);
    if (error != platform::ERROR_SUCCESS && error != platform::ERROR_FILE_NOT_FOUND) {
        log("Could not find ABtxt for " + serial + ", error " + std::to_string(error));
        return false;
    }
    std::vector<std::string> z_folders;
    for (const platform::FileInfo& entry : entries)
        if (entry.IsFolder() && entry.Name.size() == 4)
            z_folders.push_back(entry.Name);
    if (z_folders.empty()) {
        log("Could not find ABtxt (any Z) for " + serial);
        return false;
    }
    std::sort(z_folders.begin(), z_folders.end(),
              [](const std::string& a, const std::string& b) { return platform::OrdinalCompareNoCase(a, b) > 0; });
    for (const std::string& z : z_folders) {
        const std::string base =
            device_folder + "/" + z + "/" + serial + Signature.substr(52, 6) + z + Signature.substr(40, 4);
        if (platform::FileExists(base + "_a.txt")) {
            ABtxtBase = platform::WideFrom1253(base);
            return true;
        }
    }
    log("Could not find AB for " + serial);
    return false;
}
