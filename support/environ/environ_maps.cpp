// The document definitions ("maps" under the base key) and their print
// actions.
#include "support/environ/environ.h"

#include "platform/registry/registry.h"
#include "support/environ/regvalues.h"
#include "support/settings/settingstree.h"
#include "support/text/strsplit.h"
#include "support/text/strutil.h"

#include <algorithm>

namespace {

namespace m = settingstree::maps;

// Loads the document definitions and their print actions from the registry into a cSETTINGS.
// RegReadMaps sorts the subkeys of the maps key and builds a cIFKEYMAP for each;
// ReadDefinitionValues fills its fields, then RegReadPrintAction and ReadActionValues fill a
// cPRACTION per action subkey. They share one registry object, so each key is closed before the
// next is opened. A finished definition has at least one action and a page separator other than 0.
void ReadDefinitionValues(cREGVALUES& v, cIFKEYMAP& map)
{
    platform::TRegistry& reg = v.Registry();
    v.Bool(m::ProcessCRasNL.Name, map.ProcessCRasNL);
    v.Bool(m::ForwardEafdss.Name, map.ForwardEafdss);
    v.Bool(m::SaveImage.Name, map.SaveImage);
    v.Bool(m::EafdssPackage.Name, map.EafdssPackage);
    // The cast keeps the low 8 bits, so a stored 256 becomes 0, which RegReadMaps then replaces by
    // 12.
    v.Guarded(m::PageSeparator.Name,
              [&] { map.PageSeparator = static_cast<std::uint8_t>(reg.ReadInteger(m::PageSeparator.Name)); });
    v.Int(m::Encoding.Name, map.Encoding);
    v.Int(m::LinesPerPage.Name, map.LinesPerPage);
    v.Int(m::FirstPageLine.Name, map.FirstPageLine);
    v.Int(m::FirstLinePos.Name, map.FirstLinePos);
    // A definition with a last line but no second last line gets 1.
    v.Guarded(m::LastLinePos.Name, [&] {
        map.LastLinePos = reg.ReadInteger(m::LastLinePos.Name);
        if (map.LastLinePos > 0)
            map.LastLinePos2 = 1;
    });
    // Has to be read after LastLinePos: a stored value then replaces the 1 set above, while in the
    // other order that 1 would overwrite it.
    v.Int(m::LastLinePos2.Name, map.LastLinePos2);
    v.Int(m::FirstItemPos.Name, map.FirstItemPos);
    v.Int(m::GenFilterType.Name, map.GenFilterType);
    v.Int(m::RejectFilterTab.Name, map.RejectFilterTab);
    v.Guarded(m::FloatFieldReset.Name, [&] {
        cANSISTRSPLIT parts(reg.ReadString(m::FloatFieldReset.Name), ",", 3);
        // A part that is not a number counts as 0.
        for (unsigned i = 0; i < 3; ++i)
            map.FloatFieldReset[i] = StrToIntDef(parts[i], 0);
        // Columns count from 1 (0: none given). A column below that would
        // move the words in front of their line on every page, so it is
        // refused and the line stays as it is.
        for (unsigned i = 1; i < 3; ++i) {
            // Just the second and third numbers are columns, so the first is not checked. "5,-2,7"
            // is logged once and ends as 5, 0, 7.
            if (map.FloatFieldReset[i] < 0) {
                v.Log("Definition " + std::to_string(map.Id) + ": FloatFieldReset column " +
                      std::to_string(map.FloatFieldReset[i]) + " is below 1, ignored");
                map.FloatFieldReset[i] = 0;
            }
        }
    });
    v.Int(m::TxtDbPref.Name, map.TxtDbPref);
    v.Text(m::Alias.Name, map.Alias);
    v.Text(m::FirstFooterPos.Name, map.FirstFooterPos);
    v.Wide(m::EscFile.Name, map.EscFile);
    v.Wide(m::ScanFolder.Name, map.ScanFolder);
    v.Text(m::ScanModel.Name, map.ScanModel);
    v.Wide(m::FileTypesOther.Name, map.FileTypesOther);
    v.Text(m::GenericFilter.Name, map.GenericFilter);
    v.Text(m::InitialWord.Name, map.InitialWord);
}

// The action arrives with Aname already set to its position name, and a stored Aname takes its
// place.
void ReadActionValues(cREGVALUES& v, cPRACTION& a)
{
    platform::TRegistry& reg = v.Registry();
    v.Text(m::Aname.Name, a.Aname);
    v.Text(m::ServerIp.Name, a.ServerIp);
    v.Wide(m::Printer.Name, a.Printer);
    v.Int(m::PrnTimeout.Name, a.PrnTimeout);
    v.Int(m::PrnCpyFilterType.Name, a.PrnCpyFilterType);
    v.Text(m::PrnExType.Name, a.PrnExType);
    v.Text(m::PrnCpyFilterKey.Name, a.PrnCpyFilterKey);
    v.Wide(m::PrnOutDir.Name, a.PrnOutDir);
    v.Text(m::PrnOutCopy.Name, a.PrnOutCopy);
    v.Bool(m::PrnOutZip.Name, a.PrnOutZip);
    v.Text(m::MakeEinvCopy.Name, a.MakeEinvCopy);
    v.Int(m::PrintDpi.Name, a.PrintDpi);
    v.Int(m::PageSize.Name, a.PageSize);
    v.Int(m::UserWidth.Name, a.UserWidth);
    v.Int(m::UserHeight.Name, a.UserHeight);
    v.Int(m::PaperSource.Name, a.PaperSource);
    v.Int(m::Orientation.Name, a.Orientation);
    v.Int(m::Duplex.Name, a.Duplex);
    v.Int(m::Copies.Name, a.Copies);
    v.Text(m::Font.Name, a.Font);
    v.Bool(m::OpaqueText.Name, a.OpaqueText);
    v.Text(m::XmlFile.Name, a.XmlFile);
    // The raw text and barcode layouts are each stored as one string that the type's constructor
    // takes, so they go through Guarded with a callback of their own.
    v.Guarded(m::RawTextInfo.Name, [&] { a.RawTextInfo = cRAWTEXTINFO(reg.ReadString(m::RawTextInfo.Name)); });
    v.Guarded(m::Barcode39.Name, [&] { a.Barcode39 = cBAR39INFO(reg.ReadString(m::Barcode39.Name)); });
    v.Guarded(m::Barcode239.Name, [&] { a.Barcode239 = cBAR39INFO(reg.ReadString(m::Barcode239.Name)); });
    v.Int(m::MakeBarcode.Name, a.MakeBarcode);
    v.Text(m::BarDataSep.Name, a.BarDataSep);
    v.Guarded(m::Barcode128.Name, [&] { a.Barcode128 = cBAR128INFO(reg.ReadString(m::Barcode128.Name)); });
    v.Text(m::SubstitutionWord.Name, a.SubstitutionWord);
    v.Int(m::EmailFinding.Name, a.EmailFinding);
    v.Int(m::QrCodePosX.Name, a.QrCodePosX);
    v.Int(m::QrCodePosY.Name, a.QrCodePosY);
    v.Int(m::QrCodeWidth.Name, a.QrCodeWidth);
    v.Int(m::MyQrCodePosX.Name, a.MyQrCodePosX);
    v.Int(m::MyQrCodePosY.Name, a.MyQrCodePosY);
    v.Int(m::MyQrCodeWidth.Name, a.MyQrCodeWidth);
    v.Bool(m::MyMarkPrint.Name, a.MyMarkPrint);
    v.Int(m::MyMarkPosX.Name, a.MyMarkPosX);
    v.Int(m::MyMarkPosY.Name, a.MyMarkPosY);
    v.Text(m::MyMarkFont.Name, a.MyMarkFont);
}

} // namespace

// Appends to s.Maps without clearing it; RegReadSettings empties the list first, or a second read
// would double the definitions. Without a maps key the list is left as it is.
void cENVIRON::RegReadMaps(cSETTINGS& s)
{
    namespace m = settingstree::maps;
    const std::string maps_key = RegBase + "\\maps";
    try {
        cREADREG reg;
        if (!reg.KeyExists("\\" + maps_key))
            return;
        std::vector<std::string> names;
        if (reg.OpenKeyReadOnly("\\" + maps_key)) {
            // The names are copied and the key closed because the same object opens the subkeys
            // below.
            names = reg.GetKeyNames();
            reg.CloseKey();
        }
        // Names of equal number keep the registry's order.
        std::stable_sort(names.begin(), names.end(), CompareMapKeys);

        for (const std::string& name : names) {
            // The key's name is the definition's number; a name that is not a number gives 0.
            cIFKEYMAP map(StrToIntDef(name, 0));
            const std::string map_key = maps_key + "\\" + name;
            std::vector<std::string> actions;
            // A definition whose key cannot be opened is still added, with the defaults of
            // cIFKEYMAP and a single "Master" action.
            if (reg.OpenKeyReadOnly("\\" + map_key)) {
                cREGVALUES values(reg, *this);
                ReadDefinitionValues(values, map);
                // The action names must be fetched while the definition's key is still open.
                actions = reg.GetKeyNames();
                reg.CloseKey();
            }
            if (map.PageSeparator == 0)
                map.PageSeparator = 12;

            // A barcode set-up kept beside the actions is not one of them.
            std::erase_if(actions, [&](const std::string& name) {
                // Inside this lambda, name is the action's key and hides the definition's name of
                // the outer loop. A subkey that cannot be opened stays in the list.
                if (!reg.OpenKeyReadOnly("\\" + map_key + "\\" + name))
                    return false;
                const bool barcode = m::IsBarcodeSetupKey(reg.GetValueNames());
                reg.CloseKey();
                return barcode;
            });
            // Sorting and numbering come after the removal, so a barcode set-up takes up no
            // position: of three subkeys with one set-up among them, the two actions get j = 0 and
            // 1.
            std::stable_sort(actions.begin(), actions.end(), CompareActionKeys);
            for (std::size_t j = 0; j < actions.size(); ++j) {
                cPRACTION action("");
                // Set before the registry is read, so that an action without a stored name is
                // still called by its position.
                action.Aname = ActionPositionName(j);
                RegReadPrintAction(reg, map_key + "\\" + actions[j], action);
                map.Actions.push_back(std::move(action));
            }
            // Gives code that goes through the actions at least one to work with.
            if (map.Actions.empty())
                map.Actions.emplace_back("Master");
            s.Maps.push_back(std::move(map));
        }
    } catch (const std::exception& e) {
        // An exception that gets here ends the loop: definitions already added stay in s.Maps, the
        // one being built is lost.
        LogMessage(e.what());
    }
}

// Leaves the action unchanged when its key cannot be opened, and the caller adds it all the same.
// On a normal return no key opened here stays open, so the caller can go on using reg.
void cENVIRON::RegReadPrintAction(platform::TRegistry& reg, const std::string& key, cPRACTION& action)
{
    // The path is from the root whatever key the object has open.
    const std::string path = (!key.empty() && key[0] == '\\') ? key : "\\" + key;
    if (!reg.OpenKeyReadOnly(path))
        return;
    cREGVALUES values(reg, *this);
    ReadActionValues(values, action);
    reg.CloseKey();
}
