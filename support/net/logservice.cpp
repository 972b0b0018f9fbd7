/*
 * Posts form fields to the log service on this machine through a zCINTERNET made for each call.
 * AppendToTcpLog drains the caller's queue one request at a time under the caller's lock; QueryLog
 * makes a single request and loads the answer into a list. Both check the program name and the
 * port before they use the network.
 */
#include "support/net/logservice.h"

#include "platform/base/text.h"
#include "support/text/autolock.h"
#include "support/net/zcinternet.h"

#include <cstdio>
#include <map>

namespace {

std::u16string ServiceUrl(const char* path, int port)
{
    char url[96];
    std::snprintf(url, sizeof url, "http://localhost:%d%s", port, path);
    return platform::WideFromUtf8(url);
}

} // namespace

bool AppendToTcpLog(const std::string& app, int port, platform::TCriticalSection* lock,
                    std::vector<std::string>& queue)
{
    if (app.empty() || port <= 0) {
        cAUTOLOCK hold(lock, "AppendToTcpLog");
        queue.clear();
        return true;
    }

    zCINTERNET client;
    if (!client.IsOpen)
        return false;
    std::u16string url = ServiceUrl("/msg/AddLog", port);

    bool result = false;
    // Keeps other users of the lock out between reading front() and erasing it; the holds inside
    // the loop nest in this one.
    cAUTOLOCK run(lock, "AppendToTcpLog");
    bool sent = false;
    for (;;) {
        std::string line;
        {
            // Each pass first removes the line that the pass before it sent. With "a" and "b"
            // queued, the third pass removes "b", finds the queue empty and ends with true.
            cAUTOLOCK hold(lock, "AppendToTcpLog");
            if (sent && !queue.empty())
                queue.erase(queue.begin());
            if (queue.empty()) {
                result = true;
                break;
            }
            line = queue.front();
        }
        std::multimap<std::string, std::string> fields;
        fields.emplace("app", app);
        fields.emplace("txt", platform::Cp1253ToUtf8(line));
        if (!client.PostForm(url, fields))
            break;
        client.Discard();
        sent = true;
    }
    return result;
}

bool QueryLog(const std::string& app, int port, int lastseq, platform::TStringList* list)
{
    if (app.empty() || port <= 0 || !list)
        return false;
    zCINTERNET client;
    if (!client.IsOpen)
        return false;
    std::multimap<std::string, std::string> fields;
    fields.emplace("app", app);
    fields.emplace("lastseq", std::to_string(lastseq));
    std::string answer;
    if (!client.PostForm(ServiceUrl("/msg/QueryLog", port), fields) || !client.ReadResponse(&answer))
        return false;
    try {
        list->SetText(answer);
    } catch (...) {
        return false;
    }
    return true;
}
