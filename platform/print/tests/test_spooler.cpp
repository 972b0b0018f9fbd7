// The spooler state comes from the scheduler itself: the private CUPS of
// the test services answers, a server name that leads nowhere reads as a
// stopped spooler, and one that takes the connection and stays silent is
// an error once the time limit has passed.
#include "platform/print/spooler.h"
#include "platform/tests/scratch.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

using namespace platform;

namespace {

std::string CupsServerOfTheServices()
{
    const char* server = std::getenv("CUPS_SERVER");
    if (server && *server)
        return server;
    ADD_FAILURE() << "CUPS_SERVER is not set: the test services are not running "
                  << "(scripts/test.sh starts them; by hand: scripts/services/start-all.sh, "
                  << "then source $ORVIK_SVC_DIR/env)";
    return {};
}

// CUPS_SERVER pointed elsewhere for one scope. libcups keeps the server
// name it read once, so it is told to read it again on the way in and out.
class OtherCupsServer {
public:
    explicit OtherCupsServer(const std::string& name) : env_("CUPS_SERVER", name.c_str()) { cupsSetServer(nullptr); }
    ~OtherCupsServer() { cupsSetServer(nullptr); }

private:
    EnvVar env_;
};

} // namespace

TEST(Spooler, RunningWhenThePrivateSchedulerAnswers)
{
    const std::string server = CupsServerOfTheServices();
    ASSERT_FALSE(server.empty());
    DWORD state = 0;
    ASSERT_EQ(QueryPrintSpoolerState(state), ERROR_SUCCESS);
    EXPECT_EQ(state, SERVICE_RUNNING);
}

TEST(Spooler, StoppedWhenNothingListensWhereTheServerIsNamed)
{
    ScratchFolder scratch;
    const std::string cases[] = {scratch / "no-such-cups.sock", "127.0.0.1:1"};
    for (const std::string& nowhere : cases) {
        OtherCupsServer server(nowhere);
        DWORD state = 0;
        EXPECT_EQ(QueryPrintSpoolerState(state, 2000), ERROR_SUCCESS) << nowhere;
        EXPECT_EQ(state, SERVICE_STOPPED) << nowhere;
    }
}

TEST(Spooler, SilentPeerIsATimeOutNotARunningSpooler)
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t len = sizeof addr;
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    const std::string name = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));

    OtherCupsServer other(name);
    DWORD state = 0;
    EXPECT_EQ(QueryPrintSpoolerState(state, 500), ERROR_TIMEOUT);
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    close(listener);
}
