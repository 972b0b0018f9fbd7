/*
 * Ties each definition in the settings tree to the cSETTINGS member that holds its value. The
 * table keeps the definition's address and a pointer to member, not a value, so one table serves
 * every cSETTINGS object. Code that walks all settings takes the whole list, and code that has a
 * single definition in hand looks its row up with FindSettingBinding.
 */
#include "support/environ/settingmembers.h"

namespace tree = settingstree;

// Built on the first call and kept until the program ends, so references to the list and pointers
// to its rows stay valid. The member's type picks the variant's alternative: a bool member is
// stored as a pointer to a bool member, a std::string member as one to a std::string. A member of
// a type that the variant does not list needs a new alternative there first. A new setting gets
// its row at the place it has in BaseValues().
const std::vector<cSETTINGBINDING>& SettingBindings()
{
    static const std::vector<cSETTINGBINDING> bindings = {
        {&tree::Capture, &cSETTINGS::Capture},
        {&tree::AcceptTcp, &cSETTINGS::AcceptTcp},
        {&tree::BatchType, &cSETTINGS::BatchType},
        {&tree::MySetGreek, &cSETTINGS::MySetGreek},
        {&tree::AllowSourceEdit, &cSETTINGS::AllowSourceEdit},
        {&tree::StationId, &cSETTINGS::StationId},
        {&tree::TempAscii, &cSETTINGS::TempAscii},
        {&tree::RdbmsTempDir, &cSETTINGS::RdbmsTempDir},
        {&tree::ScanMetaDir, &cSETTINGS::ScanMetaDir},
        {&tree::UqueriesDir, &cSETTINGS::UqueriesDir},
        {&tree::UqryTimeout, &cSETTINGS::UqryTimeout},
        {&tree::ScanEmailDir, &cSETTINGS::ScanEmailDir},
        {&tree::ScanEmailDbms, &cSETTINGS::ScanEmailDbms},
        {&tree::ScanHRDir, &cSETTINGS::ScanHRDir},
        {&tree::ScanHRDbms, &cSETTINGS::ScanHRDbms},
        {&tree::MoveVerify, &cSETTINGS::MoveVerify},
        {&tree::DbtWaitTime, &cSETTINGS::DbtWaitTime},
        {&tree::RestWaitTime, &cSETTINGS::RestWaitTime},
        {&tree::ScanWaitTime, &cSETTINGS::ScanWaitTime},
        {&tree::TaxWaitTime, &cSETTINGS::TaxWaitTime},
        {&tree::KeepBranchIdProp, &cSETTINGS::KeepBranchIdProp},
        {&tree::Printing, &cSETTINGS::Printing},
        {&tree::DebugFlags, &cSETTINGS::DebugFlags},
        {&tree::ListenPort, &cSETTINGS::ListenPort},
        {&tree::TcpTimeout, &cSETTINGS::TcpTimeout},
        {&tree::ZipMaxUnpackedMB, &cSETTINGS::ZipMaxUnpackedMB},
        {&tree::ZipMaxRatio, &cSETTINGS::ZipMaxRatio},
        {&tree::PSTimerCheck, &cSETTINGS::PSTimerCheck},
        {&tree::PrnServiceCheck, &cSETTINGS::PrnServiceCheck},
        {&tree::FileRetryTime, &cSETTINGS::FileRetryTime},
        {&tree::DbRetryTimeout, &cSETTINGS::DbRetryTimeout},
        {&tree::MvFilesInterval, &cSETTINGS::MvFilesInterval},
        {&tree::EmailScanInterval, &cSETTINGS::EmailScanInterval},
        {&tree::HRScanInterval, &cSETTINGS::HRScanInterval},
        {&tree::EmailSendInterval, &cSETTINGS::EmailSendInterval},
        {&tree::RescanXmlForEmail, &cSETTINGS::RescanXmlForEmail},
        {&tree::SendFilePriority, &cSETTINGS::SendFilePriority},
        {&tree::BarcDllPath, &cSETTINGS::BarcDllPath},
        {&tree::ps2pdf_cmd, &cSETTINGS::ps2pdf_cmd},
        {&tree::ps2pdf_params, &cSETTINGS::ps2pdf_params},
        {&tree::SmtpHostPort, &cSETTINGS::SmtpHostPort},
        {&tree::SmtpFrom, &cSETTINGS::SmtpFrom},
        {&tree::SmtpCc, &cSETTINGS::SmtpCc},
        {&tree::SmtpBcc, &cSETTINGS::SmtpBcc},
        {&tree::SmtpSubject, &cSETTINGS::SmtpSubject},
        {&tree::SmtpUser, &cSETTINGS::SmtpUser},
        {&tree::SmtpPassword, &cSETTINGS::SmtpPassword},
        {&tree::SmtpTls, &cSETTINGS::SmtpTls},
        {&tree::EmailSendFolder, &cSETTINGS::EmailSendFolder},
        {&tree::DeliveryRoots, &cSETTINGS::DeliveryRoots},
        {&tree::PriceListFile, &cSETTINGS::PriceListFile},
        {&tree::EmailSendHow, &cSETTINGS::EmailSendHow},
        {&tree::EmailSendAt, &cSETTINGS::EmailSendAt},
        {&tree::ADrunAt, &cSETTINGS::ADrunAt},
        {&tree::RestartAt, &cSETTINGS::RestartAt},
        {&tree::ADloadAfter, &cSETTINGS::ADloadAfter},
        {&tree::file_upd_ms, &cSETTINGS::file_upd_ms},
        {&tree::keep_logs_for, &cSETTINGS::keep_logs_for},
        {&tree::keep_ps_for, &cSETTINGS::keep_ps_for},
        {&tree::EmailDbIdx, &cSETTINGS::EmailDbIdx},
    };
    return bindings;
}

// The search compares addresses, not names or contents: def must be the very object in
// settingstree that the table points to, and a copy of it finds nothing. The result points into
// the shared list, so the caller does not free it. Callers must be ready for null, as not every
// definition has a row.
const cSETTINGBINDING* FindSettingBinding(const cSETTINGDEF& def)
{
    for (const cSETTINGBINDING& b : SettingBindings())
        if (b.Def == &def)
            return &b;
    return nullptr;
}
