/*
 * Starts an external tool that binds client addresses on a gateway and turns its result file into
 * a return code. The row form of ExecIP2HW reads server and login from the database and passes
 * them to the direct form. That one finds the tool with GetIP2HW, builds the arguments, feeds the
 * password through standard input, waits within a limit and lets RetIP2HW read the file. Every
 * outcome of a started or refused run is also written to the log.
 */
#include "transport/binding/ip2hw.h"

#include "transport/util/fields.h"
#include "package/function/teskfunction.h"
#include "transport/util/settings.h"
#include "transport/util/split.h"
#include "transport/wire/stream.h"

#include "platform/base/text.h"
#include "platform/db/db.h"
#include "platform/net/socket.h"
#include "platform/proc/process.h"
#include "platform/proc/sysinfo.h"
#include "platform/registry/registry.h"

#include <deque>
#include <fstream>

namespace encdec {

namespace {

const char* const TOOL_NAME = "gathlo.exe";
const char* const IP2HW_LOG = "C:\\IP2HW.LOG";

// The command line as the log shows it.
std::string Shown(const std::vector<std::string>& argv)
{
    std::string text;
    for (const auto& a : argv) {
        if (!text.empty())
            text += ' ';
        // Quotes are added only so that the log shows where an argument with blanks, or an empty
        // one, begins and ends. The tool gets the separate values, not this text.
        text += a.find_first_of(" \t\"") == std::string::npos && !a.empty() ? a : "\"" + a + "\"";
    }
    return text;
}

std::string ServerForTool(const std::string& server)
{
    std::vector<platform::SocketAddress> addresses;
    if (platform::ResolveHost(server, platform::AddressFamily::IPv4, addresses) == 0 && !addresses.empty())
        return addresses.front().HostText();
    return server;
}

} // namespace

std::string GetIP2HW()
{
    try {
        platform::TRegistry reg(platform::KEY_READ);
        reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
        if (reg.OpenKeyReadOnly(IP2HW_KEY)) {
            std::string folder = reg.ReadString("FullPath");
            if (!folder.empty()) {
                if (folder.back() != '/')
                    folder += '/';
                return folder + TOOL_NAME;
            }
        }
    } catch (const std::exception&) {
    }
    // The bare name marks a tool that was not found: it does not start with "/", so ExecIP2HW
    // refuses to run it.
    return TOOL_NAME;
}

int RetIP2HW(const std::string& result_file)
{
    std::ifstream in(result_file, std::ios::binary);
    if (!in)
        return IP2HW_FAILED;
    std::string line;
    while (std::getline(in, line)) {
        // Removes the carriage return that getline leaves on lines ending in CR LF.
        line = TrimControls(line);
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        if (!platform::AnsiSameText(TrimControls(line.substr(0, eq)), "Return code"))
            continue;
        std::int64_t code = 0;
        // The range test makes the cast to int lossless. The first "Return code" line decides: if
        // its value is unreadable, later lines are not tried.
        if (!ReadDecimal(line.substr(eq + 1), code) || code < INT32_MIN || code > INT32_MAX)
            return IP2HW_FAILED;
        return static_cast<int>(code);
    }
    return IP2HW_FAILED;
}

std::vector<std::string> IP2HWArguments(TIP2HWCommand command, TIP2HWIpOrMac kind, const std::string& address,
                                        const std::string& server_address, const std::string& user,
                                        const std::string& result_file)
{
    std::vector<std::string> args = {"/filename", result_file};
    static const char* const verbs[] = {"get", "add", "del", "clear"};
    // The verbs are indexed by the enum's values, so both must keep the same order. A command
    // outside the range adds no "/cmd" at all.
    if (command >= ip2hwGet && command <= ip2hwClear) {
        args.push_back("/cmd");
        args.push_back(verbs[command]);
    }
    // A hardware address contains colons itself and is passed whole; only a network address is
    // split at ":".
    if (kind == 1) {
        if (!address.empty()) {
            args.push_back("/hwaddr");
            args.push_back(address);
        }
    } else {
        std::deque<std::string> pieces;
        split(address, ":", pieces, 0);
        if (!pieces.empty() && !pieces[0].empty()) {
            args.push_back("/caddr");
            args.push_back(pieces[0]);
        }
        std::int64_t port = 0;
        if (pieces.size() >= 2 && ReadDecimal(pieces[1], port) && port != 0) {
            args.push_back("/cport");
            args.push_back(std::to_string(port));
        }
    }
    args.push_back("/serverAddress");
    args.push_back(ServerForTool(server_address));
    // Must match the test in ExecIP2HW that opens the input pipe: "-" tells the tool to read a
    // password, which is written only when there is a user.
    if (!user.empty()) {
        args.push_back("/userName");
        args.push_back(user);
        // The password follows on standard input.
        args.push_back("/password");
        args.push_back("-");
    }
    return args;
}

int ExecIP2HW(TIP2HWCommand command, TIP2HWIpOrMac kind, const std::string& address,
              const std::string& server_address, const std::string& user, const std::string& password,
              const std::string& result_file)
{
    if (server_address.empty())
        return IP2HW_NOTHING_TO_DO;
    int result = IP2HW_FAILED;
    // Lives until the function returns, so a temporary result file is still there when RetIP2HW
    // reads it.
    TTempFile temp;
    std::string file = result_file;
    if (file.empty()) {
        if (!temp.Make("igt"))
            return IP2HW_FAILED;
        file = temp.Name();
    }
    const std::string tool = GetIP2HW();
    std::vector<std::string> argv = {tool};
    const auto args = IP2HWArguments(command, kind, address, server_address, user, file);
    argv.insert(argv.end(), args.begin(), args.end());
    // Fit for the log, because the arguments carry "-" in place of the password.
    const std::string shown = Shown(argv);
    TTeskFunction::dlog(IP2HW_LOG, "Will run:\r\n" + shown, "");
    if (tool.empty() || tool[0] != '/') {
        TTeskFunction::dlog(IP2HW_LOG, shown + " not run: the tool's folder is not set", "");
        return IP2HW_FAILED;
    }
    const TTransportSettings settings = ReadTransportSettings();
    platform::ProcessOptions options;
    options.Stdin = user.empty() ? platform::StdStream::Null : platform::StdStream::Pipe;
    options.Stdout = platform::StdStream::Null;
    options.Stderr = platform::StdStream::Null;
    platform::Process process;
    if (process.Start(argv, options) == 0) {
        TTeskFunction::dlog(IP2HW_LOG, "Process created!", "");
        if (!user.empty()) {
            process.WriteStdin(password + "\n", settings.ToolTimeoutMs);
            // Ends the tool's input; a tool that reads to the end of its input would otherwise
            // wait until the time limit.
            process.CloseStdin();
        }
        if (process.Wait(settings.ToolTimeoutMs) == platform::WAIT_OBJECT_0) {
            result = RetIP2HW(file);
        } else {
            // The result file is not read after a timeout, as it may be missing or half written;
            // the result stays IP2HW_FAILED.
            process.Terminate();
            TTeskFunction::dlog(IP2HW_LOG, shown + " stopped: no end within " + std::to_string(settings.ToolTimeoutMs) + " ms", "");
        }
    }
    TTeskFunction::dlog(IP2HW_LOG, shown + " returned " + std::to_string(result), "");
    return result;
}

int ExecIP2HW(TIP2HWCommand command, TIP2HWIpOrMac kind, const std::string& address,
              platform::TADOConnection* connection, const std::string& gateway_key, const std::string& result_file,
              const std::string& machine)
{
    if (gateway_key.empty())
        return IP2HW_NOTHING_TO_DO;
    std::string server, user, password;
    try {
        if (!connection)
            return IP2HW_FAILED;
        // The query lives inside the try block, so it is gone before the tool starts, which can
        // take as long as the time limit.
        platform::TADOQuery query(connection);
        query.SetSQL("SELECT * FROM IAPIG WHERE MACHINE=:MACHINE AND IGID=:IGID");
        query.Parameters().ParamByName("MACHINE").SetString(machine.empty() ? platform::GetComputerName() : machine);
        query.Parameters().ParamByName("IGID").SetString(gateway_key);
        query.Open();
        const Variant active = GetField(&query, Variant("ACTIVE"));
        std::int64_t on = 0;
        // An ACTIVE value that gives no number counts as switched off.
        if (!active.ToInteger(on) || on == 0)
            return IP2HW_FAILED;
        server = GetField(&query, Variant("IPDNS")).AsString();
        std::int64_t port = 0;
        // The port becomes part of the server text: "localhost" with 4000 is passed on as
        // "localhost:4000".
        if (GetField(&query, Variant("PORT")).ToInteger(port) && port != 0)
            server += ":" + std::to_string(port);
        // A user name of blanks only becomes empty, and the tool then runs without a login and
        // gets no password.
        user = TrimControls(GetField(&query, Variant("ADMINID")).AsString());
        password = TrimControls(GetField(&query, Variant("ADMINPASS")).AsString());
    } catch (...) {
        return IP2HW_FAILED;
    }
    return ExecIP2HW(command, kind, address, server, user, password, result_file);
}

} // namespace encdec
