// The card-payment client against an HTTPS server of the test with its own
// certificate: the request tree, the amount in cents, the basic-auth
// header, replies good and bad, and the property rules.
#include "package/winbank/winbank.h"

#include "package/tests/https_server.h"
#include "platform/base/text.h"
#include "platform/registry/registry.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

int ThisYear()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}

// Every test runs on a scratch root: the bank's default address comes from
// the machine's settings there.
class WinbankTest : public ::testing::Test {
protected:
    ScratchFolder root_;
    EnvVar root_var_{"ORVIK_ROOT", root_.Path().c_str()};
};

// --- Property rules ---------------------------------------------------------

TEST_F(WinbankTest, ConstructionDefaults)
{
    TWinbank bank;
    EXPECT_EQ(bank.TransType(), ttAuthorization);
    EXPECT_EQ(bank.Method(), "Request");
    EXPECT_EQ(bank.ChannelType(), ctMOTO);
    EXPECT_EQ(bank.EntryType(), etNone);
    EXPECT_EQ(bank.Currency(), crEuro);
    EXPECT_EQ(bank.CardType(), ctVISA);
    EXPECT_EQ(bank.Installments(), 0u);
    EXPECT_EQ(bank.ExpirationYear(), static_cast<std::uint32_t>(ThisYear()));
    EXPECT_GE(bank.ExpirationMonth(), 1u);
    EXPECT_LE(bank.ExpirationMonth(), 12u);
    EXPECT_EQ(bank.AmountCents(), 0);
    // No payment host in the settings: no address, and Contact refuses it.
    EXPECT_EQ(bank.BankURL(), "");
}

TEST_F(WinbankTest, DefaultAddressTakesTheHostOfTheSettings)
{
    platform::HKEY key = nullptr;
    ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Tesk Marlov", platform::KEY_ALL_ACCESS,
                                       &key),
              0u);
    const std::string host = "pay.bank.test";
    platform::RegSetValueEx(key, "WinbankHost", platform::REG_SZ, reinterpret_cast<const platform::BYTE*>(host.c_str()),
                            static_cast<platform::DWORD>(host.size() + 1));
    platform::RegCloseKey(key);
    EXPECT_EQ(TWinbank().BankURL(), "https://pay.bank.test/WebService/service.asp");
}

TEST_F(WinbankTest, SettersClampAndSayWhenTheyDid)
{
    TWinbank bank;
    const std::uint32_t year = static_cast<std::uint32_t>(ThisYear());
    EXPECT_TRUE(bank.SetInstallments(1));
    EXPECT_FALSE(bank.SetInstallments(150));
    EXPECT_EQ(bank.Installments(), 99u);
    EXPECT_FALSE(bank.SetInstallments(0));
    EXPECT_EQ(bank.Installments(), 1u);
    EXPECT_FALSE(bank.SetExpirationYear(year - 1));
    EXPECT_EQ(bank.ExpirationYear(), year);
    EXPECT_FALSE(bank.SetExpirationYear(year + 21));
    EXPECT_EQ(bank.ExpirationYear(), year + 20);
    EXPECT_TRUE(bank.SetExpirationYear(year + 3));
    EXPECT_FALSE(bank.SetExpirationMonth(13));
    EXPECT_EQ(bank.ExpirationMonth(), 12u);
    EXPECT_FALSE(bank.SetExpirationMonth(0));
    EXPECT_EQ(bank.ExpirationMonth(), 1u);
    EXPECT_FALSE(bank.Setcvv2(10000));
    EXPECT_EQ(bank.cvv2(), 9999u);
    EXPECT_FALSE(bank.SetTransType(9));
    EXPECT_EQ(bank.TransType(), ttUnknown);
    EXPECT_EQ(bank.Method(), "");
    EXPECT_FALSE(bank.SetTransType(-3));
    EXPECT_EQ(bank.TransType(), ttAuthorization);
    EXPECT_FALSE(bank.SetCurrency(1));
    EXPECT_EQ(bank.Currency(), crEuro);
    EXPECT_FALSE(bank.SetCardType(5));
    EXPECT_EQ(bank.CardType(), ctMASTERCARD);

    EXPECT_FALSE(bank.SetCardNumber(" 12-34 56 "));
    EXPECT_EQ(bank.CardNumber(), "123456");
    EXPECT_FALSE(bank.SetCardNumber(std::string(25, '7')));
    EXPECT_EQ(bank.CardNumber(), std::string(20, '7'));
    EXPECT_TRUE(bank.SetCardNumber("4111111111111111"));

    EXPECT_FALSE(bank.SetUser("  merchant  "));
    EXPECT_EQ(bank.User(), "merchant");
    EXPECT_FALSE(bank.SetPassword(std::string(49, 'p') + "  q"));
    EXPECT_EQ(bank.Password(), std::string(49, 'p'));
}

TEST_F(WinbankTest, EntryTypeAndTrack2FollowTheChannel)
{
    TWinbank bank;
    EXPECT_FALSE(bank.SetEntryType(etSwipe)); // MOTO: no entry type
    EXPECT_EQ(bank.EntryType(), etNone);
    EXPECT_FALSE(bank.SetTrack2("track"));
    EXPECT_EQ(bank.Track2(), "");
    EXPECT_TRUE(bank.SetChannelType(ctCardPresent));
    EXPECT_EQ(bank.EntryType(), etKeyEntry);
    EXPECT_FALSE(bank.SetTrack2("track")); // key entry: no track
    EXPECT_TRUE(bank.SetEntryType(etSwipe));
    EXPECT_TRUE(bank.SetTrack2("track"));
    EXPECT_EQ(bank.Track2(), "track");
    EXPECT_FALSE(bank.SetTrack2(std::string(300, 't')));
    EXPECT_EQ(bank.Track2().size(), 255u);
    EXPECT_TRUE(bank.SetEntryType(etEMV)); // leaving swipe empties the track
    EXPECT_EQ(bank.Track2(), "");
    EXPECT_FALSE(bank.SetChannelType(7));
    EXPECT_EQ(bank.ChannelType(), ctCardPresent);
    EXPECT_TRUE(bank.SetChannelType(ctECommerce));
    EXPECT_EQ(bank.EntryType(), etNone);
}

TEST_F(WinbankTest, AmountIsRoundedHalfUpToCentsNotCut)
{
    struct Case {
        double amount;
        std::int64_t cents;
        bool exact;
    };
    const std::vector<Case> cases = {
        {12.34, 1234, true}, {0.1, 10, true},    {19.999, 2000, false}, {1.005, 101, false},
        {0.005, 1, false},   {0.004, 0, false},  {2.675, 268, false},   {-2.5, -250, true},
        {-0.005, -1, false}, {1e6, 100000000, true}, {0, 0, true},
    };
    TWinbank bank;
    for (const auto& c : cases) {
        EXPECT_EQ(bank.SetAmount(c.amount), c.exact) << c.amount;
        EXPECT_EQ(bank.AmountCents(), c.cents) << c.amount;
    }
    EXPECT_FALSE(bank.SetAmount(1e300));
    EXPECT_EQ(bank.AmountCents(), std::numeric_limits<std::int64_t>::max());
    EXPECT_FALSE(bank.SetAmount(std::nan("")));
    EXPECT_EQ(bank.AmountCents(), 0);
    EXPECT_FALSE(bank.SetAmount(1e-300)); // rounds to nothing
    EXPECT_EQ(bank.AmountCents(), 0);
}

// --- The exchange -----------------------------------------------------------

// The bank's side: records each request and answers with the reply set.
class WinbankExchange : public WinbankTest {
protected:
    void SetUp() override
    {
        server_.Server().Post("/WebService/service.asp", [this](const httplib::Request& r, httplib::Response& w) {
            std::lock_guard<std::mutex> hold(lock_);
            bodies_.push_back(r.body);
            authorization_ = r.get_header_value("Authorization");
            content_type_ = r.get_header_value("Content-Type");
            w.status = status_;
            if (respond_)
                respond_(w);
            else
                w.set_content(reply_, "text/xml");
        });
        ASSERT_TRUE(server_.Start());
        bank_.SetBankURL(server_.Url("/WebService/service.asp"));
    }

    // The last request as a parsed document (its declared ISO-8859-7 read
    // through the code page conversion).
    pugi::xml_document LastRequest()
    {
        pugi::xml_document doc;
        std::lock_guard<std::mutex> hold(lock_);
        if (bodies_.empty()) {
            ADD_FAILURE() << "no request reached the bank";
            return doc;
        }
        std::u16string wide;
        platform::MultiByteToWide(28597, bodies_.back(), wide);
        const std::string utf8 = platform::WideToUtf8(wide);
        EXPECT_TRUE(doc.load_buffer(utf8.data(), utf8.size(), pugi::parse_default | pugi::parse_declaration,
                                    pugi::encoding_utf8));
        return doc;
    }

    TrustTestAuthority trust_;
    TestHttpsServer server_;
    TWinbank bank_;
    std::mutex lock_;
    std::vector<std::string> bodies_;
    std::string authorization_, content_type_;
    std::string reply_;
    int status_ = 200;
    // Answers in its own way when set (before Contact).
    std::function<void(httplib::Response&)> respond_;
};

constexpr const char* kGoodReply =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-7\"?>\r\n"
    "<winbankpos><header><actiontype/><merchantinfo/><errorcode> 0 </errorcode>"
    "<errordescription>OK</errordescription></header>"
    "<body><transactioninfo><transactionid> 4711 </transactionid>"
    "<merchantreference>REF-9</merchantreference><responsesuccessflag>0</responsesuccessflag>"
    "<responsecode>00</responsecode><responsedescription>\xc5\xe3\xea\xf1\xdf\xe8\xe7\xea\xe5</responsedescription>"
    "<approvalcode>A1B2</approvalcode><retrievalref>RR77</retrievalref></transactioninfo></body></winbankpos>";

TEST_F(WinbankExchange, RequestTreeAndValues)
{
    bank_.SetMerchantID(1234567);
    bank_.SetPosId(89);
    bank_.SetUser(platform::G("Πωλητής"));
    bank_.SetPassword("pa:ss word");
    bank_.SetAmount(12.34);
    bank_.SetCardNumber("4111 1111 1111 1111");
    bank_.SetExpirationMonth(5);
    bank_.SetExpirationYear(static_cast<std::uint32_t>(ThisYear() + 2));
    bank_.Setcvv2(123);
    bank_.MerchantReference = "ORDER-1";
    reply_ = kGoodReply;
    bank_.Contact();
    ASSERT_EQ(bank_.ErrorCode, 0) << bank_.ErrorDescription;

    std::string body;
    {
        std::lock_guard<std::mutex> hold(lock_);
        ASSERT_EQ(bodies_.size(), 1u);
        body = bodies_.back();
    }
    EXPECT_EQ(body.rfind("<?xml version=\"1.0\" encoding=\"ISO-8859-7\"?>\r\n", 0), 0u) << body;
    EXPECT_NE(body.find("\r\n\t<header>\r\n\t\t<actiontype>\r\n"), std::string::npos) << body;
    EXPECT_EQ(body.find("\n\n"), std::string::npos);
    // Greek in ISO-8859-7 bytes, as declared.
    EXPECT_NE(body.find("<user>\xd0\xf9\xeb\xe7\xf4\xde\xf2</user>"), std::string::npos) << body;
    EXPECT_EQ(content_type_, "application/x-www-form-urlencoded");
    // The credentials go as the 1253 bytes the properties hold.
    EXPECT_EQ(authorization_, "Basic 0Pnr5/Te8jpwYTpzcyB3b3Jk"); // base64 of the 1253 bytes of "Πωλητής:pa:ss word"

    pugi::xml_document doc = LastRequest();
    const pugi::xml_node root = doc.document_element();
    EXPECT_STREQ(root.name(), "winbankpos");
    std::vector<std::string> names;
    for (const pugi::xml_node group : {root.child("header").child("actiontype"), root.child("header").child("merchantinfo"),
                                       root.child("body").child("transactioninfo"), root.child("body").child("cardinfo")})
        for (const pugi::xml_node leaf : group.children())
            names.push_back(std::string(leaf.name()) + "=" + leaf.text().get());
    const int year = ThisYear() + 2;
    const std::vector<std::string> expected = {
        "transtype=00", "transname=CCAuthorize", "method=Request",
        "merchantid=1234567", "posid=89", "channeltype=MOTO", "user=Πωλητής",
        "merchantreference=ORDER-1", "currency=978", "amount=1234", "installments=", "preorderdate=", "entrytype=",
        "transactionid=",
        "track2=", "emv=", "cardtype=1", "cardnumber=4111111111111111", "expirationmonth=05",
        "expirationyear=" + std::to_string(year), "cvv2=123",
    };
    EXPECT_EQ(names, expected);
    EXPECT_STREQ(root.child("header").child("errorcode").text().get(), "");
    EXPECT_STREQ(root.child("header").child("errordescription").text().get(), "");
}

TEST_F(WinbankExchange, BasicAuthenticationHeader)
{
    bank_.SetUser("merchant");
    bank_.SetPassword("s3cret");
    reply_ = kGoodReply;
    bank_.Contact();
    EXPECT_EQ(authorization_, "Basic bWVyY2hhbnQ6czNjcmV0"); // merchant:s3cret
}

TEST_F(WinbankExchange, OptionalElementsAndReferenceTable)
{
    reply_ = kGoodReply;
    struct Case {
        std::uint32_t installments;
        int channel, entry;
        std::uint32_t transaction;
        int trans_type;
        std::string installments_text, entry_text, transaction_text, transtype, transname, method;
    };
    const std::vector<Case> cases = {
        {0, ctMOTO, etNone, 0, ttSale, "", "", "", "02", "CCSale", "Request"},
        {3, ctCardPresent, etSwipe, 55, ttRefund, "3", "Swipe", "55", "03", "CCRefund", "Request"},
        {150, ctCardPresent, etNone, 0, tt05, "99", "KeyEntry", "", "05", "", "Request"},
        {1, ctECommerce, etEMV, 1, ttUnknown, "", "", "1", "", "", ""},
    };
    for (const auto& c : cases) {
        TWinbank bank;
        bank.SetBankURL(server_.Url("/WebService/service.asp"));
        if (c.installments)
            bank.SetInstallments(c.installments);
        bank.SetChannelType(c.channel);
        bank.SetEntryType(c.entry);
        bank.TransactionID = c.transaction;
        bank.SetTransType(c.trans_type);
        const long long before = std::time(nullptr);
        bank.Contact();
        const long long after = std::time(nullptr);
        pugi::xml_document doc = LastRequest();
        const pugi::xml_node t = doc.document_element().child("body").child("transactioninfo");
        const pugi::xml_node a = doc.document_element().child("header").child("actiontype");
        EXPECT_EQ(std::string(t.child("installments").text().get()), c.installments_text);
        EXPECT_EQ(std::string(t.child("entrytype").text().get()), c.entry_text);
        EXPECT_EQ(std::string(t.child("transactionid").text().get()), c.transaction_text);
        EXPECT_EQ(std::string(a.child("transtype").text().get()), c.transtype);
        EXPECT_EQ(std::string(a.child("transname").text().get()), c.transname);
        EXPECT_EQ(std::string(a.child("method").text().get()), c.method);
        // No reference: the current time in seconds.
        const long long sent = std::stoll(t.child("merchantreference").text().get());
        EXPECT_GE(sent, before);
        EXPECT_LE(sent, after);
    }
}

TEST_F(WinbankExchange, ReplyMembersRead)
{
    reply_ = kGoodReply;
    status_ = 500; // the status is not what counts
    bank_.Contact();
    EXPECT_EQ(bank_.ErrorCode, 0);
    EXPECT_EQ(bank_.ErrorDescription, "OK");
    EXPECT_EQ(bank_.ReplyTransactionID, 4711);
    EXPECT_EQ(bank_.ReplyMerchantReference, "REF-9");
    EXPECT_TRUE(bank_.SuccessFlagZero);
    EXPECT_EQ(bank_.ResponseCode, "00");
    EXPECT_EQ(bank_.ResponseDescription, platform::G("Εγκρίθηκε"));
    EXPECT_EQ(bank_.ApprovalCode, "A1B2");
    EXPECT_EQ(bank_.RetrievalRef, "RR77");
}

TEST_F(WinbankExchange, SuccessFlagAndNumbersTable)
{
    struct Case {
        std::string flag;
        bool zero;
        std::string code;
        int error;
    };
    const std::vector<Case> cases = {
        {"0", true, "12", 12},   {" 0 ", true, " 7", 7}, {"1", false, "x", 0},
        {"x", false, "", 0},     {"", false, "-3", -3},  {"$0", true, "0x10", 16},
    };
    for (const auto& c : cases) {
        reply_ = "<winbankpos><header><errorcode>" + c.code +
                 "</errorcode></header><body><transactioninfo><responsesuccessflag>" + c.flag +
                 "</responsesuccessflag></transactioninfo></body></winbankpos>";
        bank_.Contact();
        EXPECT_EQ(bank_.SuccessFlagZero, c.zero) << c.flag;
        EXPECT_EQ(bank_.ErrorCode, c.error) << c.code;
        EXPECT_EQ(bank_.ResponseCode, "");
    }
}

TEST_F(WinbankExchange, NonXmlReplyGives999)
{
    for (const std::string& reply :
         {std::string("<html><body><h1>500 Internal error</h1><p>oops<br></body></html>"), std::string(""),
          std::string("<other><x/></other>"), std::string("Error")}) {
        reply_ = reply;
        bank_.Contact();
        EXPECT_EQ(bank_.ErrorCode, 999) << reply;
        EXPECT_EQ(bank_.ErrorDescription, "Exception in component code") << reply;
    }
}

TEST_F(WinbankExchange, FailureAfterSuccessLeavesNoStaleReply)
{
    reply_ = kGoodReply;
    bank_.Contact();
    ASSERT_EQ(bank_.ReplyTransactionID, 4711);
    ASSERT_TRUE(bank_.SuccessFlagZero);
    reply_ = "<html>Service unavailable</html";
    bank_.Contact();
    EXPECT_EQ(bank_.ErrorCode, 999);
    EXPECT_EQ(bank_.ReplyTransactionID, 0);
    EXPECT_EQ(bank_.ReplyMerchantReference, "");
    EXPECT_FALSE(bank_.SuccessFlagZero);
    EXPECT_EQ(bank_.ResponseCode, "");
    EXPECT_EQ(bank_.ApprovalCode, "");
    EXPECT_EQ(bank_.RetrievalRef, "");

    // A reply without the fields clears them too.
    reply_ = kGoodReply;
    bank_.Contact();
    reply_ = "<winbankpos><header/><body><transactioninfo/></body></winbankpos>";
    bank_.Contact();
    EXPECT_EQ(bank_.ErrorCode, 0);
    EXPECT_EQ(bank_.ErrorDescription, "");
    EXPECT_EQ(bank_.ReplyTransactionID, 0);
    EXPECT_FALSE(bank_.SuccessFlagZero);
}

TEST_F(WinbankExchange, BankAddressThatIsNotHttpsIsRefused)
{
    reply_ = kGoodReply;
    for (const std::string& url : {"http://127.0.0.1:" + std::to_string(server_.Port()) + "/WebService/service.asp",
                                   std::string(""), std::string("ftp://127.0.0.1/x")}) {
        bank_.SetBankURL(url);
        bank_.Contact();
        EXPECT_EQ(bank_.ErrorCode, 999) << url;
        EXPECT_EQ(bank_.ErrorDescription, "Bank address is not HTTPS") << url;
    }
    std::lock_guard<std::mutex> hold(lock_);
    EXPECT_TRUE(bodies_.empty());
}

TEST_F(WinbankExchange, UntrustedCertificateGives999)
{
    EnvVar untrusted("SSL_CERT_FILE", nullptr);
    reply_ = kGoodReply;
    bank_.Contact();
    EXPECT_EQ(bank_.ErrorCode, 999);
    std::lock_guard<std::mutex> hold(lock_);
    EXPECT_TRUE(bodies_.empty());
}

// A hostile or broken bank: every way it can answer wrongly ends in 999
// with no reply member filled, and nothing of the request goes where it
// should not.

TEST_F(WinbankExchange, RedirectToPlainHttpIsNotFollowed)
{
    TestHttpServer plain;
    std::mutex plain_lock;
    std::vector<std::string> plain_bodies;
    plain.Server().Post("/WebService/service.asp", [&](const httplib::Request& r, httplib::Response& w) {
        std::lock_guard<std::mutex> hold(plain_lock);
        plain_bodies.push_back(r.body + r.get_header_value("Authorization"));
        w.set_content(kGoodReply, "text/xml");
    });
    ASSERT_TRUE(plain.Start());
    bank_.SetUser("merchant");
    bank_.SetPassword("secret");
    bank_.SetCardNumber("4111111111111111");
    for (const int status : {301, 302, 307, 308}) {
        respond_ = [&, status](httplib::Response& w) {
            w.status = status;
            w.set_header("Location", plain.Url("/WebService/service.asp"));
        };
        bank_.Contact();
        EXPECT_EQ(bank_.ErrorCode, 999) << status;
        EXPECT_EQ(bank_.ReplyTransactionID, 0) << status;
    }
    std::lock_guard<std::mutex> hold(plain_lock);
    EXPECT_TRUE(plain_bodies.empty());
}

TEST_F(WinbankExchange, AnswerShorterThanItsDeclaredLengthGives999)
{
    // The whole reply document arrives, but the connection closes before
    // the length the header declared: the reply is not taken.
    respond_ = [](httplib::Response& w) {
        const auto text = std::make_shared<std::string>(kGoodReply);
        w.set_content_provider(text->size() + 1000, "text/xml",
                               [text](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                   if (offset >= text->size())
                                       return false; // closes the connection
                                   return sink.write(text->data() + offset, text->size() - offset);
                               });
    };
    bank_.Contact();
    EXPECT_EQ(bank_.ErrorCode, 999);
    EXPECT_EQ(bank_.ReplyTransactionID, 0);
    EXPECT_EQ(bank_.ApprovalCode, "");
}

TEST_F(WinbankExchange, SlowDripEndsAtTheTimeLimit)
{
    // One byte every 100 ms is fast enough for the idle limits of HTTP and
    // would take 45 s for the whole reply; the exchange's limit ends it.
    respond_ = [](httplib::Response& w) {
        const auto text = std::make_shared<std::string>(kGoodReply);
        w.set_chunked_content_provider("text/xml", [text](std::size_t offset, httplib::DataSink& sink) {
            if (offset >= text->size()) {
                sink.done();
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return sink.write(text->data() + offset, 1);
        });
    };
    bank_.ContactTimeLimitMs = 1500;
    bank_.Contact();
    EXPECT_EQ(bank_.ErrorCode, 999);
    EXPECT_EQ(bank_.ReplyTransactionID, 0);
}

TEST_F(WinbankExchange, ReplyPastItsBoundGives999)
{
    // A reply document with a 64 MiB description: its size alone refuses
    // it, before it fills the caller's memory.
    respond_ = [](httplib::Response& w) {
        const std::string good = kGoodReply;
        const std::size_t cut = good.find("</responsedescription>");
        const auto head = std::make_shared<std::string>(good.substr(0, cut));
        const auto tail = std::make_shared<std::string>(good.substr(cut));
        const std::size_t filler = 64u << 20;
        w.set_content_provider(head->size() + filler + tail->size(), "text/xml",
                               [head, tail, filler](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                   static const std::string block(65536, 'A');
                                   if (offset < head->size())
                                       return sink.write(head->data() + offset, head->size() - offset);
                                   const std::size_t in_filler = offset - head->size();
                                   if (in_filler < filler)
                                       return sink.write(block.data(), std::min(block.size(), filler - in_filler));
                                   const std::size_t in_tail = in_filler - filler;
                                   return sink.write(tail->data() + in_tail, tail->size() - in_tail);
                               });
    };
    bank_.Contact();
    EXPECT_EQ(bank_.ErrorCode, 999);
    EXPECT_EQ(bank_.ResponseDescription.size(), 0u);
}

TEST_F(WinbankTest, CertificateForAnotherAddressGives999)
{
    // The test certificate names 127.0.0.1 and localhost; the bank answers
    // on 127.0.0.2 with it.
    TrustTestAuthority trust;
    TestHttpsServer server;
    std::atomic<int> requests{0};
    server.Server().Post("/WebService/service.asp", [&](const httplib::Request&, httplib::Response& w) {
        ++requests;
        w.set_content(kGoodReply, "text/xml");
    });
    ASSERT_TRUE(server.Start("127.0.0.2"));
    TWinbank bank;
    bank.SetBankURL(server.Url("/WebService/service.asp"));
    bank.Contact();
    EXPECT_EQ(bank.ErrorCode, 999);
    EXPECT_EQ(requests.load(), 0);
}

TEST_F(WinbankTest, CharacterTheDeclaredEncodingLacksGoesAsAReference)
{
    TWinbank bank;
    bank.SetUser(platform::G("€") + "\x83"); // the euro sign and 1253's florin sign
    const std::string body = bank.RequestDocument();
    EXPECT_NE(body.find("&#402;</user>"), std::string::npos) << body;
    pugi::xml_document doc;
    std::u16string wide;
    platform::MultiByteToWide(28597, body, wide);
    const std::string utf8 = platform::WideToUtf8(wide);
    ASSERT_TRUE(doc.load_buffer(utf8.data(), utf8.size(), pugi::parse_default, pugi::encoding_utf8));
    EXPECT_EQ(platform::Utf8ToCp1253(doc.document_element().child("header").child("merchantinfo").child("user").text().get()),
              platform::G("€") + "\x83");
}

} // namespace
