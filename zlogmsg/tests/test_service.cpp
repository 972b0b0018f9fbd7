// The zlogmsg program as the programs meet it: the log service client and
// a worker's log forwarder post to it, the live log windows' query reads
// the lines back.
#include "platform/proc/progname.h"
#include "platform/base/stringlist.h"
#include "platform/proc/sync.h"
#include "platform/tests/childlines.h"
#include "platform/base/text.h"
#include "support/tests/worker_testutil.h"
#include "support/environ/environ.h"
#include "support/net/logservice.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

using platform::G;

namespace {

// zlogmsg on a free loopback port, for the life of one test.
class Service {
public:
    Service()
    {
        EXPECT_EQ(child_.Start({ZLOGMSG_PATH, "--port", "0"}), 0u);
        std::string line = child_.WaitLine("zlogmsg: listening on 127.0.0.1:");
        EXPECT_NE(line, "") << "zlogmsg did not start";
        if (!line.empty())
            port_ = std::stoi(line.substr(line.rfind(':') + 1));
    }
    int Port() const { return port_; }
    ChildLines& Child() { return child_; }

private:
    ChildLines child_;
    int port_ = 0;
};

std::vector<std::string> Lines(const platform::TStringList& list)
{
    return list.Items();
}

// The lines of the program after lastseq, waiting (at most 20 s) until
// there are at least want of them.
std::vector<std::string> WaitForLines(const std::string& app, int port, std::size_t want)
{
    platform::TStringList list;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (QueryLog(app, port, 0, &list) && list.Count() >= static_cast<int>(want) + 1)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return Lines(list);
}

} // namespace

TEST(LogService, TakesTheQueueInOrderAndGivesItBack)
{
    Service service;
    ASSERT_GT(service.Port(), 0);
    platform::TCriticalSection lock;
    std::vector<std::string> queue = {"12:00:00 first", G("12:00:01 δεύτερη γραμμή"), "12:00:02 third"};
    ASSERT_TRUE(AppendToTcpLog("Orvikex", service.Port(), &lock, queue));
    EXPECT_TRUE(queue.empty());

    platform::TStringList list;
    ASSERT_TRUE(QueryLog("Orvikex", service.Port(), 0, &list));
    std::vector<std::string> want = {"3", "12:00:00 first",
                                     platform::Cp1253ToUtf8(G("12:00:01 δεύτερη γραμμή")),
                                     "12:00:02 third"};
    EXPECT_EQ(Lines(list), want);

    // A reader that has seen 2 gets the third line; one that has seen all
    // gets the number alone.
    ASSERT_TRUE(QueryLog("Orvikex", service.Port(), 2, &list));
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"3", "12:00:02 third"}));
    ASSERT_TRUE(QueryLog("Orvikex", service.Port(), 3, &list));
    EXPECT_EQ(Lines(list), std::vector<std::string>{"3"});
    // Another program's window sees nothing of it.
    ASSERT_TRUE(QueryLog("Orvikdb", service.Port(), 0, &list));
    EXPECT_EQ(Lines(list), std::vector<std::string>{"0"});
}

TEST(LogService, AStoppedServiceLeavesTheQueueToTheNextRun)
{
    int port = 0;
    {
        Service service;
        port = service.Port();
        service.Child().Proc().Terminate(0);
        service.Child().WaitExit();
    }
    platform::TCriticalSection lock;
    std::vector<std::string> queue = {"a", "b"};
    EXPECT_FALSE(AppendToTcpLog("Orvikex", port, &lock, queue));
    EXPECT_EQ(queue.size(), 2u);
}

TEST(LogService, RefusesRequestsWithoutTheirFieldsAndOtherMethods)
{
    Service service;
    httplib::Client client("127.0.0.1", service.Port());
    struct Case {
        const char* what;
        const char* path;
        const char* body;
        int status;
    };
    const Case cases[] = {
        {"no app", "/msg/AddLog", "txt=x", 400},
        {"empty app", "/msg/AddLog", "app=&txt=x", 400},
        {"no txt", "/msg/AddLog", "app=Orvikex", 400},
        {"query without app", "/msg/QueryLog", "lastseq=0", 400},
        {"an empty line is a line", "/msg/AddLog", "app=Orvikex&txt=", 200},
        {"unknown path", "/msg/Other", "app=Orvikex", 404},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto res = client.Post(c.path, c.body, "application/x-www-form-urlencoded");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
    }
    auto get = client.Get("/msg/QueryLog?app=Orvikex&lastseq=0");
    ASSERT_TRUE(get);
    EXPECT_NE(get->status, 200);
    auto huge = client.Post("/msg/AddLog", "app=Orvikex&txt=" + std::string(5 * 1024 * 1024, 'x'),
                            "application/x-www-form-urlencoded");
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->status, 413);

    // Form encoding as any client may send it: "+" is a blank, a "%"
    // without two hex digits stays, a field given twice keeps its first value.
    auto odd = client.Post("/msg/AddLog", "txt=a+b%2x%41%ce%b1&app=%4frvikex&txt=second",
                           "application/x-www-form-urlencoded");
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->status, 200);

    // A sequence number that is not one counts as 0.
    auto query = client.Post("/msg/QueryLog", "app=Orvikex&lastseq=abc",
                             "application/x-www-form-urlencoded");
    ASSERT_TRUE(query);
    EXPECT_EQ(query->body, "2\r\n\r\na b%2xA\xce\xb1\r\n");
}

TEST(LogService, ALongLineIsTakenAndKeptCut)
{
    Service service;
    platform::TCriticalSection lock;
    std::vector<std::string> queue = {std::string(100000, 'x'), "next"};
    ASSERT_TRUE(AppendToTcpLog("Orvikex", service.Port(), &lock, queue));
    platform::TStringList list;
    ASSERT_TRUE(QueryLog("Orvikex", service.Port(), 0, &list));
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"2", std::string(8192, 'x'), "next"}));
}

TEST(LogService, EndsOnSigterm)
{
    Service service;
    ASSERT_TRUE(service.Child().Proc().Started());
    kill(service.Child().Pid(), SIGTERM);
    EXPECT_EQ(service.Child().WaitExit(), 0);
}

class Forwarder : public WorkerTest {};

TEST_F(Forwarder, AWorkersLogLinesReachTheLiveLogQuery)
{
    Service service;
    ASSERT_GT(service.Port(), 0);
    platform::SetProgramFileName("Orvikex.Exe");
    {
        cENVIRON env;
        env.LogPort = service.Port();
        env.StartLogForwarder();
        env.LogMessage("forwarded first");
        env.LogMessage(G("προωθημένη δεύτερη"));
        // The live log window of "Orvikex.Exe" asks under "Orvikex".
        std::vector<std::string> lines = WaitForLines("Orvikex", service.Port(), 2);
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[0], std::to_string(lines.size() - 1));
        EXPECT_NE(lines[1].find("forwarded first"), std::string::npos) << lines[1];
        EXPECT_NE(lines[2].find(platform::Cp1253ToUtf8(G("προωθημένη δεύτερη"))), std::string::npos)
            << lines[2];
    }
}
