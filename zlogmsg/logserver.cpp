#include "zlogmsg/logserver.h"

#include "platform/base/text.h"

#include <httplib.h>

#include <cstdlib>
#include <map>
#include <string_view>
#include <thread>

namespace {

// A request the service refuses stays first in the sender's queue and is
// sent again and again, so the limit lies far above any log line (the line
// kept is cut much shorter); it only keeps a runaway client from filling
// the memory.
constexpr std::size_t kMaxRequestBody = 4 * 1024 * 1024;

// The fields of an application/x-www-form-urlencoded body; a name given
// twice keeps its first value. (The HTTP library's own form reading stops
// at 8 KiB, far below a long log line.)
std::map<std::string, std::string> ParseForm(std::string_view body)
{
    std::map<std::string, std::string> fields;
    std::size_t pos = 0;
    while (pos <= body.size()) {
        std::size_t amp = body.find('&', pos);
        std::string_view item =
            body.substr(pos, amp == std::string_view::npos ? std::string_view::npos : amp - pos);
        if (!item.empty()) {
            std::size_t eq = item.find('=');
            std::string name = platform::UrlDecode(item.substr(0, eq));
            std::string value =
                eq == std::string_view::npos ? std::string() : platform::UrlDecode(item.substr(eq + 1));
            fields.emplace(std::move(name), std::move(value));
        }
        if (amp == std::string_view::npos)
            break;
        pos = amp + 1;
    }
    return fields;
}

// The request's form; false when its body could not be read whole (too
// large, or the connection broke).
bool ReadForm(const httplib::ContentReader& reader, std::map<std::string, std::string>& form)
{
    std::string body;
    bool whole = reader([&body](const char* data, std::size_t size) {
        body.append(data, size);
        return true;
    });
    if (!whole)
        return false;
    form = ParseForm(body);
    return true;
}

bool Field(const std::map<std::string, std::string>& form, const char* name, std::string& value)
{
    auto it = form.find(name);
    if (it == form.end())
        return false;
    value = it->second;
    return true;
}

void BadRequest(httplib::Response& res, const char* what)
{
    res.status = 400;
    res.set_content(what, "text/plain");
}

void TooLarge(httplib::Response& res)
{
    res.status = 413;
    res.set_content("request too large", "text/plain");
}

} // namespace

LogServer::LogServer(LogStore& store) : store_(store), server_(std::make_unique<httplib::Server>())
{
    server_->set_payload_max_length(kMaxRequestBody);

    server_->Post("/msg/AddLog", [this](const httplib::Request&, httplib::Response& res,
                                        const httplib::ContentReader& reader) {
        std::map<std::string, std::string> form;
        if (!ReadForm(reader, form))
            return TooLarge(res);
        std::string app, txt;
        if (!Field(form, "app", app) || app.empty() || !Field(form, "txt", txt))
            return BadRequest(res, "app and txt expected");
        store_.Add(app, txt);
        res.set_content("OK", "text/plain");
    });

    server_->Post("/msg/QueryLog", [this](const httplib::Request&, httplib::Response& res,
                                          const httplib::ContentReader& reader) {
        std::map<std::string, std::string> form;
        if (!ReadForm(reader, form))
            return TooLarge(res);
        std::string app, lastseq;
        if (!Field(form, "app", app) || app.empty())
            return BadRequest(res, "app expected");
        Field(form, "lastseq", lastseq);
        // As the readers take numbers: anything that is not one counts as 0.
        char* end = nullptr;
        long long seq = std::strtoll(lastseq.c_str(), &end, 10);
        if (lastseq.empty() || *end != '\0')
            seq = 0;
        res.set_content(store_.Query(app, seq), "text/plain; charset=utf-8");
    });
}

LogServer::~LogServer()
{
    Stop();
}

int LogServer::Bind(int port)
{
    if (port == 0)
        return server_->bind_to_any_port("127.0.0.1");
    return server_->bind_to_port("127.0.0.1", port) ? port : -1;
}

bool LogServer::Serve()
{
    serving_ = true;
    if (stop_requested_) {
        serving_ = false;
        return true;
    }
    bool ok = server_->listen_after_bind();
    serving_ = false;
    return ok;
}

void LogServer::Stop()
{
    // The server forgets a stop that comes before its loop runs: either
    // Serve sees the request before it starts, or the loop is waited for.
    stop_requested_ = true;
    while (serving_ && !server_->is_running())
        std::this_thread::yield();
    server_->stop();
}

bool LogServer::IsRunning() const
{
    return server_->is_running();
}
