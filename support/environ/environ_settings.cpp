// The general settings reader: the values of the base key, the default
// folders, the port monitor's and the tax-signing spooler's folders, the
// document definitions, and the values every program of the machine must
// agree on (station number, spool root, port monitor folder), written back
// at the first start.
#include "support/environ/environ.h"

#include "platform/fs/fileops.h"
#include "platform/fs/filefind.h"
#include "platform/fs/folders.h"
#include "platform/base/random.h"
#include "platform/registry/registry.h"
#include "platform/proc/cmdline.h"
#include "platform/fs/searchpath.h"
#include "platform/base/text.h"
#include "support/environ/msgbox.h"
#include "support/settings/parambase.h"
#include "support/environ/regvalues.h"
#include "support/text/widetext.h"

#include <cerrno>

namespace {

const char kSpoolerKey[] = "\\SOFTWARE\\Tesk Marlov\\Tesk Spooler";
const char kLevySpoolerKey[] = "\\SOFTWARE\\Tesk Marlov\\LevySpooler";
const char kDefaultPs2PdfParams[] =
    "-dBATCH -dNOPAUSE -dNOOUTERSAVE -dUseCIEColor -sProcessColorModel=DeviceCMYK -sDEVICE=pdfwrite";
// Station numbers are drawn from 1 to 99,999,999.
constexpr std::uint32_t kLastStationId = 99999999;

std::string WithSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

// The name of a -d/-s definition ("NOSAFER" of "-dNOSAFER=true"), or empty
// when arg is none.
std::string_view DefinitionName(std::string_view arg)
{
    if (arg.size() < 3 || arg[0] != '-' || std::string_view("dDsS").find(arg[1]) == std::string_view::npos)
        return {};
    arg.remove_prefix(2);
    return arg.substr(0, arg.find_first_of("=#"));
}

// Whether a Ghostscript argument takes back what -dSAFER forbids, or names
// the output file the conversion chooses itself.
bool UnsafeGhostscriptParam(std::string_view arg)
{
    if (arg.rfind("--permit-", 0) == 0 || arg == "-o" || arg.rfind("-o", 0) == 0 ||
        (!arg.empty() && arg[0] == '@'))
        return true;
    const std::string name = platform::AnsiUpperCase(std::string(DefinitionName(arg)));
    return name == "SAFER" || name == "NOSAFER" || name == "DELAYSAFER" || name == "NOSAFETY" ||
           name == "OUTPUTFILE";
}

// The parameters without those that UnsafeGhostscriptParam refuses, each
// refused one logged.
std::string SafeGhostscriptParams(cENVIRON& env, const std::string& params)
{
    const std::vector<std::string> args = platform::CommandLineToArgv("gs " + params);
    std::string kept;
    bool refused = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (UnsafeGhostscriptParam(args[i])) {
            std::string what = args[i];
            if (what == "-o" && i + 1 < args.size())
                what += " " + args[++i]; // and its file
            env.LogMessage("ps2pdf_params: " + what + " refused, Ghostscript runs with -dSAFER");
            refused = true;
            continue;
        }
        if (!kept.empty())
            kept += ' ';
        const bool quote = args[i].empty() || args[i].find_first_of(" \t\"") != std::string::npos;
        kept += quote ? "\"" + args[i] + "\"" : args[i];
    }
    return refused ? kept : params;
}

// The general values in the order they are read.
void ReadGeneralValues(cREGVALUES& v, cSETTINGS& s)
{
    v.Bool("Capture", s.Capture);
    v.Bool("AcceptTcp", s.AcceptTcp);
    v.Bool("BatchType", s.BatchType);
    v.Bool("MySetGreek", s.MySetGreek);
    v.Bool("AllowSourceEdit", s.AllowSourceEdit);
    v.Int("StationId", s.StationId);
    v.WideVia1253("TempAscii", s.TempAscii);
    v.Text("RdbmsTempDir", s.RdbmsTempDir);
    v.Text("ScanMetaDir", s.ScanMetaDir);
    v.Text("UqueriesDir", s.UqueriesDir);
    v.Int("UqryTimeout", s.UqryTimeout);
    v.Text("ScanEmailDir", s.ScanEmailDir);
    v.Text("ScanEmailDbms", s.ScanEmailDbms);
    v.Text("ScanHRDir", s.ScanHRDir);
    v.Text("ScanHRDbms", s.ScanHRDbms);
    v.Int("MoveVerify", s.MoveVerify);
    v.Int("DbtWaitTime", s.DbtWaitTime);
    v.Int("RestWaitTime", s.RestWaitTime);
    v.Int("ScanWaitTime", s.ScanWaitTime);
    v.Int("TaxWaitTime", s.TaxWaitTime);
    v.Bool("KeepBranchIdProp", s.KeepBranchIdProp);
    v.Bool("Printing", s.Printing);
    v.Int("DebugFlags", s.DebugFlags);
    v.Int("ListenPort", s.ListenPort);
    v.Int("TcpTimeout", s.TcpTimeout);
    v.Int("ZipMaxUnpackedMB", s.ZipMaxUnpackedMB);
    v.Int("ZipMaxRatio", s.ZipMaxRatio);
    v.Int("PSTimerCheck", s.PSTimerCheck);
    v.Bool("PrnServiceCheck", s.PrnServiceCheck);
    v.Int("FileRetryTime", s.FileRetryTime);
    v.Int("DbRetryTimeout", s.DbRetryTimeout);
    v.Int("MvFilesInterval", s.MvFilesInterval);
    v.Int("EmailScanInterval", s.EmailScanInterval);
    v.Int("HRScanInterval", s.HRScanInterval);
    v.Int("EmailSendInterval", s.EmailSendInterval);
    v.Bool("RescanXmlForEmail", s.RescanXmlForEmail);
    v.Int("SendFilePriority", s.SendFilePriority);
    v.Text("BarcDllPath", s.BarcDllPath);
    v.Text("ps2pdf_cmd", s.ps2pdf_cmd);
    v.Text("ps2pdf_params", s.ps2pdf_params);
    v.Text("SmtpHostPort", s.SmtpHostPort);
    v.Text("SmtpFrom", s.SmtpFrom);
    v.Text("SmtpCc", s.SmtpCc);
    v.Text("SmtpBcc", s.SmtpBcc);
    v.Text("SmtpSubject", s.SmtpSubject);
    v.Text("SmtpUser", s.SmtpUser);
    v.Text("SmtpPassword", s.SmtpPassword);
    v.Bool("SmtpTls", s.SmtpTls);
    v.Text("EmailSendFolder", s.EmailSendFolder);
    v.Text("DeliveryRoots", s.DeliveryRoots);
    v.Text("PriceListFile", s.PriceListFile);
    v.Int("EmailSendHow", s.EmailSendHow);
    v.Int("EmailSendAt", s.EmailSendAt);
    v.Int("ADrunAt", s.ADrunAt);
    v.Int("RestartAt", s.RestartAt);
    v.Int("ADloadAfter", s.ADloadAfter);
    v.Int("file_upd_ms", s.file_upd_ms);
    v.Int("keep_logs_for", s.keep_logs_for);
    v.Int("keep_ps_for", s.keep_ps_for);
    v.Int("EmailDbIdx", s.EmailDbIdx);
}

// Opens key (from the root, created when missing) for writing and runs
// write; a failure is logged and the reader goes on.
template <class Write>
void WriteBack(cENVIRON& env, const std::string& key, Write&& write)
{
    try {
        platform::TRegistry reg(platform::KEY_ALL_ACCESS);
        reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
        if (!reg.OpenKey(key, true)) {
            env.LogMessage("Failed to open registry for writing (" + key + ")");
            return;
        }
        write(reg);
    } catch (const std::exception& e) {
        env.LogMessage(e.what());
    }
}

} // namespace

void cENVIRON::RegReadSettings()
{
    UpdateSettings([this](cSETTINGS& s) { RegReadSettings(s); });
}

void cENVIRON::RegReadSettings(cSETTINGS& s)
{
    const std::string base_key = "\\" + RegBase;

    // 1. The definitions are read again from scratch.
    s.Maps.clear();

    // 2. The general values.
    try {
        cREADREG reg;
        if (reg.KeyExists(base_key) && reg.OpenKeyReadOnly(base_key)) {
            cREGVALUES values(reg, *this);
            ReadGeneralValues(values, s);
            reg.CloseKey();
        }
    } catch (const std::exception& e) {
        LogMessage(e.what());
    }

    // 3. The default folders under the data folder.
    const std::string data = WithSlash(DataDir);
    if (s.RdbmsTempDir.empty())
        s.RdbmsTempDir = data + "rdbms";
    if (s.ScanMetaDir.empty())
        s.ScanMetaDir = data + "scanmeta";
    s.SrvDataDir = data + "srvdata";
    if (s.UqueriesDir.empty())
        s.UqueriesDir = data + "uqueries";
    for (const std::string* folder : {&s.RdbmsTempDir, &s.ScanMetaDir, &s.SrvDataDir, &s.UqueriesDir})
        platform::ForceDirectories(*folder);

    // 4. The port monitor's temporary folder.
    try {
        cREADREG reg;
        if (reg.KeyExists(kSpoolerKey) && reg.OpenKeyReadOnly(kSpoolerKey)) {
            cREGVALUES values(reg, *this);
            values.Text("FirstTempDir", s.FirstTempDir);
            reg.CloseKey();
        }
    } catch (const std::exception& e) {
        LogMessage(e.what());
    }

    // 5. The tax-signing spooler's folders.
    if (!ReadLevySpoolerXml(s))
        RegReadLevySpoolerMailDir(s.MailDataPath, this);

    // 6. The document definitions and their print actions.
    RegReadMaps(s);

    // 7. The station number, the first half of every document key: drawn
    // once from the secure random source and kept in the registry, so that
    // machines do not share document keys and a restart does not renumber.
    if (s.StationId < 1) {
        std::uint32_t id = 0;
        if (!platform::SecureRandomRange(1, kLastStationId, id)) {
            LogMessage("StationId could not be generated, error " +
                       std::to_string(platform::WinErrorFromErrno(errno)));
        } else {
            s.StationId = static_cast<std::int32_t>(id);
            WriteBack(*this, base_key, [&](platform::TRegistry& reg) {
                reg.WriteInteger("StationId", s.StationId);
            });
        }
    }

    // The temporary folder, for the spool root and the port monitor's
    // folder; empty (and logged) when there is none, which ends the reader.
    auto temp_folder = [this] {
        std::string temp = platform::TempFolder();
        if (temp.empty())
            LogMessage("GetTempPath() failed! System error " + std::to_string(platform::ERROR_PATH_NOT_FOUND));
        return temp;
    };

    // 8. The spool root.
    if (s.TempAscii.empty()) {
        const std::string temp = temp_folder();
        if (temp.empty())
            return;
        s.TempAscii = platform::WideFrom1253(temp);
        WriteBack(*this, base_key, [&](platform::TRegistry& reg) { reg.WriteString("TempAscii", temp); });
    }

    // 9. Where suspicious PostScript input is kept.
    const std::string pskeep = WithSlash(platform::WideTo1253(s.TempAscii)) + "pskeep";
    if (platform::ForceDirectories(pskeep) != 0)
        LogMessage("Could not create " + pskeep);

    // 10. The port monitor's folder, shared with the port monitor.
    if (s.FirstTempDir.empty()) {
        const std::string temp = temp_folder();
        if (temp.empty())
            return;
        s.FirstTempDir = temp + "/pmon";
        platform::ForceDirectories(s.FirstTempDir);
        WriteBack(*this, kSpoolerKey,
                  [&](platform::TRegistry& reg) { reg.WriteString("FirstTempDir", s.FirstTempDir); });
    }

    // 11. Ghostscript: the system's gs unless a command is configured.
    if (s.ps2pdf_cmd.empty())
        s.ps2pdf_cmd = platform::SearchProgramPath("gs");

    // 12. Ghostscript always runs with -dSAFER; parameters that would open
    // file writes again, or write its output elsewhere, are refused here.
    if (s.ps2pdf_params.empty())
        s.ps2pdf_params = kDefaultPs2PdfParams;
    else
        s.ps2pdf_params = SafeGhostscriptParams(*this, s.ps2pdf_params);
}

bool cENVIRON::ReadLevySpoolerXml(cSETTINGS& s)
{
    std::u16string my_path;
    ReadMyPath(&my_path);
    const std::string file = WithSlash(platform::WideTo1253(my_path)) + "levyspooler.xml";
    if (!platform::FileExists(file))
        return false;
    cPARAMBASE2 xml(platform::WideFrom1253(file), "LevySpooler");
    if (!xml.Current())
        return false;
    pugi::xml_node client = xml.Current().child("ClientSaveDir");
    if (!client)
        return false;
    s.ClientSaveDir = cWIDE(client).AsAnsi();
    pugi::xml_node mail = xml.Current().child("MailDataPath");
    s.MailDataPath = mail ? cWIDE(mail).AsAnsi() : WithSlash(s.ClientSaveDir) + "mail";
    return true;
}

void RegReadLevySpoolerMailDir(std::string& mail_dir, cENVIRON* env)
{
    if (!env)
        env = TheEnviron;
    try {
        cREADREG reg;
        if (!reg.KeyExists(kLevySpoolerKey) || !reg.OpenKeyReadOnly(kLevySpoolerKey))
            return;
        if (!reg.ValueExists("ClientSaveDir"))
            return;
        const std::string folder = reg.ReadString("ClientSaveDir");
        if (!folder.empty())
            mail_dir = WithSlash(folder) + "mail";
    } catch (const std::exception& e) {
        if (env)
            env->LogMessage(e.what());
    }
}
