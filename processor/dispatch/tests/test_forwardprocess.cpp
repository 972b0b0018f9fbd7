// Forwarding and chaining in the running processor: captured jobs dropped
// into a definition's spool folder go through its folder thread to
// listeners on loopback (stand-ins that record what arrives, and the real
// listener of another machine's settings), or into another definition's
// spool folder, whose folder thread takes them up.
#include "listener/tests/listener_fixture.h"
#include "processor/tests/processor_fixture.h"
#include "taxclient/tests/spooler_peer.h"

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

const char kName[] = "Orvikex.Exe";

// A job as a printer driver writes it: escape sequences that the receiving
// definition strips itself.
const std::string kJob = "\x1b@\x1b" "E INVOICE 17\r\n\x1b" "F total 3,50\r\n\x0c";

class ForwardProcess : public ProcessorTest {
protected:
    void TearDown() override
    {
        if (program_.Started() && !program_.HasEnded()) {
            EXPECT_EQ(CloseProgram(kName), 0);
        }
        ProcessorTest::TearDown();
    }

    void StartProcessor()
    {
        StartProgram("orvikex");
        ASSERT_TRUE(WaitLog("Did start ")) << DayLog();
    }

    // True when the file's last write lies more than a minute ahead: set
    // aside for a later try.
    static bool SetAside(const std::string& path)
    {
        std::error_code ec;
        const auto when = std::filesystem::last_write_time(path, ec);
        return !ec && when > std::filesystem::file_time_type::clock::now() + std::chrono::seconds(60);
    }

    // The working file and the raw companion of action 1 of a document
    // "orvik_0000000017.txt" in definition number's folder.
    std::string Working(int number) { return Folder(number) + "/!orvik_0000000017.tx1"; }
    std::string Companion(int number) { return Folder(number) + "/!orvik_0000000017.bin1"; }
    // Drops the job into definition number's folder under a name that the
    // folder thread takes only once it is complete.
    void Drop(int number)
    {
        const std::string temp = Folder(number) + "/job.part";
        WriteFileText(temp, kJob);
        std::filesystem::rename(temp, Folder(number) + "/orvik_0000000017.txt");
    }
};

} // namespace

TEST_F(ForwardProcess, CapturesGoRawToListenersAndWhatTheyRefuseWaits)
{
    SpoolerPeer taking(PeerScript{{ReplyBytes(0, 0)}});
    SpoolerPeer not_answering(PeerScript{});
    SpoolerPeer refusing(PeerScript{{ReplyBytes(2, 0)}});
    const std::uint16_t down = FreeLoopbackPort();
    const std::string at = "@LOCALHOST:";
    Seed({Key("maps\\1"), Sz("Alias", "ORDERS"), Key("maps\\1\\Master"),
          Sz("ServerIp", "SALES#Master" + at + std::to_string(taking.Port())), Key("maps\\2"), Sz("Alias", "NOWAIT"),
          Key("maps\\2\\Master"), Sz("ServerIp", "!SALES" + at + std::to_string(not_answering.Port())),
          Key("maps\\3"), Sz("Alias", "REFUSED"), Key("maps\\3\\Master"),
          Sz("ServerIp", "LOCALHOST:" + std::to_string(refusing.Port())), Key("maps\\4"), Sz("Alias", "DOWN"),
          Key("maps\\4\\Master"), Sz("ServerIp", "SALES" + at + std::to_string(down))});
    StartProcessor();
    for (int number = 1; number <= 4; ++number)
        Drop(number);
    for (int number = 1; number <= 4; ++number)
        ASSERT_TRUE(WaitLog("Sent " + Working(number))) << DayLog();

    // Taken: the capture as it arrived, for the alias and action named, with
    // the processor's time limit; the document is done here.
    EXPECT_EQ(taking.Command(), 0);
    EXPECT_EQ(taking.StringId(), "SALES#Master");
    EXPECT_EQ(taking.Length(), static_cast<std::int32_t>(kJob.size()));
    EXPECT_EQ(taking.Payload(), kJob);
    EXPECT_EQ(Be32At(taking.Request(), 52), 120);
    EXPECT_FALSE(Exists(Working(1)));
    EXPECT_FALSE(Exists(Companion(1)));

    // Sent without waiting for the reply: the listener has it; done.
    EXPECT_EQ(not_answering.StringId(), "SALES");
    EXPECT_EQ(not_answering.Payload(), kJob);
    EXPECT_FALSE(Exists(Working(2)));
    EXPECT_FALSE(Exists(Companion(2)));

    // Refused, or nobody there: said once, and kept for the next try with
    // the bytes it will send again.
    EXPECT_EQ(refusing.StringId(), "REFUSED"); // this definition's alias when the destination names none
    EXPECT_TRUE(LogHasInOrder({"Sending " + Working(3) + " to LOCALHOST:" + std::to_string(refusing.Port()),
                               "_maicomm2() returned with error 2", "Sent " + Working(3)}));
    EXPECT_TRUE(LogHasInOrder({"Sending " + Working(4) + " to SALES@LOCALHOST:" + std::to_string(down),
                               "_maicomm2() returned with error 210061", "Sent " + Working(4)}));
    for (int number : {3, 4}) {
        SCOPED_TRACE(number);
        EXPECT_TRUE(SetAside(Working(number)));
        EXPECT_EQ(ReadFileText(Companion(number)), kJob);
    }
    EXPECT_EQ(CountLog("_maicomm2() returned with error"), 2);
}

TEST_F(ForwardProcess, ChainedDocumentsAreTakenUpByTheReceivingDefinition)
{
    // ORDERS hands its documents to SALES for all its actions, for its
    // second, and for its first; its fourth action names ORDERS itself.
    Seed({Key("maps\\1"), Sz("Alias", "ORDERS"), Key("maps\\1\\Master"), Sz("ServerIp", "SALES@localhost"),
          Key("maps\\1\\cp2"), Sz("ServerIp", "sales#copy@"), Key("maps\\1\\cp3"),
          Sz("ServerIp", "SALES#Master@127.0.0.1"), Key("maps\\1\\cp4"), Sz("ServerIp", "@localhost"),
          Key("maps\\5"), Sz("Alias", "SALES"), Key("maps\\5\\Master"), Sz("Printer", "lp"), Key("maps\\5\\Copy"),
          Sz("Printer", "lp")});
    StartProcessor();
    Drop(1);

    const std::string orders = Folder(1);
    const std::string sales = Folder(5);
    ASSERT_TRUE(WaitLog("Sent " + orders + "/!orvik_0000000017.tx4")) << DayLog();
    EXPECT_TRUE(LogHasInOrder({"Moving " + orders + "/!orvik_0000000017.bin1 into " + sales + "/orvik_0000000001.txt",
                               "Moving " + orders + "/!orvik_0000000017.bin2 into " + sales + "/orvik_0000000002.sc2",
                               "Moving " + orders + "/!orvik_0000000017.bin3 into " + sales + "/orvik_0000000003.sc1",
                               "TProcDirThread::ChainOnLocalServer same Tab for ORDERS"}));

    // SALES strips and fans out each document for the actions its name
    // asks for; its actions print on forms they do not have, so the
    // working files stay.
    const std::vector<std::string> expected = {
        "!orvik_0000000001.bin1", "!orvik_0000000001.bin2", "!orvik_0000000001.tx1", "!orvik_0000000001.tx2",
        "!orvik_0000000002.bin2", "!orvik_0000000002.tx2",  "!orvik_0000000003.bin1", "!orvik_0000000003.tx1"};
    for (const std::string& name : expected)
        ASSERT_TRUE(WaitFile(sales + "/" + name)) << name << "\n" << DayLog();
    // Once each working file met its dispatch, the fan-out is over.
    ASSERT_TRUE(WaitLog("without cXMLINFO", 20000, 4)) << DayLog();
    EXPECT_EQ(FolderNames(sales), expected);
    for (const char* name : {"!orvik_0000000001.bin1", "!orvik_0000000002.bin2", "!orvik_0000000003.bin1"})
        EXPECT_EQ(ReadFileText(sales + "/" + name), kJob) << name;
    EXPECT_EQ(ReadFileText(sales + "/!orvik_0000000001.tx1"), " INVOICE 17\r\n total 3,50\r\n\x0c");

    // ORDERS keeps only the document its fourth action could not hand on.
    EXPECT_EQ(FolderNames(orders), (std::vector<std::string>{"!orvik_0000000017.bin4", "!orvik_0000000017.tx4"}));
    EXPECT_TRUE(SetAside(orders + "/!orvik_0000000017.tx4"));
}

TEST_F(ForwardProcess, ADocumentLandsInTheSpoolFolderOfAnotherMachinesDefinition)
{
    // The other machine: its own root, settings and listener.
    const std::string remote = scratch_ / "remote";
    const std::string remote_data = remote + "/data";
    const std::string remote_spool = remote + "/spool";
    std::filesystem::create_directories(remote_data);
    std::filesystem::create_directories(remote_spool);
    platform::ProcessOptions there;
    there.Environment = {{"ORVIK_ROOT", remote}, {"TESKLOGD", remote_data}};
    const std::uint16_t port = FreeLoopbackPort();
    const std::string base = "HKEY_LOCAL_MACHINE\\Software\\Tesk Marlov\\Orvik";
    const std::string settings = "REGEDIT4\r\n\r\n[" + base + "]\r\n\"ListenPort\"=" + RegDword(port) +
                                 "\r\n\"TempAscii\"=" + RegText(remote_spool) + "\r\n\r\n[" + base +
                                 "\\maps\\3]\r\n\"Alias\"=\"SALES\"\r\n\r\n[" + base + "\\maps\\3\\Master]\r\n\r\n[" +
                                 base + "\\maps\\3\\Copy]\r\n";
    WriteFileText(remote + "/settings.reg", settings);
    platform::Process import;
    ASSERT_EQ(import.Start({ProgramFile("orvikreg"), "import", remote + "/settings.reg"}, there), 0u);
    ASSERT_EQ(import.Wait(30000), platform::WAIT_OBJECT_0);
    ASSERT_EQ(import.ExitCode(), 0u);
    platform::Process listener;
    ASSERT_EQ(listener.Start({ProgramFile("orviklis")}, there), 0u);
    struct Stop {
        platform::Process& p;
        ~Stop() { p.Terminate(5000); }
    } stop{listener};
    const auto remote_log = [&] { return DayLogText(remote_data); };
    for (int i = 0; i < 1000 && remote_log().find("Orviklis.Exe temp ascii: ") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_NE(remote_log().find("Orviklis.Exe temp ascii: "), std::string::npos) << remote_log();

    Seed({Key("maps\\1"), Sz("Alias", "ORDERS"), Key("maps\\1\\Master"),
          Sz("ServerIp", "SALES#Copy@LOCALHOST:" + std::to_string(port))});
    StartProcessor();
    Drop(1);

    // The listener gives it the next number of its own counter and the name
    // of the job for SALES's second action.
    const std::string landed = remote_spool + "/3/orvik_0000000001.sc2";
    ASSERT_TRUE(WaitFile(landed)) << DayLog() << remote_log();
    ASSERT_TRUE(WaitLog("Sent " + Working(1)));
    for (int i = 0; i < 500 && remote_log().find("Completed 1, got ") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_NE(remote_log().find("Completed 1, got " + std::to_string(kJob.size()) + " bytes"), std::string::npos);
    EXPECT_EQ(ReadFileText(landed), kJob);
    EXPECT_FALSE(Exists(Working(1)));
    EXPECT_FALSE(Exists(Companion(1)));
    EXPECT_EQ(CountLog("_maicomm2()"), 0);
}
