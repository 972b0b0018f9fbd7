// Writing one document definition into the settings tree: the 23 values of
// its key, the 40 values of each print action's key ("cp" and its place on
// the page), and the barcode settings that follow an action by its name.
// Everything here writes through registry objects that the caller opened
// inside the save's transaction.
#pragma once

#include "platform/registry/registry.h"
#include "support/settings/ifkeymap.h"
#include "support/settings/settingstree.h"

#include <cstdint>
#include <string>
#include <vector>

// The definition's 23 values, in the order of the tree; float_reset: the
// "Float fields reset" text as typed (stored unchanged). Put into a sink
// that has the registry object's writes.
template <class Sink>
void PutDefinitionValues(Sink& reg, const cIFKEYMAP& d, const std::string& float_reset)
{
    reg.WriteInteger(settingstree::maps::Encoding.Name, d.Encoding);
    reg.WriteWideString(settingstree::maps::EscFile.Name, d.EscFile);
    reg.WriteWideString(settingstree::maps::FileTypesOther.Name, d.FileTypesOther);
    reg.WriteString(settingstree::maps::GenericFilter.Name, d.GenericFilter);
    reg.WriteInteger(settingstree::maps::GenFilterType.Name, d.GenFilterType);
    reg.WriteInteger(settingstree::maps::RejectFilterTab.Name, d.RejectFilterTab);
    reg.WriteInteger(settingstree::maps::LinesPerPage.Name, d.LinesPerPage);
    reg.WriteInteger(settingstree::maps::PageSeparator.Name, d.PageSeparator);
    reg.WriteBool(settingstree::maps::ProcessCRasNL.Name, d.ProcessCRasNL);
    reg.WriteInteger(settingstree::maps::FirstPageLine.Name, d.FirstPageLine);
    reg.WriteInteger(settingstree::maps::FirstLinePos.Name, d.FirstLinePos);
    reg.WriteInteger(settingstree::maps::LastLinePos.Name, d.LastLinePos);
    reg.WriteInteger(settingstree::maps::LastLinePos2.Name, d.LastLinePos2);
    reg.WriteInteger(settingstree::maps::FirstItemPos.Name, d.FirstItemPos);
    reg.WriteString(settingstree::maps::FirstFooterPos.Name, d.FirstFooterPos);
    reg.WriteString(settingstree::maps::FloatFieldReset.Name, float_reset);
    reg.WriteBool(settingstree::maps::SaveImage.Name, d.SaveImage);
    reg.WriteInteger(settingstree::maps::TxtDbPref.Name, d.TxtDbPref);
    reg.WriteBool(settingstree::maps::ForwardEafdss.Name, d.ForwardEafdss);
    reg.WriteWideString(settingstree::maps::ScanFolder.Name, d.ScanFolder);
    reg.WriteString(settingstree::maps::ScanModel.Name, d.ScanModel);
    reg.WriteBool(settingstree::maps::EafdssPackage.Name, d.EafdssPackage);
    reg.WriteString(settingstree::maps::InitialWord.Name, d.InitialWord);
}
void WriteDefinitionValues(platform::TRegistry& reg, const cIFKEYMAP& definition, const std::string& float_reset);

// The record made ready to be written: the substitution word without
// trailing blanks, the mark font without blanks around it, the e-invoice
// copy as three numbers.
void NormalisePrintAction(cPRACTION& action);
// The 40 values of a (normalised) print action, in the order of the tree,
// put into a sink that has the registry object's writes (a registry
// object, or a list of the texts shown).
template <class Sink>
void PutPrintActionValues(Sink& reg, const cPRACTION& a)
{
    reg.WriteString(settingstree::maps::Aname.Name, a.Aname);
    reg.WriteString(settingstree::maps::ServerIp.Name, a.ServerIp);
    // Printer names are kept as the print system gives them.
    reg.WriteWideString(settingstree::maps::Printer.Name, a.Printer);
    reg.WriteInteger(settingstree::maps::PrnTimeout.Name, a.PrnTimeout);
    reg.WriteWideString(settingstree::maps::PrnOutDir.Name, a.PrnOutDir);
    reg.WriteString(settingstree::maps::PrnOutCopy.Name, a.PrnOutCopy);
    reg.WriteString(settingstree::maps::PrnExType.Name, a.PrnExType);
    reg.WriteString(settingstree::maps::PrnCpyFilterKey.Name, a.PrnCpyFilterKey);
    reg.WriteInteger(settingstree::maps::PrnCpyFilterType.Name, a.PrnCpyFilterType);
    reg.WriteBool(settingstree::maps::PrnOutZip.Name, a.PrnOutZip);
    reg.WriteString(settingstree::maps::MakeEinvCopy.Name, a.MakeEinvCopy);
    reg.WriteInteger(settingstree::maps::PrintDpi.Name, a.PrintDpi);
    reg.WriteInteger(settingstree::maps::PageSize.Name, a.PageSize);
    reg.WriteInteger(settingstree::maps::UserWidth.Name, a.UserWidth);
    reg.WriteInteger(settingstree::maps::UserHeight.Name, a.UserHeight);
    reg.WriteInteger(settingstree::maps::PaperSource.Name, a.PaperSource);
    reg.WriteInteger(settingstree::maps::Orientation.Name, a.Orientation);
    reg.WriteInteger(settingstree::maps::Duplex.Name, a.Duplex);
    reg.WriteInteger(settingstree::maps::Copies.Name, a.Copies);
    reg.WriteString(settingstree::maps::Font.Name, a.Font);
    reg.WriteBool(settingstree::maps::OpaqueText.Name, a.OpaqueText);
    reg.WriteString(settingstree::maps::XmlFile.Name, a.XmlFile);
    reg.WriteString(settingstree::maps::RawTextInfo.Name, RawTextInfoToStr(a.RawTextInfo));
    reg.WriteInteger(settingstree::maps::MakeBarcode.Name, a.MakeBarcode);
    reg.WriteString(settingstree::maps::Barcode39.Name, Bar39InfoToStr(a.Barcode39));
    reg.WriteString(settingstree::maps::Barcode239.Name, Bar39InfoToStr(a.Barcode239));
    reg.WriteString(settingstree::maps::BarDataSep.Name, a.BarDataSep);
    reg.WriteString(settingstree::maps::Barcode128.Name, Bar128InfoToStr(a.Barcode128));
    reg.WriteInteger(settingstree::maps::EmailFinding.Name, a.EmailFinding);
    reg.WriteString(settingstree::maps::SubstitutionWord.Name, a.SubstitutionWord);
    reg.WriteInteger(settingstree::maps::QrCodePosX.Name, a.QrCodePosX);
    reg.WriteInteger(settingstree::maps::QrCodePosY.Name, a.QrCodePosY);
    reg.WriteInteger(settingstree::maps::QrCodeWidth.Name, a.QrCodeWidth);
    reg.WriteInteger(settingstree::maps::MyQrCodePosX.Name, a.MyQrCodePosX);
    reg.WriteInteger(settingstree::maps::MyQrCodePosY.Name, a.MyQrCodePosY);
    reg.WriteInteger(settingstree::maps::MyQrCodeWidth.Name, a.MyQrCodeWidth);
    reg.WriteBool(settingstree::maps::MyMarkPrint.Name, a.MyMarkPrint);
    reg.WriteInteger(settingstree::maps::MyMarkPosX.Name, a.MyMarkPosX);
    reg.WriteInteger(settingstree::maps::MyMarkPosY.Name, a.MyMarkPosY);
    reg.WriteString(settingstree::maps::MyMarkFont.Name, a.MyMarkFont);
}
void WritePrintActionValues(platform::TRegistry& reg, const cPRACTION& action);
// "a;b;c" of the e-invoice copy as "%d;%d;%d": the leading numbers of a
// and b ("Without" is 0), then 0 for "Master" (or a number 0) and 1 for
// anything else ("Copy", a number other than 0).
std::string EinvCopyStoredText(const std::string& text);

// The barcode values of one key ("MRV_..."), as stored.
struct cREGVALUE {
    std::string Name;
    platform::TRegDataType Type = platform::rdUnknown;
    std::string Text;
    std::int32_t Number = 0;
    std::string Bytes;
};
using cBARCODESET = std::vector<cREGVALUE>;

// The barcode values of the key (path below HKEY_LOCAL_MACHINE, no
// leading "\"); empty when the key or the values are missing.
cBARCODESET ReadBarcodeSet(const std::string& path);
// Writes the values into the open key.
void WriteBarcodeSet(platform::TRegistry& reg, const cBARCODESET& set);
// Copies the barcode values of one key to another (made when missing);
// nothing happens when the first has none. False when the second cannot
// be opened or a value is refused.
bool CopyBarcodeSet(const std::string& from, const std::string& to);

// A name that may name a key of its own beside the action keys: not
// empty, and no "\" (which would make a key below another).
bool IsKeyName(const std::string& name);

// Makes ready the definition's key (path below HKEY_LOCAL_MACHINE) for the
// actions of a save: removes the action keys of the last save ("cp" and a
// number); turns an action key of an older installation (any other name
// holding action values) into what it also is, the barcode settings of the
// action of that name, by removing its action values; removes the barcode
// values of the keys named in moved (the names the page's actions had when
// it was loaded, their settings rewritten under the new names); a key left
// without values or subkeys goes.
void ClearActionKeys(const std::string& path, const std::vector<std::string>& moved);
