// The small helpers: splitting, addresses, dates, the product's data file,
// the program folder and the poke of the product's local service.
#include "transport/util/brenvo.h"
#include "transport/util/datafile.h"
#include "transport/util/fields.h"
#include "transport/util/split.h"
#include "transport/util/variant.h"

#include "transport/tests/scratchroot.h"

#include "platform/net/acceptor.h"
#include "platform/tests/loopback.h"

#include <gtest/gtest.h>

#include <thread>

using namespace encdec;

namespace {

// The output starts with a "stale" piece, so each case also proves that the splitting clears it
// first.
std::deque<std::string> Split(const std::string& text, int max, bool keep_empty)
{
    std::deque<std::string> out = {"stale"};
    if (keep_empty)
        split2(text, ";", out, max);
    else
        split(text, ";", out, max);
    return out;
}

} // namespace

TEST(Split, PiecesWithAndWithoutEmptyOnes)
{
    using D = std::deque<std::string>;
    EXPECT_EQ(Split(";;;", 0, false), D{});
    // The second separator vanishes here, while the same text with empty pieces kept, in the last
    // case below, leaves it at the start of the rest.
    EXPECT_EQ(Split("a;;b;c", 2, false), (D{"a", "b;c"}));
    EXPECT_EQ(Split("a;;b", 0, false), (D{"a", "b"}));
    EXPECT_EQ(Split("a;;b", 0, true), (D{"a", "", "b"}));
    EXPECT_EQ(Split("a;", 0, true), (D{"a"}));
    EXPECT_EQ(Split(";a", 0, true), (D{"", "a"}));
    EXPECT_EQ(Split("a;;b;c", 2, true), (D{"a", ";b;c"}));
}

TEST(Addresses, FormatIPAndIp2long)
{
    std::string out;
    EXPECT_EQ(FormatIP(out, (192ul << 24) | (168ul << 16) | (1ul << 8) | 20ul), "192.168.1.20");
    EXPECT_EQ(out, "192.168.1.20");
    EXPECT_EQ(ip2long("192.168.1.20"), std::to_string((192ul << 24) + (168ul << 16) + (1ul << 8) + 20ul));
    // Blanks around a number are accepted, since each piece is trimmed before it is read.
    EXPECT_EQ(ip2long(" 10 .0.0. 1"), std::to_string((10ul << 24) + 1));
    // In order: too few pieces, a number above 255, an empty piece in the middle, too many pieces,
    // letters, an empty piece at the end and no text at all.
    for (const char* bad : {"1.2.3", "1.2.3.256", "1..2.3", "1.2.3.4.5", "a.b.c.d", "1.2.3.", ""})
        EXPECT_EQ(ip2long(bad), "") << bad;
}

TEST(Dates, DateAndTimeNumbers)
{
    platform::SYSTEMTIME st{};
    // The time 91503 has no leading zero: 91503 / 10000 = 9 hours, then 15 minutes and 3 seconds.
    ASSERT_TRUE(platform::DateTimeToSystemTime(GetDateTime(Variant(20240305), Variant(91503)), st));
    EXPECT_EQ(st.wYear, 2024);
    EXPECT_EQ(st.wMonth, 3);
    EXPECT_EQ(st.wDay, 5);
    EXPECT_EQ(st.wHour, 9);
    EXPECT_EQ(st.wMinute, 15);
    EXPECT_EQ(st.wSecond, 3);
    // The bad date ends the calculation before the valid time is looked at, so the result is 0 and
    // not 09:15:03.
    EXPECT_EQ(GetDateTime(Variant(20241305), Variant(91503)), 0.0) << "month 13";
    EXPECT_EQ(GetDateTime(Variant(), Variant::MakeNull()), 0.0);
    EXPECT_EQ(GetDateTime(Variant("20240305"), Variant("x")),
              GetDateTime(Variant(20240305), Variant())) << "a time that is no number adds nothing";
    // Without a date the result is the time's share of a day alone: 12 of 24 hours.
    EXPECT_EQ(GetDateTime(Variant(), Variant(120000)), 0.5);
}

TEST(DataFile, ConnectionSettingsFromTheProductsFile)
{
    ScratchRoot root;
    // DSN appears twice and the last one must win. The first ADOConnection line is empty and must
    // be passed over, and the second has blanks to be removed. User has no value, one line has no
    // known name, and Provider has a second "=" that belongs to the value.
    WriteFileText(root / "product.dat", "DSN=first\r\nADOConnection=\r\nADOConnection= Provider=X;Data Source=y \r\n"
                                        "User=\r\nPasswd=pw\r\nDSN=second\r\nDatabase=db\r\nnoise line\r\n"
                                        "Provider==odd\r\n");
    root.SetString("SOFTWARE\\Tesk Marlov\\Quarn", "Datafile", root / "product.dat");
    EXPECT_EQ(ReadRegistryDataFile("Quarn"), root / "product.dat");
    EXPECT_EQ(ReadRegistryDataFile("Missing"), "");
    // Outputs start as "stale" here and for user below, to show that they are cleared even when
    // the file gives no value.
    std::string ado = "stale";
    ReadDSNData("Quarn", ado);
    EXPECT_EQ(ado, "Provider=X;Data Source=y");
    std::string dsn, user = "stale", pwd, provider, database;
    ReadDSNData("Quarn", dsn, user, pwd, provider, database);
    EXPECT_EQ(dsn, "second");
    EXPECT_EQ(user, "");
    EXPECT_EQ(pwd, "pw");
    EXPECT_EQ(provider, "=odd");
    EXPECT_EQ(database, "db");
}

TEST(ExePath, FolderOfTheProgram)
{
    EXPECT_EQ(GetExePath(nullptr), "./");
    const std::string path = GetExePath(&platform::App());
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.back(), '/');
    // Needs a program named zencdec_util in the folder of the running one.
    EXPECT_TRUE(std::filesystem::exists(path + "zencdec_util"));
}

TEST(Brenvo, SendsTheCommandToThePortOfTheProduct)
{
    ScratchRoot root;
    platform::Socket listening;
    platform::SocketAddress bound;
    ASSERT_TRUE(ListenOnLoopback(listening, bound));
    // The port is stored as text with blanks around it, which BrenvoPort must accept.
    root.SetString("SOFTWARE\\Tesk Marlov\\Quarn", "SVPORT", " " + std::to_string(bound.Port()) + " ");
    EXPECT_EQ(BrenvoPort("Quarn"), bound.Port());
    EXPECT_EQ(BrenvoPort("Missing"), 24000);
    platform::TcpAcceptor acceptor(std::move(listening), platform::PeerAllowList::LocalNetworks(), 0);
    std::string received;
    // The server reads on its own thread, because BrenvoFunc is called on this one and needs a
    // partner that accepts.
    std::thread server([&] {
        platform::Socket c;
        platform::SocketAddress peer;
        if (acceptor.Next(c, peer) != platform::TcpAcceptor::Result::Accepted)
            return;
        char buffer[64];
        platform::DWORD err = 0;
        // The command may arrive in several parts, so reading goes on until Receive gives 0 or
        // less.
        for (;;) {
            const long got = c.Receive(buffer, sizeof buffer, 10000, err);
            if (got <= 0)
                break;
            received.append(buffer, static_cast<std::size_t>(got));
        }
    });
    BrenvoFunc("Quarn");
    server.join();
    // The length is given because the text contains zero bytes, and a plain literal would end at
    // the first: 1 + 1 + 9 + 1 = 12.
    EXPECT_EQ(received, std::string("3\0localhost\0", 12));
}

TEST(Variant, NumbersAndTexts)
{
    std::int64_t n = 0;
    EXPECT_TRUE(Variant(" 42 ").ToInteger(n));
    EXPECT_EQ(n, 42);
    EXPECT_FALSE(Variant("4x").ToInteger(n));
    EXPECT_FALSE(Variant::MakeNull().ToInteger(n));
    EXPECT_EQ(Variant(7).AsString(), "7");
    EXPECT_EQ(Variant::MakeNull().AsString(), "");
    EXPECT_TRUE(Variant() == Variant());
    // Empty and null are different kinds and so never equal, though both read as "".
    EXPECT_FALSE(Variant() == Variant::MakeNull());
}
