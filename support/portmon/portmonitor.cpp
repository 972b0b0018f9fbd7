/*
 * Installs the capture backend as a link in the scheduler's folder with a queue that uses it, and
 * takes both out of use again. Install makes its checks first, then changes the link, the port
 * command and the queue in that order. Two guard objects undo the first two changes in their
 * destructors unless Keep was called. Uninstall works the other way round, moving queues off the
 * port before the link goes. Paths and operator messages are 1253 text, converted to UTF-8 where
 * the file system needs it.
 */
#include "support/portmon/portmonitor.h"

#include "support/portmon/deviceuri.h"
#include "platform/base/text.h"
#include "platform/fs/fileops.h"
#include "platform/fs/filefind.h"
#include "platform/print/queueadmin.h"
#include "support/net/hostaddress.h"
#include "support/portmon/portlist.h"
#include "support/portmon/portmonkey.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

const char* const kCaptureQueue = "VPRT1";

namespace {

constexpr const char* kBackend = "orviktcpw";

std::string DefaultServerBin()
{
    const char* value = std::getenv("CUPS_SERVERBIN");
    // A variable that is set but empty counts as not set.
    return value && *value ? std::string(value) : std::string("/usr/lib/cups");
}

bool Exists(const std::string& path)
{
    std::error_code ec;
    // The error code form does not throw for a file system error but answers false. Links are
    // followed, so a link whose target is gone counts as missing.
    return std::filesystem::exists(std::filesystem::u8path(platform::Cp1253ToUtf8(path)), ec);
}

// Replaces what the link name holds with a link to target in one step, so
// that a job starting meanwhile finds the old backend or the new one; ""
// or the error's text.
std::string ReplaceLink(const std::filesystem::path& to, const std::filesystem::path& at)
{
    namespace fs = std::filesystem;
    // The temporary name lies in the same folder, because a rename replaces its target in one step
    // only within one file system: orviktcpw is prepared as .orviktcpw.new.
    const fs::path temp = at.parent_path() / ("." + at.filename().string() + ".new");
    std::error_code ec;
    // An interrupted run may have left the temporary link behind, and create_symlink fails on a
    // name that exists.
    fs::remove(temp, ec);
    fs::create_symlink(to, temp, ec);
    if (!ec)
        fs::rename(temp, at, ec);
    if (ec) {
        std::error_code ignored;
        // Uses its own error code, so that the cleanup does not overwrite the error about to be
        // reported.
        fs::remove(temp, ignored);
        return ec.message();
    }
    return {};
}

// The backend's link in the scheduler's backend folder, pointed at the
// installed backend; unless kept, put back as it was when this ends (the
// link it was, or nothing).
class cBACKENDLINK {
public:
    explicit cBACKENDLINK(const std::string& link) : at_(std::filesystem::u8path(platform::Cp1253ToUtf8(link))) {}
    ~cBACKENDLINK()
    {
        // Nothing is undone when Point failed or was not called, since then this object has not
        // replaced the link.
        if (!pointed_ || kept_)
            return;
        std::error_code ec;
        if (before_)
            ReplaceLink(*before_, at_);
        else
            std::filesystem::remove(at_, ec);
    }
    // Not copyable: each copy would undo the change again in its own destructor.
    cBACKENDLINK(const cBACKENDLINK&) = delete;
    cBACKENDLINK& operator=(const cBACKENDLINK&) = delete;

    std::string Point(const std::string& target)
    {
        std::error_code ec;
        // The old target has to be read before ReplaceLink, after which it is gone. before_ stays
        // empty when there was no link, and the destructor then removes the new one.
        if (std::filesystem::is_symlink(at_, ec))
            before_ = std::filesystem::read_symlink(at_, ec);
        const std::string error = ReplaceLink(std::filesystem::u8path(platform::Cp1253ToUtf8(target)), at_);
        pointed_ = error.empty();
        return error;
    }
    void Keep() { kept_ = true; }

private:
    std::filesystem::path at_;
    std::optional<std::filesystem::path> before_;
    bool pointed_ = false;
    bool kept_ = false;
};

// "PortCommand" written; unless kept, put back as it was when this ends
// (its old text, or no value).
class cPORTCOMMANDCHANGE {
public:
    cPORTCOMMANDCHANGE() = default;
    ~cPORTCOMMANDCHANGE()
    {
        if (written_ && !kept_)
            RestorePortCommand(before_);
    }
    cPORTCOMMANDCHANGE(const cPORTCOMMANDCHANGE&) = delete;
    cPORTCOMMANDCHANGE& operator=(const cPORTCOMMANDCHANGE&) = delete;

    platform::DWORD Write(const std::string& command)
    {
        // Read before the write, since this is the value the destructor puts back.
        before_ = SavedPortCommand();
        const platform::DWORD error = WritePortCommand(command);
        // A write that reports failure leaves written_ false, and the destructor then restores
        // nothing.
        written_ = error == platform::ERROR_SUCCESS;
        return error;
    }
    void Keep() { kept_ = true; }

private:
    cPORTCOMMANDSTATE before_;
    bool written_ = false;
    bool kept_ = false;
};

} // namespace

// Members are initialised in the order the class declares them, so folder_ can be worked out from
// program_folder_. It must use the member, as the parameter has been moved from by then.
cPORTMONITOR::cPORTMONITOR(std::string program_folder, std::string server_bin)
    : program_folder_(std::move(program_folder)),
      folder_(PortMonitorFolder(program_folder_)),
      server_bin_(server_bin.empty() ? DefaultServerBin() : std::move(server_bin))
{
}

cPORTMONITOR cPORTMONITOR::InKitFolder(const std::string& kit_folder, std::string server_bin)
{
    cPORTMONITOR monitor(kit_folder, std::move(server_bin));
    // Replaces the folder that the constructor derived. Both folders are now the same, so
    // PreparePortMonitorFolder copies nothing.
    monitor.folder_ = kit_folder;
    return monitor;
}

std::string cPORTMONITOR::PortMonitorFolder(const std::string& program_folder)
{
    std::string folder = program_folder;
    // Trailing slashes would make the folder its own parent: "/opt/prog/bin/" is cut to
    // "/opt/prog/bin" and gives "/opt/prog/spoolkit". A lone "/" is kept.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    const std::size_t slash = folder.rfind('/');
    if (slash == std::string::npos)
        return {};
    return folder.substr(0, slash) + "/spoolkit";
}

const std::vector<std::string>& cPORTMONITOR::KitFiles()
{
    // The backend, which needs nothing beside it, and the installer
    // program.
    static const std::vector<std::string> files{kBackend, "pmoninst"};
    return files;
}

std::string cPORTMONITOR::BackendLink() const
{
    return server_bin_ + "/backend/" + kBackend;
}

void cPORTMONITOR::PreparePortMonitorFolder() const
{
    if (folder_.empty())
        return;
    platform::ForceDirectories(folder_);
    for (const std::string& name : KitFiles()) {
        const std::string target = folder_ + "/" + name;
        // When both folders are the same, a missing file would otherwise be copied onto itself.
        if (folder_ != program_folder_ && !Exists(target))
            platform::CopyFile(program_folder_ + "/" + name, target, true);
    }
}

bool cPORTMONITOR::LocalIpAddress(std::string& address, std::string& message)
{
    // Cleared first, so that a failure does not leave an earlier address with the caller.
    address.clear();
    std::string host;
    if (const platform::DWORD error = GetLocalHostName(host)) {
        message = HostNameErrorText(error);
        return false;
    }
    const std::vector<std::string> addresses = HostIPv4Addresses(host);
    if (addresses.empty()) {
        message = "Host name " + host + " does not resolve to an IPv4 address!";
        return false;
    }
    address = addresses.front();
    return true;
}

std::string cPORTMONITOR::CaptureUri(const std::string& address, int port, const std::string& alias)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string encoded;
    // The loop variable is unsigned so that the shift and mask below give indexes from 0 to 15 for
    // bytes from 0x80 up.
    for (unsigned char c : platform::Cp1253ToUtf8(alias)) {
        // Everything outside this set is escaped, including "/", "#" and ":", so the alias cannot
        // end the path early: "A 1/B" becomes "A%201%2FB".
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += hex[c >> 4];
            encoded += hex[c & 15];
        }
    }
    return std::string(kBackend) + "://" + address + ":" + std::to_string(port) + "/" + encoded;
}

bool cPORTMONITOR::Install(const std::string& alias, int listen_port, std::vector<std::string>& messages) const
{
    // What can be checked is checked before anything changes.
    if (folder_.empty()) {
        messages.push_back("No port monitor folder beside " + program_folder_ + "!");
        return false;
    }
    PreparePortMonitorFolder();
    const std::string backend = folder_ + "/" + kBackend;
    // The copying reports nothing, so a kit file that could not be copied is noticed here, before
    // the link is pointed at it.
    if (!Exists(backend)) {
        messages.push_back("File not found: " + backend);
        return false;
    }
    std::string address, message;
    if (!LocalIpAddress(address, message)) {
        messages.push_back(message);
        return false;
    }
    if (alias.empty()) {
        messages.push_back("No document definition to capture for!");
        return false;
    }
    // A queue whose URI the backend refuses would stop at its first job:
    // the alias must reach the listener as it is written.
    const std::string uri = CaptureUri(address, listen_port, alias);
    TCaptureUri parsed;
    std::string why;
    // Runs the URI through the parser the other way and compares, which also applies its rules on
    // length and on special characters: an alias with "#" is encoded as %23 but still refused.
    if (!ParseCaptureUri(uri, parsed, why) || parsed.Alias != alias) {
        messages.push_back("The document definition " + alias + " cannot be captured: " + platform::Utf8ToCp1253(why));
        return false;
    }

    // Each change is undone when a later one fails: a failed install leaves
    // the backend's link and "PortCommand" as it found them.
    cBACKENDLINK link(BackendLink());
    // From here on every early return undoes what was done. The guards are destroyed in reverse
    // order, so "PortCommand" is restored before the link.
    if (const std::string error = link.Point(backend); !error.empty()) {
        messages.push_back("Could not install " + BackendLink() + ": " + error);
        return false;
    }
    cPORTCOMMANDCHANGE command;
    if (command.Write(MakePortCommand(address)) != platform::ERROR_SUCCESS) {
        messages.push_back("Failed to open registry for update!");
        return false;
    }
    std::string said;
    // The queue comes last, so no later step can fail and it needs no guard of its own.
    if (platform::AddQueue(kCaptureQueue, uri, said) != 0) {
        messages.push_back(std::string("Could not make the print queue ") + kCaptureQueue + ": " + said);
        return false;
    }
    // Only now are the changes permanent; a return before both calls would take them back.
    command.Keep();
    link.Keep();
    messages.push_back("Done!");
    return true;
}

bool cPORTMONITOR::DetachCapturePort(std::vector<std::string>& messages)
{
    std::vector<platform::TQueueDevice> queues;
    if (const platform::DWORD error = platform::ListQueueDevices(queues)) {
        messages.push_back(std::string("Could not list the print queues: ") + platform::ErrorText(error));
        return false;
    }
    // One queue that cannot be moved does not stop the loop; the others are still tried and the
    // result turns false.
    bool all = true;
    for (const platform::TQueueDevice& queue : queues) {
        // A queue has one device, so its port list is that one port, even
        // when the URI holds a comma.
        std::string remaining;
        // JoinPortList quotes a URI with a comma, so the split inside RemovePortFromList gives it
        // back as one item. A capture URI becomes "VPRT1:", its removal leaves "LPT1:", and
        // DeviceOfPort turns that into "parallel:/dev/lp0". For other queues the call returns
        // false and they are skipped.
        if (!RemovePortFromList(JoinPortList({PortOfDevice(queue.DeviceUri)}), kPortName, remaining))
            continue;
        std::string said;
        if (platform::SetQueueDevice(queue.Name, DeviceOfPort(remaining), said) != 0) {
            messages.push_back("Could not move " + platform::Utf8ToCp1253(queue.Name) + " off " + kPortName + ": " +
                               platform::Utf8ToCp1253(said));
            all = false;
        }
    }
    return all;
}

bool cPORTMONITOR::Uninstall(std::vector<std::string>& messages) const
{
    // The queues have to be moved first: with the link gone, one still on the capture port would
    // name a backend that the scheduler cannot find.
    if (!DetachCapturePort(messages))
        return false;
    std::error_code ec;
    const std::filesystem::path link = std::filesystem::u8path(platform::Cp1253ToUtf8(BackendLink()));
    // Only a link is removed. A plain file of that name is left alone, and a link that is already
    // missing counts as success, so the uninstall can be repeated.
    if (std::filesystem::is_symlink(link, ec) && !std::filesystem::remove(link, ec)) {
        messages.push_back("Could not remove " + BackendLink() + ": " + ec.message());
        return false;
    }
    messages.push_back("Done!");
    return true;
}
