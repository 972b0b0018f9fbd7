#include "listener/tcpserver.h"

#include "listener/listenlog.h"
#include "platform/base/text.h"
#include "support/environ/regvalues.h"
#include "support/text/autolock.h"

#include <system_error>
#include <thread>

namespace {

// Waits up to limit_ms for the peer to take its reply: a peer that closes
// its side first lets the connection go at once; one that stays, or sends
// more, has the whole time.
void GraceForThePeer(platform::Socket& socket, platform::DWORD limit_ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return;
        char probe;
        platform::DWORD error = 0;
        const long n = socket.Receive(&probe, 1, static_cast<platform::DWORD>(left), error, true);
        if (n == 0)
            return; // the peer has closed
        if (n > 0) {
            platform::Sleep(static_cast<platform::DWORD>(left));
            return;
        }
        if (error != platform::WSAETIMEDOUT)
            return; // reset or gone: nothing to wait for
    }
}

// Reads and drops what the peer still sends, until it closes its side or
// limit_ms have passed in all, whatever it sends meanwhile.
void DrainForAtMost(platform::Socket& socket, platform::DWORD limit_ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    char piece[64];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return;
        platform::DWORD error = 0;
        if (socket.Receive(piece, sizeof piece, static_cast<platform::DWORD>(left), error) <= 0)
            return;
    }
}

} // namespace

cLISTENLIMITS ReadListenLimits(const cSETTINGS& settings)
{
    cLISTENLIMITS limits;
    const std::int32_t seconds = settings.TcpTimeout;
    limits.TimeoutMs = seconds > 0 ? static_cast<platform::DWORD>(seconds > 86400 ? 86400 : seconds) * 1000u : 60000u;

    std::string allow;
    std::int32_t max_connections = static_cast<std::int32_t>(limits.MaxConnections);
    std::int32_t max_payload = static_cast<std::int32_t>(limits.MaxPayload);
    if (TheEnviron) {
        try {
            cREADREG reg;
            if (reg.OpenKeyReadOnly("\\" + TheEnviron->RegBase)) {
                cREGVALUES values(reg, *TheEnviron);
                values.Text("ListenAddress", limits.BindAddress);
                values.Text("ListenAllow", allow);
                values.Int("ListenMaxConnections", max_connections);
                values.Int("ListenMaxPayload", max_payload);
            }
        } catch (const std::exception& e) {
            TheEnviron->LogMessage(e.what());
        }
    }
    limits.BindAddress = platform::Trim(limits.BindAddress);
    if (max_connections > 0)
        limits.MaxConnections = static_cast<std::size_t>(max_connections);
    if (max_payload > 0)
        limits.MaxPayload = max_payload;
    if (!platform::Trim(allow).empty()) {
        // An entry written wrong takes nothing from the others.
        for (const std::string& bad : limits.Allowed.AddEntries(allow))
            ListenLog("ListenAllow: %s is no address or network and is left out", bad.c_str());
        if (limits.Allowed.Empty())
            ListenLog("ListenAllow names no address or network; only this machine's networks may connect");
    }
    if (limits.Allowed.Empty())
        limits.Allowed = platform::PeerAllowList::LocalNetworks();
    return limits;
}

cFORMTCP::~cFORMTCP()
{
    // The program closes the server before it ends; this only frees what
    // a test left open.
    for (Entry& e : sockets_)
        if (e.Acceptor)
            e.Acceptor->Stop();
    for (std::thread& t : accept_threads_)
        if (t.joinable())
            t.join();
}

std::int32_t cFORMTCP::Running()
{
    cAUTOLOCK hold(&lock_, "cFORMTCP");
    return running_;
}

std::vector<cFORMTCP::Entry> cFORMTCP::CreateListenSockets(int port, const cLISTENLIMITS& limits)
{
    std::vector<Entry> table(1);
    Entry& entry = table.front();
    platform::SocketAddress at = platform::SocketAddress::Any(platform::AddressFamily::IPv4, 0);
    if (!limits.BindAddress.empty() && !platform::SocketAddress::FromText(limits.BindAddress, 0, at)) {
        ListenLog("ListenAddress %s is no address; listening on every address", limits.BindAddress.c_str());
        at = platform::SocketAddress::Any(platform::AddressFamily::IPv4, 0);
    }
    at.SetPort(static_cast<std::uint16_t>(port));
    if (const platform::DWORD error = entry.Pending.Create(at.Family()); error != 0) {
        ListenLog("socket() error %u", error);
        return table;
    }
    if (const platform::DWORD error = entry.Pending.Bind(at); error != 0) {
        ListenLog("bind() error %u", error);
        entry.Pending.Close();
    }
    return table;
}

bool cFORMTCP::OpenTcp(int port)
{
    ListenLog("Opening TCP...");
    stop_.store(true);
    {
        std::lock_guard<std::mutex> hold(open_lock_);
        ending_ = false;
    }
    if (Databases)
        Databases->Closing.store(false);
    {
        cAUTOLOCK hold(&lock_, "cFORMTCP");
        running_ = 0;
    }
    platform::WSADATA data;
    if (platform::WSAStartup(platform::MAKEWORD(2, 0), data) != 0) {
        CloseTcp();
        return false;
    }
    ListenLog("Startup ret: version %d.%d, %s", data.wVersion, data.wHighVersion, data.szDescription.c_str());

    const auto limits = std::make_shared<const cLISTENLIMITS>(ReadListenLimits(*TheEnviron->Settings()));
    sockets_ = CreateListenSockets(port, *limits);
    bool listening = false;
    for (Entry& entry : sockets_) {
        if (const platform::DWORD error = entry.Pending.Listen(5); error != 0) {
            ListenLog("listen() error %u", error);
            entry.Pending.Close();
            continue;
        }
        entry.Acceptor = std::make_shared<platform::TcpAcceptor>(std::move(entry.Pending), limits->Allowed,
                                                                 limits->MaxConnections);
        try {
            accept_threads_.emplace_back(&cFORMTCP::AcceptLoop, this, entry.Acceptor, limits);
            listening = true;
        } catch (const std::system_error& e) {
            ListenLog("Could not start the accept thread: %s", e.what());
            entry.Acceptor->Stop();
        }
    }
    stop_.store(false);
    // A server that listens on nothing has not been opened.
    return listening;
}

void cFORMTCP::CloseTcp(bool end_connections)
{
    ListenLog("Closing TCP...");
    stop_.store(true);
    if (end_connections) {
        if (Databases)
            Databases->Closing.store(true);
        if (const std::size_t ended = EndConnections(); ended > 0)
            ListenLog("Ending %zu open connections", ended);
    }
    // The lock is never held across the pause: the connections need it to
    // count themselves out.
    while (Running() > 0) {
        if (end_connections && Databases) {
            // Again at every look: a query may have started just before.
            Databases->CancelAll();
        }
        platform::Sleep(CloseCheckMs);
    }
    for (Entry& entry : sockets_)
        if (entry.Acceptor)
            entry.Acceptor->Stop();
    for (std::thread& t : accept_threads_)
        if (t.joinable())
            t.join();
    accept_threads_.clear();
    sockets_.clear();
    platform::WSACleanup();
}

namespace {

// Ends a connection of a closing program: a receive or send that waits in
// another thread returns at once, and closing the socket does not linger
// for a peer that takes nothing.
void EndConnection(platform::Socket& socket)
{
    socket.SetLinger(false, 0);
    socket.Shutdown(platform::SD_BOTH);
}

} // namespace

void cFORMTCP::Register(platform::Socket* socket)
{
    std::lock_guard<std::mutex> hold(open_lock_);
    open_.insert(socket);
    if (ending_)
        EndConnection(*socket);
}

void cFORMTCP::Unregister(platform::Socket* socket)
{
    std::lock_guard<std::mutex> hold(open_lock_);
    open_.erase(socket);
}

std::size_t cFORMTCP::EndConnections()
{
    std::lock_guard<std::mutex> hold(open_lock_);
    // Counted as the accept loop counts them, before any of them can end: a
    // connection whose thread had not registered it yet was left out,
    // though it ends all the same when it registers.
    const std::int32_t running = Running();
    ending_ = true;
    for (platform::Socket* socket : open_)
        EndConnection(*socket);
    return running > 0 ? static_cast<std::size_t>(running) : 0;
}

void cFORMTCP::LogRefused(const std::string& address)
{
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard<std::mutex> hold(refused_lock_);
        auto it = refused_.find(address);
        if (it != refused_.end() && now - it->second < std::chrono::minutes(1))
            return;
        if (refused_.size() >= 1000) {
            for (auto i = refused_.begin(); i != refused_.end();)
                i = now - i->second >= std::chrono::minutes(1) ? refused_.erase(i) : std::next(i);
        }
        refused_[address] = now;
    }
    ListenLog("Refused connection from %s: not an allowed address", address.c_str());
}

void cFORMTCP::AcceptLoop(std::shared_ptr<platform::TcpAcceptor> acceptor,
                          std::shared_ptr<const cLISTENLIMITS> limits)
{
    for (;;) {
        platform::Socket client;
        platform::SocketAddress peer;
        const platform::TcpAcceptor::Result result = acceptor->Next(client, peer);
        if (result == platform::TcpAcceptor::Result::Stopped)
            return;
        if (result == platform::TcpAcceptor::Result::Refused) {
            LogRefused(peer.HostText());
            continue;
        }
        ListenLog("Remote connected: %s", peer.HostText().c_str());
        if (stop_.load()) {
            // Closing: the peer is closed unanswered.
            if (result == platform::TcpAcceptor::Result::Accepted)
                acceptor->EndConnection();
            return;
        }
        if (result == platform::TcpAcceptor::Result::Busy) {
            ListenLog("Connection limit of %zu reached, %s refused", limits->MaxConnections,
                      peer.HostText().c_str());
            const std::string reply = BigEndian32(3) + BigEndian32(0);
            client.SendAll(reply.data(), reply.size(), 1000);
            client.Shutdown(platform::SD_SEND);
            continue;
        }
        {
            // Counted before its thread starts, so that a closing waits for it.
            cAUTOLOCK hold(&lock_, "cFORMTCP");
            ++running_;
            ListenLog("Got new request, running %d subthreads", running_);
        }
        try {
            std::thread(&cFORMTCP::ServeConnection, this, std::move(client), acceptor, limits).detach();
        } catch (const std::system_error& e) {
            ListenLog("Could not start a connection thread: %s", e.what());
            acceptor->EndConnection();
            cAUTOLOCK hold(&lock_, "cFORMTCP");
            --running_;
        }
    }
}

void cFORMTCP::ServeConnection(platform::Socket socket, std::shared_ptr<platform::TcpAcceptor> acceptor,
                               std::shared_ptr<const cLISTENLIMITS> limits)
{
    if (const platform::DWORD error = socket.SetLinger(true, 30); error != 0)
        ListenLog("Socket setsockopt error %u", error);
    Register(&socket);
    std::int32_t action = -1;
    try {
        cCLIENT client(socket, TheEnviron->Settings(), *limits, Databases);
        action = ServeRequest(client);
    } catch (const std::exception& e) {
        TheEnviron->LogMessage(e.what());
    }
    GraceForThePeer(socket, 1000);
    // What an HTTP peer still sends is read and dropped, for no longer
    // than one time limit.
    if (socket.Shutdown(platform::SD_SEND) == 0 && action == ACTION_HTTP)
        DrainForAtMost(socket, limits->TimeoutMs);
    Unregister(&socket);
    socket.Close();
    acceptor->EndConnection();
    acceptor.reset();
    cAUTOLOCK hold(&lock_, "cFORMTCP");
    --running_;
}
