// The HTTP helpers against servers of the test: the body of a form post,
// the first-word rule, ports, statuses, whole binary replies, certificates.
#include "package/function/teskfunction.h"

#include "desktop/tests/desktop_testutil.h"
#include "package/tests/https_server.h"
#include "platform/base/text.h"
#include "platform/net/http.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <atomic>
#include <functional>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

auto* const qt_env = ::testing::AddGlobalTestEnvironment(new desktop_test::QtEnvironment);

using Texts = std::deque<std::string>;

// What the server saw of the last request.
struct Seen {
    std::mutex lock;
    std::string method, path, query, body, version, content_type, referer, agent, authorization;
    int count = 0;

    void Take(const httplib::Request& r)
    {
        std::lock_guard<std::mutex> hold(lock);
        method = r.method;
        path = r.path;
        const std::size_t mark = r.target.find('?');
        query = mark == std::string::npos ? std::string() : r.target.substr(mark + 1);
        body = r.body;
        version = r.version;
        content_type = r.get_header_value("Content-Type");
        referer = r.get_header_value("Referer");
        agent = r.get_header_value("User-Agent");
        authorization = r.get_header_value("Authorization");
        ++count;
    }
};

class TeskHttp : public ::testing::Test {
protected:
    void SetUp() override
    {
        server_.Server().Post(".*", [this](const httplib::Request& r, httplib::Response& w) {
            if (special_)
                return special_(r, w);
            seen_.Take(r);
            w.set_content(reply_, "text/plain");
            w.status = status_;
        });
        server_.Server().Get(".*", [this](const httplib::Request& r, httplib::Response& w) {
            seen_.Take(r);
            w.set_content(reply_, "text/plain");
            w.status = status_;
        });
        ASSERT_TRUE(server_.Start());
    }

    TestHttpServer server_;
    Seen seen_;
    // Answers the posts in place of the usual handler when set.
    std::function<void(const httplib::Request&, httplib::Response&)> special_;
    std::string reply_ = "OK";
    int status_ = 200;
};

TEST_F(TeskHttp, FormBodyTable)
{
    struct Case {
        Texts names;
        Texts values;
        std::string body;
    };
    const std::vector<Case> cases = {
        {{"a", "b"}, {"1 2", "_TESK_NO_VALUE_"}, "a=1+2&b"},
        {{"x"}, {}, "x="},
        {{"x", "y"}, {"1"}, "x=1&y="},
        {{"q"}, {"50% & more="}, "q=50%25+%26+more%3D"},
        {{"g"}, {platform::G("Αβ")}, "g=%C1%E2"},
        {{}, {}, ""},
    };
    for (const auto& c : cases) {
        std::string reply;
        platform::DWORD error = 0;
        EXPECT_TRUE(TTeskFunction::PostData(server_.Url("/form"), c.names, c.values, &error, &reply, ""));
        EXPECT_EQ(seen_.body, c.body);
        EXPECT_EQ(reply, "OK");
    }
    EXPECT_EQ(seen_.method, "POST");
    EXPECT_EQ(seen_.version, "HTTP/1.0");
    EXPECT_EQ(seen_.content_type, "application/x-www-form-urlencoded");
    EXPECT_EQ(seen_.agent, "Tesk Marlov");
    EXPECT_EQ(seen_.referer, "");
}

TEST_F(TeskHttp, FieldNamesAreEncodedLikeValues)
{
    std::string reply;
    ASSERT_TRUE(TTeskFunction::PostData(server_.Url("/"), {"a b&c=d", "x"}, {"v", "w"}, nullptr, &reply, ""));
    EXPECT_EQ(seen_.body, "a+b%26c%3Dd=v&x=w");
}

TEST_F(TeskHttp, PostDataGoesToThePortWrittenInTheAddress)
{
    std::string reply;
    ASSERT_TRUE(TTeskFunction::PostData(server_.Url("/p?q=1"), {"a"}, {"1"}, nullptr, &reply, "http://ref/x"));
    EXPECT_EQ(seen_.count, 1);
    EXPECT_EQ(seen_.path, "/p");
    EXPECT_EQ(seen_.query, "q=1");
    EXPECT_EQ(seen_.referer, "http://ref/x");
}

TEST_F(TeskHttp, FirstWordRuleTable)
{
    struct Case {
        std::string reply;
        bool result;
    };
    const std::vector<Case> cases = {
        {"Error: bad card", false}, {"  error", false}, {"\r\nERROR\tx", false}, {"Errors found", true},
        {"", true},                 {"OK Error", true},  {"Error", false},        {"error-42 no", false},
        {"Errorless", true},        {"Err", true},
    };
    for (const auto& c : cases) {
        reply_ = c.reply;
        std::string reply = "untouched";
        platform::DWORD error = 77;
        EXPECT_EQ(TTeskFunction::PostData(server_.Url("/"), {"a"}, {"1"}, &error, &reply, ""), c.result) << c.reply;
        EXPECT_EQ(reply, c.result ? c.reply : "untouched") << c.reply;
        EXPECT_EQ(error, 77u) << c.reply;
        reply = "untouched";
        EXPECT_EQ(TTeskFunction::GetHttpData(server_.Url("/"), &error, &reply, ""), c.result) << c.reply;
        EXPECT_EQ(reply, c.result ? c.reply : "untouched") << c.reply;
    }
}

TEST_F(TeskHttp, StatusOf400OrMoreIsAFailure)
{
    for (int status : {400, 404, 500, 503}) {
        status_ = status;
        reply_ = "Everything is fine";
        std::string reply = "x";
        platform::DWORD error = 0;
        EXPECT_FALSE(TTeskFunction::PostData(server_.Url("/"), {"a"}, {"1"}, &error, &reply, "")) << status;
        EXPECT_EQ(reply, "x" + std::to_string(status));
        EXPECT_EQ(error, static_cast<platform::DWORD>(status));
        reply = "";
        EXPECT_FALSE(TTeskFunction::GetHttpData(server_.Url("/"), &error, &reply, "")) << status;
        EXPECT_EQ(reply, std::to_string(status));
    }
    status_ = 201;
    std::string reply;
    EXPECT_TRUE(TTeskFunction::PostData(server_.Url("/"), {"a"}, {"1"}, nullptr, &reply, ""));
}

TEST_F(TeskHttp, RepliesAreReadWholePastAZeroByte)
{
    std::string binary;
    for (int i = 0; i < 1000; ++i)
        binary.push_back(static_cast<char>(i * 7 % 256));
    for (const std::string& body : {std::string("ab\0cd", 5), binary, std::string(99, 'x') + '\0' + "y"}) {
        reply_ = body;
        std::string reply;
        ASSERT_TRUE(TTeskFunction::PostData(server_.Url("/"), {"a"}, {"1"}, nullptr, &reply, ""));
        EXPECT_EQ(reply, body);
        reply.clear();
        ASSERT_TRUE(TTeskFunction::GetHttpData(server_.Url("/"), nullptr, &reply, ""));
        EXPECT_EQ(reply, body);
    }
}

TEST_F(TeskHttp, GetLogsInWithTheAddressCredentialsPostDoesNot)
{
    std::string reply;
    const std::string with_user = "http://alice:s3cret@127.0.0.1:" + std::to_string(server_.Port()) + "/g?x=2";
    ASSERT_TRUE(TTeskFunction::GetHttpData(with_user, nullptr, &reply, "http://ref/"));
    EXPECT_EQ(seen_.method, "GET");
    EXPECT_EQ(seen_.path, "/g");
    EXPECT_EQ(seen_.query, "x=2");
    EXPECT_EQ(seen_.version, "HTTP/1.0");
    EXPECT_EQ(seen_.referer, "http://ref/");
    EXPECT_EQ(seen_.authorization, "Basic YWxpY2U6czNjcmV0"); // alice:s3cret
    ASSERT_TRUE(TTeskFunction::PostData(with_user, {"a"}, {"1"}, nullptr, &reply, ""));
    EXPECT_EQ(seen_.method, "POST");
    EXPECT_EQ(seen_.authorization, "");
}

TEST(TeskHttpFailure, FailedStepsReportTheirNumber)
{
    struct Case {
        std::string url;
        platform::DWORD error;
    };
    const int closed = [] {
        TestHttpServer s;
        s.Start();
        return s.Port();
    }();
    const std::vector<Case> cases = {
        {"http://127.0.0.1:" + std::to_string(closed) + "/", platform::ERROR_INTERNET_CANNOT_CONNECT},
        {"not an address", platform::ERROR_INTERNET_INVALID_URL},
        {"ftp://127.0.0.1/x", platform::ERROR_INTERNET_UNRECOGNIZED_SCHEME},
        {"http://127.0.0.1/" + std::string(1100, 'p'), platform::ERROR_INSUFFICIENT_BUFFER},
    };
    for (const auto& c : cases) {
        std::string reply = "r:";
        platform::DWORD error = 0;
        EXPECT_FALSE(TTeskFunction::PostData(c.url, {"a"}, {"1"}, &error, &reply, "")) << c.url;
        EXPECT_EQ(error, c.error) << c.url;
        EXPECT_EQ(reply, "r:" + std::to_string(c.error)) << c.url;
        reply.clear();
        EXPECT_FALSE(TTeskFunction::GetHttpData(c.url, &error, &reply, "")) << c.url;
        EXPECT_EQ(reply, std::to_string(c.error)) << c.url;
        // Without pointers nothing is reported, and nothing breaks.
        EXPECT_FALSE(TTeskFunction::PostData(c.url, {"a"}, {"1"}, nullptr, nullptr, ""));
        EXPECT_FALSE(TTeskFunction::GetHttpData(c.url, nullptr, nullptr, ""));
    }
}

TEST(TeskHttps, CertificateChecksStayOn)
{
    TestHttpsServer server;
    server.Server().Post("/s", [](const httplib::Request& r, httplib::Response& w) {
        w.set_content("got " + r.body, "text/plain");
    });
    ASSERT_TRUE(server.Start());
    std::string reply;
    platform::DWORD error = 0;
    {
        // The system's authorities do not know the test's.
        EnvVar file("SSL_CERT_FILE", nullptr);
        EXPECT_FALSE(TTeskFunction::PostData(server.Url("/s"), {"a"}, {"1"}, &error, &reply, ""));
        EXPECT_EQ(error, platform::ERROR_INTERNET_INVALID_CA);
    }
    TrustTestAuthority trust;
    reply.clear();
    EXPECT_TRUE(TTeskFunction::PostData(server.Url("/s"), {"a"}, {"1"}, &error, &reply, ""));
    EXPECT_EQ(reply, "got a=1");
}

TEST_F(TeskHttp, ThreadedPostKeepsTheCallersEventsFlowing)
{
    std::atomic<bool> event_ran{false};
    special_ = [&](const httplib::Request& r, httplib::Response& w) {
        seen_.Take(r);
        // The reply waits for an event of the calling thread's loop.
        WaitUntil([&] { return event_ran.load(); }, 20000);
        w.set_content(event_ran ? "events flowed" : "Error: no events", "text/plain");
    };
    QTimer::singleShot(50, [&] { event_ran = true; });
    std::string reply;
    platform::DWORD error = 0;
    EXPECT_TRUE(TTeskFunction::ThreadedPostData(server_.Url("/slow"), {"a", "b"}, {"1 2", "_TESK_NO_VALUE_"}, &error,
                                                &reply, ""));
    EXPECT_EQ(reply, "events flowed");
    EXPECT_EQ(seen_.body, "a=1+2&b");
    // Its failures are PostData's.
    reply.clear();
    EXPECT_FALSE(TTeskFunction::ThreadedPostData("not an address", {}, {}, &error, &reply, ""));
    EXPECT_EQ(error, platform::ERROR_INTERNET_INVALID_URL);
}

} // namespace
