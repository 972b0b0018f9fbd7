// Forwarding and chaining driven on a folder thread of this process: what
// the spooler client is asked to send for each destination, how each of
// its answers ends the working file, and the intake names that chaining
// gives a document in another definition's spool folder.
#include "processor/app/runtimelibs.h"
#include "processor/dispatch/tests/dispatch_fixture.h"
#include "taxclient/ztaxapi.h"

#include <filesystem>

namespace {

// What the folder thread asked the spooler client to send.
struct cSENT {
    int Calls = 0;
    std::string Id;
    std::string Host;
    std::string Data;
    int Capacity = 0;
    int Seconds = 0;
};
cSENT sent;
int answer = 0; // what the client answers

int RecordSend(const char* id, const char* host, const char* data, int length, char*, int capacity, int seconds)
{
    ++sent.Calls;
    sent.Id = id;
    sent.Host = host;
    sent.Data.assign(data, static_cast<std::size_t>(length));
    sent.Capacity = capacity;
    sent.Seconds = seconds;
    return answer;
}

class Forward : public DispatchTest {
protected:
    void SetUp() override
    {
        DispatchTest::SetUp();
        sent = {};
        answer = 0;
        MaiComm2 = &RecordSend;
    }
    void TearDown() override
    {
        MaiComm2 = nullptr;
        DispatchTest::TearDown();
    }

    // Definition 1, ORDERS, with one action per destination ("Master",
    // "cp2", "cp3" ...), and more keys after it.
    void SeedOrders(const std::vector<std::string>& destinations, const std::vector<std::string>& more = {})
    {
        std::vector<std::string> lines{Key("maps\\1"), Sz("Alias", "ORDERS")};
        for (std::size_t i = 0; i < destinations.size(); ++i) {
            lines.push_back(Key("maps\\1\\" + (i == 0 ? std::string("Master") : "cp" + std::to_string(i + 1))));
            lines.push_back(Sz("ServerIp", destinations[i]));
        }
        lines.insert(lines.end(), more.begin(), more.end());
        Seed(lines);
    }

    // The working file of action number of ORDERS, with a raw companion of
    // its own.
    std::string Working(int number)
    {
        return Job(1, "stripped " + std::to_string(number) + "\r\n",
                   "!orvik_0000000042.tx" + std::to_string(number), Raw(number));
    }
    static std::string Raw(int number) { return "\x1b@raw " + std::to_string(number) + "\r\n\x0c"; }

    // The number last drawn from the shared counter (0 before the first).
    std::uint32_t Counter() const
    {
        const std::string bytes = ReadFileText(DataDir() + "/counter.dat");
        std::uint32_t n = 0;
        for (std::size_t i = 0; i < bytes.size() && i < 4; ++i)
            n |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
        return n;
    }
};

} // namespace

TEST_F(Forward, TheDestinationGivesTheStringIdTheHostAndThePort)
{
    struct Case {
        const char* destination;
        const char* id;
        const char* host;
    } cases[] = {
        {"192.0.2.7", "ORDERS", "192.0.2.7:20004"},
        {"SALES#Master@host.example:21000", "SALES#Master", "host.example:21000"},
        // Only "localhost" in small letters is this machine.
        {"LOCALHOST", "ORDERS", "LOCALHOST:20004"},
        {"SALES@Localhost:1", "SALES", "Localhost:1"},
        {"@10.1.2.3:7", "ORDERS", "10.1.2.3:7"},
        {"SALES#Copy #3@host.example", "SALES#Copy #3", "host.example:20004"},
        {"!SALES@host.example", "!SALES", "host.example:20004"},
    };
    std::vector<std::string> destinations;
    for (const Case& c : cases)
        destinations.push_back(c.destination);
    SeedOrders(destinations);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.destination);
        const int number = static_cast<int>(i + 1);
        const std::string working = Working(number);
        sent = {};
        Dispatch1(working, 0, number);
        EXPECT_EQ(sent.Calls, 1);
        EXPECT_EQ(sent.Id, c.id);
        EXPECT_EQ(sent.Host, c.host);
        // The raw companion of this very action travels, not the stripped text.
        EXPECT_EQ(sent.Data, Raw(number));
        EXPECT_EQ(sent.Capacity, 100);
        EXPECT_EQ(sent.Seconds, 120);
        EXPECT_EQ(End(working), cEND::Done);
        EXPECT_TRUE(LogHasInOrder({"Sending " + working + " to " + c.destination, "Sent " + working}));
    }
    EXPECT_EQ(CountLog("_maicomm2()"), 0);
}

TEST_F(Forward, WhatTheListenerDidNotTakeWaitsForTheNextTry)
{
    struct Case {
        const char* what;
        int answer;
        bool bound;
        bool companion;
        cEND end;
        std::string line; // "" for none
    } cases[] = {
        {"taken", ZTAX_OK, true, true, cEND::Done, ""},
        {"alias unknown there", 2, true, true, cEND::SetAside, "_maicomm2() returned with error 2"},
        {"listener down", ZTAX_CONNECT_ERROR + 10061, true, true, cEND::SetAside,
         "_maicomm2() returned with error 210061"},
        {"no reply header", ZTAX_ERR_HEADER, true, true, cEND::SetAside, "_maicomm2() returned with error -8"},
        {"no spooler client", ZTAX_OK, false, true, cEND::SetAside, ""},
        {"no raw companion", ZTAX_OK, true, false, cEND::SetAside, ""},
    };
    SeedOrders({"SALES@host.example"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string working = Working(1);
        if (!c.companion)
            std::filesystem::remove(Companion(working));
        answer = c.answer;
        MaiComm2 = c.bound ? &RecordSend : nullptr;
        sent = {};
        const int errors = CountLog("_maicomm2()");
        Dispatch1(working);
        EXPECT_EQ(sent.Calls, c.bound && c.companion ? 1 : 0);
        if (!c.companion) {
            // Nothing to send: the working file waits, there is no companion
            // to keep.
            EXPECT_TRUE(Exists(working));
            EXPECT_GT(std::filesystem::last_write_time(working), std::filesystem::file_time_type::clock::now() +
                                                                      std::chrono::seconds(60));
        } else {
            EXPECT_EQ(End(working), c.end);
        }
        if (c.end == cEND::SetAside && c.companion) {
            EXPECT_EQ(ReadFileText(Companion(working)), Raw(1)); // the next try sends the same bytes
        }
        EXPECT_EQ(CountLog("_maicomm2()") - errors, c.line.empty() ? 0 : 1);
        if (!c.line.empty()) {
            EXPECT_EQ(CountLog(c.line), 1);
        }
        std::filesystem::remove(working);
        std::filesystem::remove(Companion(working));
    }
}

TEST_F(Forward, ASendWithoutWaitingForTheReplyIsNotResentForEver)
{
    // The client answers so for a string id that begins with "!": the
    // request went out whole, and it did not wait for the listener's word.
    SeedOrders({"!SALES@host.example"});
    answer = ZTAX_SENT_NO_REPLY;
    const std::string working = Working(1);
    Dispatch1(working);
    EXPECT_EQ(sent.Calls, 1);
    EXPECT_EQ(End(working), cEND::Done);
    EXPECT_EQ(CountLog("_maicomm2() returned with error"), 0);
}

TEST_F(Forward, ChainingGivesTheIntakeNameOfTheReceivingAction)
{
    struct Case {
        const char* destination;
        const char* name; // in definition 5's spool folder
    } cases[] = {
        {"SALES@localhost", "orvik_0000000001.txt"},
        {"sales#copy@", "orvik_0000000002.sc2"},
        {"SALES#Copy #3@localhost", "orvik_0000000003.txt"},
        {"Sales#MASTER@127.0.0.1", "orvik_0000000004.sc1"},
        {"SALES#Receipt@", "orvik_0000000005.txt"},
    };
    std::vector<std::string> destinations;
    for (const Case& c : cases)
        destinations.push_back(c.destination);
    // Two definitions answer to the alias: the first in their order takes
    // the documents.
    SeedOrders(destinations, {Key("maps\\9"), Sz("Alias", "sales"), Key("maps\\5"), Sz("Alias", "Sales")});
    const std::string receiving = Spool() + "/5";
    ASSERT_FALSE(Exists(receiving));
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.destination);
        const int number = static_cast<int>(i + 1);
        const std::string working = Working(number);
        Dispatch1(working, 0, number);
        EXPECT_EQ(End(working), cEND::Done);
        const std::string intake = receiving + "/" + c.name;
        EXPECT_EQ(ReadFileText(intake), Raw(number));
        EXPECT_EQ(CountLog("Moving " + Companion(working) + " into " + intake), 1);
        expected.push_back(c.name);
    }
    EXPECT_EQ(FolderNames(receiving), expected);
    EXPECT_FALSE(Exists(Spool() + "/9"));
    EXPECT_EQ(Counter(), std::size(cases));
    EXPECT_EQ(sent.Calls, 0); // no listener is asked
}

TEST_F(Forward, ChainingThatCannotHandOnSetsTheDocumentAside)
{
    SeedOrders({"NOBODY@localhost", "BLOCKED@", "SALES@"},
               {Key("maps\\5"), Sz("Alias", "SALES"), Key("maps\\6"), Sz("Alias", "BLOCKED")});
    WriteFileText(Spool() + "/6", "a file where the spool folder should be");
    std::filesystem::create_directories(DataDir() + "/counter.dat"); // no counter to draw from

    const std::string nobody = Working(1);
    Dispatch1(nobody, 0, 1);
    EXPECT_EQ(CountLog("Did not find NOBODY for chaining!"), 1);
    const std::string blocked = Working(2);
    Dispatch1(blocked, 0, 2);
    EXPECT_EQ(CountLog("Could not create folder: " + Spool() + "/6"), 1);
    const std::string no_number = Working(3);
    Dispatch1(no_number, 0, 3);
    for (const std::string& working : {nobody, blocked, no_number}) {
        SCOPED_TRACE(working);
        EXPECT_EQ(End(working), cEND::SetAside);
        EXPECT_EQ(ReadFileText(Companion(working)), Raw(working == nobody ? 1 : working == blocked ? 2 : 3));
    }
    EXPECT_TRUE(FolderNames(Spool() + "/5").empty());
    EXPECT_EQ(CountLog("Moving "), 0);
}

TEST_F(Forward, ChainingToItsOwnDefinitionDoesNotDropTheDocument)
{
    // Handed on it would come back to this action without end; done, it
    // would be lost. It waits, and the log says why.
    SeedOrders({"ORDERS@localhost", "orders#Copy@", "localhost", "127.0.0.1"});
    for (int number = 1; number <= 4; ++number) {
        SCOPED_TRACE(number);
        const std::string working = Working(number);
        Dispatch1(working, 0, number);
        EXPECT_EQ(End(working), cEND::SetAside);
        EXPECT_EQ(ReadFileText(Companion(working)), Raw(number));
    }
    EXPECT_EQ(CountLog("TProcDirThread::ChainOnLocalServer same Tab for ORDERS"), 3);
    EXPECT_EQ(CountLog("TProcDirThread::ChainOnLocalServer same Tab for orders"), 1);
    EXPECT_EQ(Counter(), 0u);
    EXPECT_EQ(FolderNames(Folder(1)).size(), 8u); // the four working files and their companions
}

// The kept document was logged at every pass that met it again: once a
// day, with why it stays and what the operator can do.
TEST_F(Forward, ADocumentKeptForChainingToItsOwnDefinitionIsToldOnceADay)
{
    SeedOrders({"ORDERS@localhost"});
    const std::string working = Working(1);
    for (int pass = 0; pass < 3; ++pass)
        Dispatch1(working, 0, 1);
    EXPECT_EQ(End(working), cEND::SetAside);
    EXPECT_EQ(CountLog("TProcDirThread::ChainOnLocalServer same Tab for ORDERS: " + Companion(working) +
                       " is kept, since a document chained to its own definition would come back to it without end: "
                       "name another definition in the print action's destination, or remove the file"),
              1);
}
