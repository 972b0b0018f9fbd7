// Helpers for tests that print on the private CUPS scheduler of the test
// services (scripts/services/start-cups.sh): a capture server standing in
// for the printer behind a raw queue's socket:// device, and what the
// scheduler recorded of a job. A missing service is a test failure.
#pragma once

#include "platform/tests/scratch.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cups/cups.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// The value of a connection fact of the CUPS service (ServiceEnv).
inline std::string CupsServiceEnv(const char* name)
{
    return ServiceEnv(name);
}

// A loopback TCP server on a queue's device port: each job the queue sends
// arrives as one connection that ends with the job.
class CupsCapture {
public:
    explicit CupsCapture(const std::string& port)
    {
        int number = 0;
        std::from_chars(port.data(), port.data() + port.size(), number);
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int on = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(number));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(fd_, 4) != 0)
            error_ = "capture port " + port + ": " + std::strerror(errno);
    }
    ~CupsCapture()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    CupsCapture(const CupsCapture&) = delete;
    CupsCapture& operator=(const CupsCapture&) = delete;

    // Empty when the server listens, else why not.
    const std::string& Error() const { return error_; }

    // The bytes of the next job; false when no job came, or it stopped
    // coming, within the time limit (which only keeps a broken service from
    // hanging the run).
    bool Receive(std::string& bytes, int time_limit_ms = 60000)
    {
        bytes.clear();
        if (!Readable(fd_, time_limit_ms))
            return false;
        const int peer = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0)
            return false;
        char buffer[65536];
        bool complete = false;
        while (Readable(peer, time_limit_ms)) {
            const ssize_t n = read(peer, buffer, sizeof buffer);
            if (n <= 0) {
                complete = n == 0;
                break;
            }
            bytes.append(buffer, static_cast<size_t>(n));
        }
        close(peer);
        return complete;
    }

private:
    static bool Readable(int fd, int time_limit_ms)
    {
        pollfd p{fd, POLLIN, 0};
        return poll(&p, 1, time_limit_ms) == 1;
    }

    int fd_ = -1;
    std::string error_;
};

// Adds the requesting user to a request, sends it to the scheduler (which
// takes the request) and returns the attributes of the answer in group, each
// value as ippAttributeString writes it; empty when there is no answer.
inline std::map<std::string, std::string> CupsAttributesOf(ipp_t* request, ipp_tag_t group)
{
    std::map<std::string, std::string> out;
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    if (!response)
        return out;
    for (ipp_attribute_t* a = ippFirstAttribute(response); a; a = ippNextAttribute(response)) {
        if (ippGetGroupTag(a) != group || !ippGetName(a))
            continue;
        char value[4096];
        ippAttributeString(a, value, sizeof value);
        out[ippGetName(a)] = value;
    }
    ippDelete(response);
    return out;
}

// The attributes the scheduler keeps of a job, each value as ippAttributeString
// writes it ("landscape", "iso_a4_210x297mm", "2"); empty when the job is
// unknown.
inline std::map<std::string, std::string> CupsJobAttributes(int job_id)
{
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/jobs/%d", job_id);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
    return CupsAttributesOf(request, IPP_TAG_JOB);
}

// The attributes the scheduler reports of a queue ("printer-state" as
// "idle", "processing" or "stopped", "printer-state-reasons",
// "printer-state-message" ...), each value as ippAttributeString writes it;
// empty when the queue is unknown.
inline std::map<std::string, std::string> CupsPrinterAttributes(const std::string& queue)
{
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                     queue.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    return CupsAttributesOf(request, IPP_TAG_PRINTER);
}

// The jobs of a queue that the scheduler keeps, finished ones included,
// oldest first, each with its attributes as CupsJobAttributes gives them.
inline std::vector<std::map<std::string, std::string>> CupsQueueJobs(const char* queue)
{
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue, 0, CUPS_WHICHJOBS_ALL);
    std::vector<int> ids;
    for (int i = 0; i < count; ++i)
        ids.push_back(jobs[i].id);
    cupsFreeJobs(count, jobs);
    std::sort(ids.begin(), ids.end());
    std::vector<std::map<std::string, std::string>> out;
    for (int id : ids)
        out.push_back(CupsJobAttributes(id));
    return out;
}

// The number of jobs a queue holds, finished ones included.
inline int CupsJobCount(const char* queue)
{
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue, 0, CUPS_WHICHJOBS_ALL);
    cupsFreeJobs(count, jobs);
    return count;
}

// Cancels and forgets every job of a queue, so that no job left by an
// earlier test or run waits for a capture server or is counted as the
// next test's. A job whose backend still runs when it is cancelled is not
// forgotten with the others but stays listed as cancelled, so the purge is
// asked again until the queue lists no job.
inline void CupsPurgeQueue(const char* queue)
{
    const bool empty = WaitUntil([&] {
        cupsCancelJob2(CUPS_HTTP_DEFAULT, queue, CUPS_JOBID_ALL, 1);
        return CupsJobCount(queue) == 0;
    });
    EXPECT_TRUE(empty) << "queue " << queue << " still lists " << CupsJobCount(queue) << " jobs after the purge";
}

// A connection to the scheduler of its own, for a thread that prints as a
// program does that prints through the print system's interface rather
// than with lp: no process to start and no queue listing per job.
class CupsPrintConnection {
public:
    CupsPrintConnection()
        : http_(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000, nullptr))
    {
    }
    ~CupsPrintConnection()
    {
        if (http_)
            httpClose(http_);
    }
    CupsPrintConnection(const CupsPrintConnection&) = delete;
    CupsPrintConnection& operator=(const CupsPrintConnection&) = delete;

    // Prints the file on the queue with its name as the job's title, as lp
    // names it; the job id, 0 when the scheduler refused it (cupsLastErrorString
    // says why).
    int Print(const std::string& queue, const std::string& file)
    {
        if (!http_)
            return 0;
        const std::string title = file.substr(file.rfind('/') + 1);
        return cupsPrintFile2(http_, queue.c_str(), file.c_str(), title.c_str(), 0, nullptr);
    }

private:
    http_t* http_;
};
