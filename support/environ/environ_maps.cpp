// The document definitions ("maps" under the base key) and their print
// actions.
#include "support/environ/environ.h"

#include "platform/registry/registry.h"
#include "support/environ/regvalues.h"
#include "support/text/strsplit.h"
#include "support/text/strutil.h"

#include <algorithm>

namespace {

void ReadDefinitionValues(cREGVALUES& v, cIFKEYMAP& map)
{
    platform::TRegistry& reg = v.Registry();
    v.Bool("ProcessCRasNL", map.ProcessCRasNL);
    v.Bool("ForwardEafdss", map.ForwardEafdss);
    v.Bool("SaveImage", map.SaveImage);
    v.Bool("EafdssPackage", map.EafdssPackage);
    v.Guarded("PageSeparator",
              [&] { map.PageSeparator = static_cast<std::uint8_t>(reg.ReadInteger("PageSeparator")); });
    v.Int("Encoding", map.Encoding);
    v.Int("LinesPerPage", map.LinesPerPage);
    v.Int("FirstPageLine", map.FirstPageLine);
    v.Int("FirstLinePos", map.FirstLinePos);
    // A definition with a last line but no second last line gets 1.
    v.Guarded("LastLinePos", [&] {
        map.LastLinePos = reg.ReadInteger("LastLinePos");
        if (map.LastLinePos > 0)
            map.LastLinePos2 = 1;
    });
    v.Int("LastLinePos2", map.LastLinePos2);
    v.Int("FirstItemPos", map.FirstItemPos);
    v.Int("GenFilterType", map.GenFilterType);
    v.Int("RejectFilterTab", map.RejectFilterTab);
    v.Guarded("FloatFieldReset", [&] {
        cANSISTRSPLIT parts(reg.ReadString("FloatFieldReset"), ",", 3);
        for (unsigned i = 0; i < 3; ++i)
            map.FloatFieldReset[i] = StrToIntDef(parts[i], 0);
        // Columns count from 1 (0: none given). A column below that would
        // move the words in front of their line on every page, so it is
        // refused and the line stays as it is.
        for (unsigned i = 1; i < 3; ++i) {
            if (map.FloatFieldReset[i] < 0) {
                v.Log("Definition " + std::to_string(map.Id) + ": FloatFieldReset column " +
                      std::to_string(map.FloatFieldReset[i]) + " is below 1, ignored");
                map.FloatFieldReset[i] = 0;
            }
        }
    });
    v.Int("TxtDbPref", map.TxtDbPref);
    v.Text("Alias", map.Alias);
    v.Text("FirstFooterPos", map.FirstFooterPos);
    v.Wide("EscFile", map.EscFile);
    v.Wide("ScanFolder", map.ScanFolder);
    v.Text("ScanModel", map.ScanModel);
    v.Wide("FileTypesOther", map.FileTypesOther);
    v.Text("GenericFilter", map.GenericFilter);
    v.Text("InitialWord", map.InitialWord);
}

void ReadActionValues(cREGVALUES& v, cPRACTION& a)
{
    platform::TRegistry& reg = v.Registry();
    v.Text("Aname", a.Aname);
    v.Text("ServerIp", a.ServerIp);
    v.Wide("Printer", a.Printer);
    v.Int("PrnTimeout", a.PrnTimeout);
    v.Int("PrnCpyFilterType", a.PrnCpyFilterType);
    v.Text("PrnExType", a.PrnExType);
    v.Text("PrnCpyFilterKey", a.PrnCpyFilterKey);
    v.Wide("PrnOutDir", a.PrnOutDir);
    v.Text("PrnOutCopy", a.PrnOutCopy);
    v.Bool("PrnOutZip", a.PrnOutZip);
    v.Text("MakeEinvCopy", a.MakeEinvCopy);
    v.Int("PrintDpi", a.PrintDpi);
    v.Int("PageSize", a.PageSize);
    v.Int("UserWidth", a.UserWidth);
    v.Int("UserHeight", a.UserHeight);
    v.Int("PaperSource", a.PaperSource);
    v.Int("Orientation", a.Orientation);
    v.Int("Duplex", a.Duplex);
    v.Int("Copies", a.Copies);
    v.Text("Font", a.Font);
    v.Bool("OpaqueText", a.OpaqueText);
    v.Text("XmlFile", a.XmlFile);
    v.Guarded("RawTextInfo", [&] { a.RawTextInfo = cRAWTEXTINFO(reg.ReadString("RawTextInfo")); });
    v.Guarded("Barcode39", [&] { a.Barcode39 = cBAR39INFO(reg.ReadString("Barcode39")); });
    v.Guarded("Barcode239", [&] { a.Barcode239 = cBAR39INFO(reg.ReadString("Barcode239")); });
    v.Int("MakeBarcode", a.MakeBarcode);
    v.Text("BarDataSep", a.BarDataSep);
    v.Guarded("Barcode128", [&] { a.Barcode128 = cBAR128INFO(reg.ReadString("Barcode128")); });
    v.Text("SubstitutionWord", a.SubstitutionWord);
    v.Int("EmailFinding", a.EmailFinding);
    v.Int("QrCodePosX", a.QrCodePosX);
    v.Int("QrCodePosY", a.QrCodePosY);
    v.Int("QrCodeWidth", a.QrCodeWidth);
    v.Int("MyQrCodePosX", a.MyQrCodePosX);
    v.Int("MyQrCodePosY", a.MyQrCodePosY);
    v.Int("MyQrCodeWidth", a.MyQrCodeWidth);
    v.Bool("MyMarkPrint", a.MyMarkPrint);
    v.Int("MyMarkPosX", a.MyMarkPosX);
    v.Int("MyMarkPosY", a.MyMarkPosY);
    v.Text("MyMarkFont", a.MyMarkFont);
}

} // namespace

void cENVIRON::RegReadMaps(cSETTINGS& s)
{
    const std::string maps_key = RegBase + "\\maps";
    try {
        cREADREG reg;
        if (!reg.KeyExists("\\" + maps_key))
            return;
        std::vector<std::string> names;
        if (reg.OpenKeyReadOnly("\\" + maps_key)) {
            names = reg.GetKeyNames();
            reg.CloseKey();
        }
        // Names of equal number keep the registry's order.
        std::stable_sort(names.begin(), names.end(), CompareMapKeys);

        for (const std::string& name : names) {
            cIFKEYMAP map(StrToIntDef(name, 0));
            const std::string map_key = maps_key + "\\" + name;
            std::vector<std::string> actions;
            if (reg.OpenKeyReadOnly("\\" + map_key)) {
                cREGVALUES values(reg, *this);
                ReadDefinitionValues(values, map);
                actions = reg.GetKeyNames();
                reg.CloseKey();
            }
            if (map.PageSeparator == 0)
                map.PageSeparator = 12;

            std::stable_sort(actions.begin(), actions.end(), CompareActionKeys);
            for (std::size_t j = 0; j < actions.size(); ++j) {
                cPRACTION action("");
                action.Aname = ActionPositionName(j);
                RegReadPrintAction(reg, map_key + "\\" + actions[j], action);
                map.Actions.push_back(std::move(action));
            }
            if (map.Actions.empty())
                map.Actions.emplace_back("Master");
            s.Maps.push_back(std::move(map));
        }
    } catch (const std::exception& e) {
        LogMessage(e.what());
    }
}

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
