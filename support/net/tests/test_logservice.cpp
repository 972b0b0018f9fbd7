// The log service client against a loopback fake of the log service.
#include "support/net/logservice.h"

#include "platform/base/text.h"
#include "support/tests/fake_logservice.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

TEST(LogService, AnEmptyQueueSendsNothing)
{
    FakeLogService service;
    platform::TCriticalSection lock;
    std::vector<std::string> queue;
    EXPECT_TRUE(AppendToTcpLog("Orvikex", service.Port(), &lock, queue));
    // No request at all is made, not even one with an empty text.
    EXPECT_TRUE(service.Bodies().empty());
}

TEST(LogService, LinesGoInOrderAndLeaveTheQueue)
{
    FakeLogService service;
    platform::TCriticalSection lock;
    std::vector<std::string> queue{"one", "two", "three"};
    EXPECT_TRUE(AppendToTcpLog("Orvikex", service.Port(), &lock, queue));
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(service.Lines(), (std::vector<std::string>{"one", "two", "three"}));
    // Every line travels in a request of its own, so the program name is repeated with each.
    EXPECT_EQ(service.Apps(), (std::vector<std::string>{"Orvikex", "Orvikex", "Orvikex"}));
}

TEST(LogService, GreekTextArrivesAsUtf8PercentEncoded)
{
    FakeLogService service;
    platform::TCriticalSection lock;
    std::vector<std::string> queue{platform::G("α β")};
    EXPECT_TRUE(AppendToTcpLog("Orvikdb", service.Port(), &lock, queue));
    ASSERT_EQ(service.Bodies().size(), 1u);
    // The queued line is converted from 1253 before it is encoded: alpha arrives as the two bytes
    // ce b1, where the unconverted text would give "%e1".
    EXPECT_EQ(service.Bodies()[0], "app=Orvikdb&txt=%ce%b1%20%ce%b2");
    EXPECT_EQ(service.Lines()[0], "α β");
}

TEST(LogService, WithTheServiceStoppedEveryLineStays)
{
    int port;
    {
        FakeLogService gone;
        // Only the port number outlives the block; the service is gone before the call is made.
        port = gone.Port();
    }
    platform::TCriticalSection lock;
    std::vector<std::string> queue{"a", "b"};
    EXPECT_FALSE(AppendToTcpLog("Orvikex", port, &lock, queue));
    EXPECT_EQ(queue, (std::vector<std::string>{"a", "b"}));
}

TEST(LogService, ARefusedLineStaysFirstAndIsSentAgain)
{
    // The fake refuses the third request. "1" and "2" were accepted and removed by then, so "3" is
    // first in the queue when the run ends.
    FakeLogService service(0, 3);
    platform::TCriticalSection lock;
    std::vector<std::string> queue{"1", "2", "3", "4", "5"};
    EXPECT_FALSE(AppendToTcpLog("Orvikex", service.Port(), &lock, queue));
    EXPECT_EQ(queue, (std::vector<std::string>{"3", "4", "5"}));
    EXPECT_TRUE(AppendToTcpLog("Orvikex", service.Port(), &lock, queue));
    EXPECT_TRUE(queue.empty());
    // Over both runs each line is recorded once: the refused one is sent again, the accepted ones
    // are not.
    EXPECT_EQ(service.Lines(), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
}

TEST(LogService, NoNameOrNoPortDropsTheQueue)
{
    platform::TCriticalSection lock;
    std::vector<std::string> queue{"a"};
    // No service runs in this test. The empty name ends the call before the port is used, and the
    // lines are dropped, not kept for later.
    EXPECT_TRUE(AppendToTcpLog("", 20110, &lock, queue));
    EXPECT_TRUE(queue.empty());
    queue = {"b"};
    EXPECT_TRUE(AppendToTcpLog("Orvikex", 0, &lock, queue));
    EXPECT_TRUE(queue.empty());
}

TEST(LogService, TheLockIsHeldWhileSending)
{
    FakeLogService service;
    platform::TCriticalSection lock;
    std::vector<std::string> queue{"a", "b", "c"};
    // A second thread that appends under the same lock never sees the queue
    // between a send and the removal of the sent line.
    std::thread sender([&] { AppendToTcpLog("Orvikex", service.Port(), &lock, queue); });
    for (int i = 0; i < 100; ++i) {
        lock.Acquire();
        queue.push_back("late" + std::to_string(i));
        lock.Release();
    }
    // After the join no other thread touches the queue, so it is read below without the lock.
    sender.join();
    std::vector<std::string> got = service.Lines();
    // How many late lines get sent depends on timing. If the sender finishes after 40 of them, the
    // fake has 43 lines and the queue 60; joined they are 103 in their original order, wherever
    // the split falls.
    std::vector<std::string> all(got);
    all.insert(all.end(), queue.begin(), queue.end());
    ASSERT_EQ(all.size(), 103u);
    EXPECT_EQ(all[0], "a");
    EXPECT_EQ(all[1], "b");
    EXPECT_EQ(all[2], "c");
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(all[3 + i], "late" + std::to_string(i));
}

TEST(LogService, QueryLogReturnsTheAnswersLines)
{
    FakeLogService service;
    platform::TStringList list;
    ASSERT_TRUE(QueryLog("Orvik", service.Port(), 17, &list));
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list[0], "42");
    // The answer's text stays UTF-8: ce b1 is alpha and is not converted to 1253.
    EXPECT_EQ(list[2], "12:00:01.000 X \xce\xb1");
    EXPECT_EQ(service.Bodies().back(), "app=Orvik&lastseq=17");

    // A missing name, port or list is refused before any request is made.
    EXPECT_FALSE(QueryLog("", service.Port(), 0, &list));
    EXPECT_FALSE(QueryLog("Orvik", 0, 0, &list));
    EXPECT_FALSE(QueryLog("Orvik", service.Port(), 0, nullptr));
}
