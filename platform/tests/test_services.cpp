// Smoke tests of the real services that scripts/services/ starts for the
// test run: MariaDB through unixODBC, a RAW job through a private CUPS
// scheduler, a message through the SMTP sink. They use the client libraries
// directly, to show that each service is there and answers the way the
// platform layer will need. A service that cannot be found is a failure.

#include "platform/tests/runtool.h"
#include "platform/tests/scratch.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cups/cups.h>
#include <curl/curl.h>
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Two upper-case digits for each byte, the form the server's HEX() gives: the byte 0xCE becomes
// "CE". The loop variable is unsigned because a negative char would index before the table.
std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// ---------------------------------------------------------------- ODBC

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t));

// Owns one ODBC handle. A failed allocation leaves a null handle, so callers check get() before
// use. Handles must be declared parent first (environment, connection, statement): destruction
// runs in reverse order, and ODBC wants children freed before their parent.
class OdbcHandle {
public:
    OdbcHandle(SQLSMALLINT type, SQLHANDLE parent) : type_(type)
    {
        if (!SQL_SUCCEEDED(SQLAllocHandle(type, parent, &handle_)))
            handle_ = SQL_NULL_HANDLE;
    }
    ~OdbcHandle()
    {
        if (handle_ != SQL_NULL_HANDLE)
            SQLFreeHandle(type_, handle_);
    }
    OdbcHandle(const OdbcHandle&) = delete;
    OdbcHandle& operator=(const OdbcHandle&) = delete;

    SQLHANDLE get() const { return handle_; }
    SQLSMALLINT type() const { return type_; }

private:
    SQLSMALLINT type_;
    SQLHANDLE handle_ = SQL_NULL_HANDLE;
};

// The driver's messages for a failed call, for the failure text.
std::string Diagnostics(const OdbcHandle& h)
{
    std::string out;
    // An SQLSTATE is five characters plus the terminating zero.
    SQLCHAR state[6];
    SQLCHAR text[1024];
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    // Diagnostic records are numbered from 1, and the call stops succeeding once i passes the last
    // one. A message too long for the buffer is cut but still counts as a success, so it is kept
    // in its short form.
    for (SQLSMALLINT i = 1;
         SQL_SUCCEEDED(SQLGetDiagRec(h.type(), h.get(), i, state, &native, text,
                                     sizeof text, &length));
         ++i) {
        out += "[";
        out += reinterpret_cast<char*>(state);
        out += "] ";
        out += reinterpret_cast<char*>(text);
        out += "\n";
    }
    return out;
}

// Converts nothing: the result points into s and is good only while s lives unchanged. The size
// check above is what allows char16_t text to be handed over as SQLWCHAR.
const SQLWCHAR* W(const std::u16string& s)
{
    return reinterpret_cast<const SQLWCHAR*>(s.c_str());
}

// Reads column `column` of the current row as UTF-16 text.
bool GetWide(const OdbcHandle& stmt, SQLUSMALLINT column, std::u16string& out)
{
    std::vector<char16_t> buffer(512);
    SQLLEN length = 0;
    // The length is in bytes, without the terminator. NULL and "total unknown" are reported as
    // negative lengths. Text that does not fit still counts as a success but reports its full
    // length, so the last test turns it away: the buffer has 1024 bytes, and 511 characters (1022
    // bytes) are the most that pass.
    if (!SQL_SUCCEEDED(SQLGetData(stmt.get(), column, SQL_C_WCHAR, buffer.data(),
                                  buffer.size() * sizeof(char16_t), &length))
        || length < 0 || static_cast<size_t>(length) >= buffer.size() * sizeof(char16_t))
        return false;
    out.assign(buffer.data(), static_cast<size_t>(length) / sizeof(char16_t));
    return true;
}

TEST(ServicesTest, MariaDbAnswersOverOdbcAndKeepsGreekText)
{
    const std::string connection = ServiceEnv("ORVIK_TEST_ODBC");
    ASSERT_FALSE(connection.empty());

    OdbcHandle env(SQL_HANDLE_ENV, SQL_NULL_HANDLE);
    ASSERT_NE(env.get(), nullptr);
    // The version has to be set before a connection handle can be allocated from the environment.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLSetEnvAttr(env.get(), SQL_ATTR_ODBC_VERSION,
                                            reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)));
    OdbcHandle dbc(SQL_HANDLE_DBC, env.get());
    ASSERT_NE(dbc.get(), nullptr);
    SQLSMALLINT outLength = 0;
    // With NOPROMPT the driver asks nobody for missing details; the connection string must hold
    // everything, or the call fails.
    SQLRETURN rc = SQLDriverConnect(
        dbc.get(), nullptr,
        reinterpret_cast<SQLCHAR*>(const_cast<char*>(connection.c_str())), SQL_NTS,
        nullptr, 0, &outLength, SQL_DRIVER_NOPROMPT);
    ASSERT_TRUE(SQL_SUCCEEDED(rc)) << "cannot connect to MariaDB:\n" << Diagnostics(dbc);

    {
        OdbcHandle stmt(SQL_HANDLE_STMT, dbc.get());
        ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(
            stmt.get(), reinterpret_cast<SQLCHAR*>(const_cast<char*>("SELECT 1+1")), SQL_NTS)))
            << Diagnostics(stmt);
        ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(stmt.get()))) << Diagnostics(stmt);
        SQLINTEGER sum = 0;
        SQLLEN indicator = 0;
        ASSERT_TRUE(SQL_SUCCEEDED(SQLGetData(stmt.get(), 1, SQL_C_SLONG, &sum, 0, &indicator)))
            << Diagnostics(stmt);
        EXPECT_EQ(sum, 2);
    }

    // The same Greek text goes in once as a bound parameter and once inside
    // the statement; the server must hold it as UTF-8 in the database's
    // default character set, and give back the same UTF-16 text.
    const std::u16string greek = u"Καλημέρα κόσμε, ΆΈΉΊΌΎΏ ϊΐϋΰ ς";
    // In C++20 a u8 literal is made of char8_t, so it needs the cast to become a plain string of
    // the same bytes.
    const std::string greekUtf8 = reinterpret_cast<const char*>(u8"Καλημέρα κόσμε, ΆΈΉΊΌΎΏ ϊΐϋΰ ς");
    // The process id keeps runs that share a database apart: process 4711 uses smoke_4711. Its
    // digits are ASCII, so copying char to char16_t one by one is a correct conversion.
    const std::u16string table = u"smoke_" + [] {
        std::string pid = std::to_string(getpid());
        return std::u16string(pid.begin(), pid.end());
    }();

    auto exec = [&](const std::u16string& sql) {
        // An empty result means success. "(failed)" is added so that a failure without any
        // diagnostic record is still not empty. SQL_NO_DATA counts as success, as ODBC 3 returns
        // it for statements that ran but touched no rows.
        OdbcHandle stmt(SQL_HANDLE_STMT, dbc.get());
        SQLRETURN r = SQLExecDirectW(stmt.get(), const_cast<SQLWCHAR*>(W(sql)), SQL_NTS);
        return SQL_SUCCEEDED(r) || r == SQL_NO_DATA ? std::string() : Diagnostics(stmt) + "(failed)";
    };
    // A table can be left by an earlier run that stopped half-way and had the same process id.
    ASSERT_EQ(exec(u"DROP TABLE IF EXISTS " + table), "");
    ASSERT_EQ(exec(u"CREATE TABLE " + table + u" (id INT PRIMARY KEY, txt VARCHAR(100))"), "");

    {
        OdbcHandle stmt(SQL_HANDLE_STMT, dbc.get());
        const std::u16string insert = u"INSERT INTO " + table + u" (id, txt) VALUES (1, ?)";
        ASSERT_TRUE(SQL_SUCCEEDED(SQLPrepareW(stmt.get(), const_cast<SQLWCHAR*>(W(insert)), SQL_NTS)))
            << Diagnostics(stmt);
        // The driver keeps the address of length and reads it, and the text, only at SQLExecute,
        // so both must stay alive and unchanged until then. The 30 characters of the text make 60
        // bytes.
        SQLLEN length = static_cast<SQLLEN>(greek.size() * sizeof(char16_t));
        ASSERT_TRUE(SQL_SUCCEEDED(SQLBindParameter(
            stmt.get(), 1, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 100, 0,
            const_cast<char16_t*>(greek.data()), length, &length)))
            << Diagnostics(stmt);
        ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(stmt.get()))) << Diagnostics(stmt);
    }
    // The text can stand between quotes as it is, because it holds no quote or backslash.
    ASSERT_EQ(exec(u"INSERT INTO " + table + u" (id, txt) VALUES (2, '" + greek + u"')"), "");

    {
        OdbcHandle stmt(SQL_HANDLE_STMT, dbc.get());
        // HEX shows the stored bytes themselves, so a wrong conversion on the way in cannot be
        // hidden by the opposite one on the way out. The 30 characters are 25 Greek letters of two
        // bytes and 5 ASCII ones: 55 bytes, or 110 hex digits.
        const std::u16string select =
            u"SELECT id, txt, HEX(txt), CHAR_LENGTH(txt) FROM " + table + u" ORDER BY id";
        ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirectW(stmt.get(), const_cast<SQLWCHAR*>(W(select)), SQL_NTS)))
            << Diagnostics(stmt);
        for (int id = 1; id <= 2; ++id) {
            SCOPED_TRACE("row " + std::to_string(id));
            ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(stmt.get()))) << Diagnostics(stmt);
            SQLINTEGER gotId = 0, chars = 0;
            SQLLEN indicator = 0;
            // The columns are read from left to right, because a driver need not support
            // SQLGetData in any other order.
            ASSERT_TRUE(SQL_SUCCEEDED(SQLGetData(stmt.get(), 1, SQL_C_SLONG, &gotId, 0, &indicator)));
            EXPECT_EQ(gotId, id);
            std::u16string text, hex;
            ASSERT_TRUE(GetWide(stmt, 2, text)) << Diagnostics(stmt);
            ASSERT_TRUE(GetWide(stmt, 3, hex)) << Diagnostics(stmt);
            ASSERT_TRUE(SQL_SUCCEEDED(SQLGetData(stmt.get(), 4, SQL_C_SLONG, &chars, 0, &indicator)));
            EXPECT_TRUE(text == greek) << "the text came back changed";
            EXPECT_EQ(std::string(hex.begin(), hex.end()), Hex(greekUtf8)) << "the server does not hold UTF-8";
            // size() counts UTF-16 units, which equals the number of characters here because none
            // of them needs a surrogate pair.
            EXPECT_EQ(static_cast<size_t>(chars), greek.size());
        }
        EXPECT_EQ(SQLFetch(stmt.get()), SQL_NO_DATA);
    }
    EXPECT_EQ(exec(u"DROP TABLE " + table), "");
    // A connection must be closed before its handle can be freed, which the destructor of dbc does
    // next. The statements are gone already, each with its own block.
    SQLDisconnect(dbc.get());
}

// ---------------------------------------------------------------- CUPS

class Fd {
public:
    // Takes ownership of fd; a negative value means there is nothing to close.
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Waits up to a minute for `fd` to become readable: the limit only keeps a
// broken service from hanging the run.
bool WaitReadable(int fd)
{
    pollfd p{fd, POLLIN, 0};
    // On a listening socket, readable means that a connection waits to be accepted. A hang-up or
    // socket error also makes poll return 1, and the caller's next call then reports it. A timeout
    // (0) and a failed poll (-1) both give false.
    return poll(&p, 1, 60000) == 1;
}

// Cancels a job that did not finish, so a failed run leaves no job that
// would connect to the next run's capture server.
class JobGuard {
public:
    JobGuard(const char* queue, int id) : queue_(queue), id_(id) {}
    ~JobGuard()
    {
        // The last argument asks for a purge, which removes the job altogether instead of keeping
        // it as a cancelled one.
        if (id_ > 0 && !done_)
            cupsCancelJob2(CUPS_HTTP_DEFAULT, queue_, id_, 1);
    }
    JobGuard(const JobGuard&) = delete;
    JobGuard& operator=(const JobGuard&) = delete;
    void Done() { done_ = true; }

private:
    const char* queue_;
    int id_;
    bool done_ = false;
};

// Looks the job up among those of all users, finished ones included, since a completed job is
// missing from the list of active ones. The result is 0, which is no IPP job state, when the job
// is not listed or the list could not be had (the count is then -1 and the loop does not run).
ipp_jstate_t JobState(const char* queue, int id)
{
    cups_job_t* jobs = nullptr;
    int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue, 0, CUPS_WHICHJOBS_ALL);
    ipp_jstate_t state = static_cast<ipp_jstate_t>(0);
    for (int i = 0; i < count; ++i)
        if (jobs[i].id == id)
            state = jobs[i].state;
    cupsFreeJobs(count, jobs);
    return state;
}

TEST(ServicesTest, CupsDeliversRawJobByteForByte)
{
    const std::string server = ServiceEnv("CUPS_SERVER");
    const std::string port = ServiceEnv("ORVIK_TEST_CUPS_CAPTURE_PORT");
    ASSERT_FALSE(server.empty());
    ASSERT_FALSE(port.empty());
    const char* queue = "orvik_raw";

    // Every byte value, printer escape sequences, and a long stretch so the
    // job crosses many buffers on its way.
    std::string payload;
    for (int c = 0; c < 256; ++c)
        payload += static_cast<char>(c);
    // The literal is split before "E" because E is a hex digit and would otherwise become part of
    // the \x1b escape. It also holds a zero byte, so its length comes from sizeof, less the
    // terminator, and not from strlen.
    static const char escapes[] = "\x1b@\x1b" "E\x1b(s3B\x1b*c100A\x1b%-12345X@PJL\r\n\f\r\n\x00\x1b";
    payload.append(escapes, sizeof escapes - 1);
    payload += "\xc1\xe8\xde\xed\xe1";  // Greek in code page 1253
    // A fixed seed gives the same bytes on every run, so a difference can be reproduced. The
    // unsigned product wraps at 2^32 by definition, and the top byte is taken because the low bits
    // of such a generator repeat after a short period. The first step gives 3554416254, so the
    // first byte is 0xD3.
    uint32_t seed = 12345;
    for (int i = 0; i < 200000; ++i) {
        seed = seed * 1103515245u + 12345u;
        payload += static_cast<char>(seed >> 24);
    }

    // The listener is ready before the job exists, so the backend finds an open port whenever it
    // connects. The kernel completes that connection and holds it in the backlog while the test is
    // still sending the document.
    Fd listener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_GE(listener.get(), 0) << std::strerror(errno);
    int on = 1;
    // Without this, connections of a previous run still in TIME_WAIT could make bind fail on the
    // fixed port.
    setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(std::stoi(port)));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0)
        << "capture port " << port << ": " << std::strerror(errno);
    ASSERT_EQ(listen(listener.get(), 4), 0) << std::strerror(errno);

    const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, queue, "orvik raw smoke", 0, nullptr);
    ASSERT_GT(job, 0) << "cannot create a job on " << queue << " at " << server << ": "
                      << cupsLastErrorString();
    JobGuard guard(queue, job);
    // The final 1 marks this as the job's last document, so the job can be printed once it is
    // finished. CONTINUE is the answer that invites the data. The raw format keeps filters from
    // changing the bytes.
    ASSERT_EQ(cupsStartDocument(CUPS_HTTP_DEFAULT, queue, job, "raw.bin", CUPS_FORMAT_RAW, 1),
              HTTP_STATUS_CONTINUE)
        << cupsLastErrorString();
    // The payload has 256 + 36 + 5 + 200000 = 200297 bytes, so it goes out as 24 full pieces and a
    // last one of 3689.
    for (size_t at = 0; at < payload.size(); at += 8192) {
        const size_t n = std::min<size_t>(8192, payload.size() - at);
        ASSERT_EQ(cupsWriteRequestData(CUPS_HTTP_DEFAULT, payload.data() + at, n), HTTP_STATUS_CONTINUE)
            << cupsLastErrorString();
    }
    ASSERT_EQ(cupsFinishDocument(CUPS_HTTP_DEFAULT, queue), IPP_STATUS_OK) << cupsLastErrorString();

    ASSERT_TRUE(WaitReadable(listener.get())) << "the queue's backend never connected";
    std::string received;
    {
        Fd peer(accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        ASSERT_GE(peer.get(), 0) << std::strerror(errno);
        char buffer[65536];
        // Reads until the other side closes, which read reports as 0. The minute applies to each
        // wait and not to the whole transfer, so only a stall fails the test.
        for (;;) {
            ASSERT_TRUE(WaitReadable(peer.get())) << "the backend stopped sending after "
                                                  << received.size() << " bytes";
            const ssize_t n = read(peer.get(), buffer, sizeof buffer);
            ASSERT_GE(n, 0) << std::strerror(errno);
            if (n == 0)
                break;
            received.append(buffer, static_cast<size_t>(n));
        }
    }

    // The sizes must be known equal before mismatch runs, because it is given no end for received
    // and would read past a shorter one.
    ASSERT_EQ(received.size(), payload.size());
    const auto diff = std::mismatch(payload.begin(), payload.end(), received.begin());
    EXPECT_TRUE(diff.first == payload.end())
        << "first different byte at offset " << (diff.first - payload.begin());

    // The backend ends once we close; the scheduler must then call it done.
    ipp_jstate_t state = JobState(queue, job);
    // At most 600 looks 100 ms apart, about a minute. Stopped, cancelled, aborted and completed
    // are the highest job states, so reaching any of them ends the wait early; a job that is not
    // listed (0) is looked for again.
    for (int i = 0; i < 600 && state != IPP_JSTATE_COMPLETED && state < IPP_JSTATE_STOPPED; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        state = JobState(queue, job);
    }
    EXPECT_EQ(state, IPP_JSTATE_COMPLETED);
    guard.Done();
}

// ---------------------------------------------------------------- SMTP

class Curl {
public:
    Curl() : handle_(curl_easy_init()) {}
    ~Curl()
    {
        if (handle_ != nullptr)
            curl_easy_cleanup(handle_);
    }
    Curl(const Curl&) = delete;
    Curl& operator=(const Curl&) = delete;
    CURL* get() const { return handle_; }

private:
    CURL* handle_;
};

// Owns a list of strings. Appending returns the head of the list, which is stored again each time
// because the first item creates it. Freeing an empty list does nothing.
class CurlList {
public:
    CurlList() = default;
    ~CurlList() { curl_slist_free_all(list_); }
    CurlList(const CurlList&) = delete;
    CurlList& operator=(const CurlList&) = delete;
    void Add(const char* item) { list_ = curl_slist_append(list_, item); }
    curl_slist* get() const { return list_; }

private:
    curl_slist* list_ = nullptr;
};

// The text being sent and how much of it has been handed over; at never passes the size of data.
struct Upload {
    const std::string* data;
    size_t at;
};

// libcurl calls this again and again for the next piece, at most size * count bytes. Returning 0,
// as happens once everything has been copied, ends the upload. The subtraction cannot wrap because
// at grows only by what was left.
size_t ReadUpload(char* buffer, size_t size, size_t count, void* user)
{
    auto* upload = static_cast<Upload*>(user);
    const size_t n = std::min(size * count, upload->data->size() - upload->at);
    std::memcpy(buffer, upload->data->data() + upload->at, n);
    upload->at += n;
    return n;
}

// The whole file as bytes, or an empty string when it cannot be opened.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ServicesTest, SmtpSinkKeepsMessageSentWithCurl)
{
    const std::string port = ServiceEnv("ORVIK_TEST_SMTP_PORT");
    const std::string folder = ServiceEnv("ORVIK_TEST_SMTP_DIR");
    ASSERT_FALSE(port.empty());
    ASSERT_FALSE(folder.empty());
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;

    // The process id and clock value make the subject this run's own, so a message that was in the
    // folder before cannot be taken for the new one.
    const std::string subject =
        "Orvik smoke " + std::to_string(getpid()) + "-" +
        std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    // A line that starts with a dot must arrive as it was sent.
    const std::string message =
        "From: <orvik@localhost>\r\n"
        "To: <one@localhost>\r\n"
        "Subject: " + subject + "\r\n"
        "MIME-Version: 1.0\r\n"
        "Content-Type: text/plain; charset=utf-8\r\n"
        "\r\n"
        "First line.\r\n"
        ".A line that starts with a dot\r\n"
        "Ελληνικά\r\n";

    // The global set-up must come before any handle is made, and the block below makes sure that
    // the handle is freed before the global clean-up.
    ASSERT_EQ(curl_global_init(CURL_GLOBAL_DEFAULT), CURLE_OK);
    {
        Curl curl;
        ASSERT_NE(curl.get(), nullptr);
        // libcurl does not copy the recipient list, the upload state or the error buffer, only
        // their addresses, so all of them must live until the transfer is over.
        CurlList recipients;
        recipients.Add("<one@localhost>");
        recipients.Add("<two@localhost>");
        Upload upload{&message, 0};
        char error[CURL_ERROR_SIZE] = "";
        const std::string url = "smtp://127.0.0.1:" + port;
        curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl.get(), CURLOPT_MAIL_FROM, "<orvik@localhost>");
        curl_easy_setopt(curl.get(), CURLOPT_MAIL_RCPT, recipients.get());
        // The callback gives the message exactly as written. SMTP needs a dot at the start of a
        // line doubled on the way and the extra one removed on arrival; the comparison with the
        // stored file shows that both were done.
        curl_easy_setopt(curl.get(), CURLOPT_READFUNCTION, ReadUpload);
        curl_easy_setopt(curl.get(), CURLOPT_READDATA, &upload);
        curl_easy_setopt(curl.get(), CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 60L);
        curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error);
        const CURLcode rc = curl_easy_perform(curl.get());
        ASSERT_EQ(rc, CURLE_OK) << "sending to " << url << ": " << curl_easy_strerror(rc) << " " << error;
    }
    curl_global_cleanup();

    // The sink answers DATA only after the message is on disk.
    std::filesystem::path found;
    // The search includes the line end, so a longer subject that merely begins the same way does
    // not match.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".eml"
            && ReadFile(entry.path()).find("Subject: " + subject + "\r\n") != std::string::npos)
            found = entry.path();
    ASSERT_FALSE(found.empty()) << "no message with subject \"" << subject << "\" in " << folder;
    EXPECT_EQ(ReadFile(found), message);
    // The second recipient appears nowhere in the message's headers, so it can be found here only
    // if the sink recorded the recipients given in the SMTP dialogue.
    const std::string envelope = ReadFile(std::filesystem::path(found).replace_extension(".json"));
    EXPECT_NE(envelope.find("\"orvik@localhost\""), std::string::npos) << envelope;
    EXPECT_NE(envelope.find("\"one@localhost\""), std::string::npos) << envelope;
    EXPECT_NE(envelope.find("\"two@localhost\""), std::string::npos) << envelope;
}

}  // namespace

// Where the capture backend was installed into the system's scheduler
// (scripts/install-capture.sh links it into the system's backend folder),
// the test command's private print server must still start: the backend of
// the build under test stands in the system's one there. The system's
// folder is copied as links, with the installed backend added, and
// cups-config names that copy.
TEST(ServicesTest, ThePrintServerStartsBesideAnInstalledCaptureBackend)
{
    namespace fs = std::filesystem;
    ScratchFolder scratch;
    std::string system_bin = "/usr/lib/cups";
    {
        std::string out;
        // The output ends with a newline, which would become part of the path: "/usr/lib/cups\n"
        // is cut to its first 13 characters. When the tool is missing or fails, the usual folder
        // above stays in use.
        if (RunTool({"cups-config", "--serverbin"}, &out) == 0 && !out.empty())
            system_bin = out.substr(0, out.find_last_not_of("\n") + 1);
    }
    const fs::path installed = scratch / "sysbin";
    // The backend folder is a real one, filled with a link for each program, so that another can
    // be added without writing to the system's own folder. The other entries are linked whole.
    fs::create_directories(installed / "backend");
    for (const fs::directory_entry& e : fs::directory_iterator(system_bin))
        if (e.path().filename() != "backend")
            fs::create_directory_symlink(e.path(), installed / e.path().filename());
    for (const fs::directory_entry& e : fs::directory_iterator(fs::path(system_bin) / "backend"))
        fs::create_symlink(e.path(), installed / "backend" / e.path().filename());
    fs::create_symlink("/usr/local/lib/orvik/capture/orviktcpw", installed / "backend" / "orviktcpw");
    const fs::path shim = scratch / "shim";
    fs::create_directories(shim);
    {
        std::ofstream tool(shim / "cups-config");
        tool << "#!/bin/sh\necho '" << installed.string() << "'\n";
    }
    // A file made by ofstream is not executable, and the shell would pass over it when searching
    // PATH.
    fs::permissions(shim / "cups-config", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                              fs::perms::others_read | fs::perms::others_exec);

    // The scheduler's socket lies in the services folder: a short path.
    char svc_template[] = "/tmp/orvik-svc.XXXXXX";
    // mkdtemp writes the chosen name over the X's, so the template has to be a writable array and
    // is copied to svc only afterwards.
    ASSERT_NE(::mkdtemp(svc_template), nullptr);
    const std::string svc = svc_template;
    const std::string scripts = std::string(ORVIK_SOURCE_DIR) + "/scripts/services/";
    const std::vector<std::pair<std::string, std::string>> env{
        {"ORVIK_SVC_DIR", svc}, {"PATH", shim.string() + ":" + std::getenv("PATH")}};
    std::string out;
    const long started = RunTool({"bash", scripts + "start-cups.sh"}, &out, env);
    std::error_code ec;
    // The link has to be read before the services folder is removed. With an error code, a missing
    // link gives an empty path instead of an exception, so the clean-up still runs and the
    // comparison at the end fails.
    const std::string capture_link = fs::read_symlink(svc + "/cups/serverbin/backend/orviktcpw", ec).string();
    RunTool({"bash", scripts + "stop-all.sh"}, nullptr, env);
    fs::remove_all(svc);
    EXPECT_EQ(started, 0) << out;
    // The link must lead to the backend inside the services folder, and not to the installed one
    // under /usr/local/lib that the copied folder names.
    EXPECT_EQ(capture_link, svc + "/cups/capture/orviktcpw");
}
