// The HTTP client against a loopback server of the test.
#include "support/net/zcinternet.h"

#include "platform/tests/loopback.h"
#include "platform/tests/scratch.h"
#include "platform/base/text.h"
#include "support/tests/loopback_http.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace {

// The agent text a client is expected to send while SendDefaultHeader is left as constructed.
const char kDefaultAgent[] =
    "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.0; Trident/5.0; BOIE9;ENGB)";

// What the server saw of the last request.
struct Seen {
    std::string method, target, body, content_type, agent, custom;
};

// Serves a few fixed routes and remembers the last request. Handlers run on the server's threads
// while the test reads, so seen_ is reached only under mutex_. A server passed in, such as a TLS
// one, is borrowed and must outlive this object; without one the object owns a plain server.
class LoopbackServer {
public:
    explicit LoopbackServer(httplib::Server* server = nullptr)
        : owned_(server ? nullptr : new httplib::Server), server_(server ? server : owned_.get())
    {
        // Each route below keeps its own copy of this lambda, but all copies point to the same
        // object and so write the same seen_.
        auto record = [this](const httplib::Request& req) {
            std::lock_guard<std::mutex> lock(mutex_);
            seen_.method = req.method;
            seen_.target = req.target;
            seen_.body = req.body;
            seen_.content_type = req.get_header_value("Content-Type");
            seen_.agent = req.get_header_value("User-Agent");
            seen_.custom = req.get_header_value("X-Orvik");
        };
        // /status/N answers with status N and the body "status N".
        auto status = [record](const httplib::Request& req, httplib::Response& res) {
            record(req);
            int code = std::atoi(req.matches[1].str().c_str());
            res.status = code;
            // HTTP allows no body in a 204 answer, so none is set.
            if (code != 204)
                res.set_content("status " + req.matches[1].str(), "text/plain");
        };
        server_->Get(R"(/status/(\d+))", status);
        server_->Post(R"(/status/(\d+))", status);
        server_->Get("/big", [record](const httplib::Request& req, httplib::Response& res) {
            record(req);
            std::string body;
            // The letters repeat every 26 bytes, so a piece lost or read twice would usually show
            // as a shift in the text.
            for (int i = 0; i < 3000; ++i)
                body += static_cast<char>('a' + i % 26);
            res.set_content(body, "text/plain");
        });
        server_->Get("/empty", [record](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.status = 200;
        });
        server_->Get("/moved", [record](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_redirect("/status/201");
        });
        // Serving starts only after every route is registered, so no request can arrive before its
        // handler exists.
        runner_.Start();
    }

    std::u16string Url(const std::string& path) const
    {
        return platform::WideFromUtf8("http://127.0.0.1:" + std::to_string(runner_.Port()) + path);
    }
    Seen Last()
    {
        // The copy is made under the lock, so the caller can compare it at leisure.
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }
    int Port() const { return runner_.Port(); }

private:
    // Must stay declared before server_, whose initialiser calls owned_.get().
    std::unique_ptr<httplib::Server> owned_;
    httplib::Server* server_;
    std::mutex mutex_;
    Seen seen_;
    // Last, so that serving stops before the state its handlers use goes.
    LoopbackHttp runner_{*server_};
};

std::string Narrow(const std::u16string& s)
{
    return platform::WideToUtf8(s);
}

} // namespace

TEST(HttpClient, GetSendsPathAndQueryAndKeepsTheBodyForAfterTheCall)
{
    LoopbackServer server;
    zCINTERNET client;
    ASSERT_TRUE(client.IsOpen);
    ASSERT_TRUE(client.Get(server.Url("/status/200?a=1&b=x%20y#frag")));
    EXPECT_EQ(client.Status, 200u);
    Seen seen = server.Last();
    EXPECT_EQ(seen.method, "GET");
    // The query arrives as written, with "%20" neither decoded nor encoded again, and the fragment
    // "#frag" is not sent.
    EXPECT_EQ(seen.target, "/status/200?a=1&b=x%20y");
    EXPECT_EQ(seen.agent, kDefaultAgent);

    std::string body;
    EXPECT_TRUE(client.ReadResponse(&body));
    EXPECT_EQ(body, "status 200");
    // Read once: a second read finds the end.
    EXPECT_TRUE(client.ReadResponse(&body));
    EXPECT_EQ(body, "");
}

TEST(HttpClient, ABodyLongerThanOnePieceIsReadWhole)
{
    LoopbackServer server;
    zCINTERNET client;
    ASSERT_TRUE(client.Get(server.Url("/big")));
    std::string body;
    ASSERT_TRUE(client.ReadResponse(&body));
    ASSERT_EQ(body.size(), 3000u);
    // 1040 is 40 * 26, so the alphabet starts afresh there; the check fails if bytes before that
    // offset were dropped or doubled.
    EXPECT_EQ(body.substr(1040, 3), "abc");
}

TEST(HttpClient, StatusHandlingOfBothVerbs)
{
    LoopbackServer server;
    // Of these statuses only 200 and 201 count as success. 204 does not, although HTTP places it
    // in the success class.
    struct Case {
        unsigned status;
        bool ok;
    } cases[] = {{200, true}, {201, true}, {204, false}, {404, false}, {500, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        std::u16string url = server.Url("/status/" + std::to_string(c.status));
        {
            // Each verb gets a fresh client, so nothing one call leaves in the fields can satisfy
            // the checks of the other.
            zCINTERNET client;
            EXPECT_EQ(client.Get(url), c.ok);
            EXPECT_EQ(client.Status, c.status);
            if (!c.ok) {
                EXPECT_EQ(Narrow(client.ErrorText),
                          "HttpQueryInfo got error status: " + std::to_string(c.status));
                // After a bad status Get sets LastError to all ones, in place of a system error
                // number, and has already put the answer's body in ResponseText.
                EXPECT_EQ(client.LastError, 0xFFFFFFFFu);
                EXPECT_EQ(client.ResponseText,
                          c.status == 204 ? "" : "status " + std::to_string(c.status));
            }
        }
        {
            zCINTERNET client;
            // The planted values show what Post touches. On a bad status it resets LastError to 0
            // but leaves ErrorText as it was and, unlike Get, does not fill ResponseText.
            client.ErrorText = u"earlier";
            client.LastError = 77;
            EXPECT_EQ(client.Post(url, "x=1"), c.ok);
            EXPECT_EQ(client.Status, c.status);
            if (!c.ok) {
                EXPECT_EQ(client.LastError, 0u);
                EXPECT_EQ(Narrow(client.ErrorText), "earlier");
                EXPECT_EQ(client.ResponseText, "");
            }
        }
    }
}

TEST(HttpClient, PostSendsBodyAndHeaderLinesWithoutAContentTypeOfItsOwn)
{
    LoopbackServer server;
    zCINTERNET client;
    platform::TStringList headers;
    headers.Add("X-Orvik: " + platform::G("ένα"));
    // The explicit length of 8 keeps the NUL and what follows it; built from the bare literal, the
    // string would end after "raw".
    std::string body("raw\0body", 8);
    ASSERT_TRUE(client.Post(server.Url("/status/201"), body, &headers));
    Seen seen = server.Last();
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.body, body);
    // A raw Post names no content type unless the caller passes one in the header lines; PostForm
    // is the call that adds the form type.
    EXPECT_EQ(seen.content_type, "");
    // The Greek header value must arrive byte for byte as it was given, without conversion.
    EXPECT_EQ(seen.custom, platform::G("ένα"));
    EXPECT_EQ(seen.agent, kDefaultAgent);
}

TEST(HttpClient, WithoutTheDefaultHeaderTheAgentNameIsSent)
{
    LoopbackServer server;
    zCINTERNET client;
    // Must be set before the request, since it decides which agent text goes out with it.
    client.SendDefaultHeader = false;
    ASSERT_TRUE(client.Get(server.Url("/status/200")));
    EXPECT_EQ(server.Last().agent, "Tesk Marlov");
}

TEST(HttpClient, PostFormEncodesValuesInKeyOrder)
{
    LoopbackServer server;
    zCINTERNET client;
    std::multimap<std::string, std::string> form;
    // The multimap sorts "app" before "txt" although it is added later, and keeps the two "txt"
    // entries in the order they were added.
    form.emplace("txt", "a b&c=d" + platform::Utf8ToCp1253("ά"));
    form.emplace("app", "orvikex");
    form.emplace("txt", "second");
    ASSERT_TRUE(client.PostForm(server.Url("/status/200"), form));
    Seen seen = server.Last();
    // A space becomes "%20" and not "+", and hex digits are lower case. The Greek letter goes out
    // as its single 1253 byte, dc: PostForm does not convert to UTF-8, so a caller who needs that
    // converts first.
    EXPECT_EQ(seen.body, "app=orvikex&txt=a%20b%26c%3dd%dc&txt=second");
    EXPECT_EQ(seen.content_type, "application/x-www-form-urlencoded");
}

TEST(HttpClient, RedirectsAreFollowed)
{
    LoopbackServer server;
    zCINTERNET client;
    ASSERT_TRUE(client.Get(server.Url("/moved")));
    // 201 can come only from the redirect's target, so it proves that the second request was made
    // and that Status belongs to the last answer.
    EXPECT_EQ(client.Status, 201u);
    EXPECT_EQ(server.Last().target, "/status/201");
}

TEST(HttpClient, FailingStepsNameTheStepAndTheError)
{
    // The first case gets as far as connecting; the other two fail while the URL is taken apart.
    // None needs a running server.
    struct Case {
        std::string url;
        std::string text;
        platform::DWORD error;
    } cases[] = {
        {"http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/x", "InternetConnect error 12029", 12029},
        {"ftp://127.0.0.1/x", "InternetCrackUrl error 12006", 12006},
        {"not a url", "InternetCrackUrl error 12005", 12005},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        zCINTERNET client;
        EXPECT_FALSE(client.Get(platform::WideFromUtf8(c.url)));
        EXPECT_EQ(Narrow(client.ErrorText), c.text);
        EXPECT_EQ(client.LastError, c.error);
        // The same client is used again: Post must fail at the same step with the same text as
        // Get.
        EXPECT_FALSE(client.Post(platform::WideFromUtf8(c.url), "x"));
        EXPECT_EQ(Narrow(client.ErrorText), c.text);
    }
}

TEST(HttpClient, AnUntrustedCertificateFailsAtTheSendStep)
{
    // A self-signed certificate made for this run: no trust store knows it.
    ScratchFolder dir;
    std::string cert = dir / "cert.pem", key = dir / "key.pem";
    // Needs the openssl program on the path. The subjectAltName entry matches the address in the
    // URL, so the unknown issuer is left as the reason for the failure.
    std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
                      "-addext subjectAltName=IP:127.0.0.1 -keyout '" + key + "' -out '" + cert +
                      "' 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);

    httplib::SSLServer tls(cert.c_str(), key.c_str());
    ASSERT_TRUE(tls.is_valid());
    // tls is declared first and so destroyed last, after the wrapper that borrows it has stopped
    // serving.
    LoopbackServer server(&tls);
    zCINTERNET client;
    std::u16string url = platform::WideFromUtf8("https://127.0.0.1:" + std::to_string(server.Port()) + "/status/200");
    EXPECT_FALSE(client.Get(url));
    EXPECT_EQ(Narrow(client.ErrorText), "HttpSendRequest error 12045");
    EXPECT_EQ(client.LastError, 12045u);
    // An empty method means that no handler ran: the handshake failed before the request could
    // reach a route.
    EXPECT_EQ(server.Last().method, "");
}

TEST(HttpClient, ReadingWithoutARequest)
{
    zCINTERNET client;
    std::string text = "old";
    EXPECT_FALSE(client.ReadResponse(&text));
    // The old text is cleared even though the read fails, so a caller cannot take it for an
    // answer.
    EXPECT_EQ(text, "");
    EXPECT_FALSE(client.Discard());
}

TEST(HttpClient, GetToStream)
{
    LoopbackServer server;
    platform::TMemoryStream stream;
    EXPECT_TRUE(HttpGetToStream(server.Url("/big"), stream));
    EXPECT_EQ(stream.Size(), 3000);
    platform::TMemoryStream empty;
    // A 200 answer with an empty body counts as a failure here, just as the 404 below does.
    EXPECT_FALSE(HttpGetToStream(server.Url("/empty"), empty));
    EXPECT_EQ(empty.Size(), 0);
    EXPECT_FALSE(HttpGetToStream(server.Url("/status/404"), empty));
}

TEST(HttpClient, UrlEncodeValue)
{
    // Letters, digits and "-._~" pass unchanged; every other byte becomes "%" and two hex digits.
    // The last case gives its length of 3 so that the NUL in the middle is part of the input.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"AZaz09-._~", "AZaz09-._~"},
        {"a b&c=d", "a%20b%26c%3dd"},
        {"/?+%", "%2f%3f%2b%25"},
        {std::string("\xe1\x00\xff", 3), "%e1%00%ff"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UrlEncodeValue(c.in), c.out) << c.in;
}
