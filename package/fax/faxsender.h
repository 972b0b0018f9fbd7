// TFaxSender sends one document file as a fax to a list of recipients
// through the machine's fax server: Send fills a fax document (the file,
// its name, the recipients) and submits it.
//
// The fax server is a seam (TFaxServer). The machine's own is a CUPS fax
// queue (TCupsFaxServer): one job per recipient, the fax number in the job
// option "phone" and the recipient's name in "fax-recipient"; the queue's
// backend dials. A machine without a fax queue has no fax server, and Send
// submits nothing.
#pragma once

#include "platform/base/stringlist.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QObject;

struct TFaxRecipient {
    std::string Number; // 1253 text
    std::string Name;
};

class TFaxServer {
public:
    virtual ~TFaxServer() = default;
    // Submits the file under the document name to every recipient; the
    // identifiers of the jobs made (empty when none was).
    virtual std::vector<std::string> Submit(const std::string& body, const std::string& document_name,
                                            const std::vector<TFaxRecipient>& recipients) = 0;
};

// The fax server of a CUPS fax queue (UTF-8 name). A job's identifier is
// its number in the queue, in decimal. Recipients whose job the queue
// refuses are left out.
class TCupsFaxServer : public TFaxServer {
public:
    explicit TCupsFaxServer(std::string queue) : queue_(std::move(queue)) {}
    const std::string& Queue() const { return queue_; }
    std::vector<std::string> Submit(const std::string& body, const std::string& document_name,
                                    const std::vector<TFaxRecipient>& recipients) override;

    // The local fax server: the scheduler's first fax queue; null when there
    // is none (or no scheduler answers).
    static std::unique_ptr<TFaxServer> Local();

private:
    std::string queue_;
};

// The fax document being prepared.
struct TFaxDocument {
    std::string Body;
    std::string DocumentName;
    std::vector<TFaxRecipient> Recipients;
};

class TFaxSender {
public:
    using ServerMaker = std::function<std::unique_ptr<TFaxServer>()>;

    // make_server makes the fax server when one is needed (default: the
    // local one, TCupsFaxServer::Local).
    explicit TFaxSender(QObject* owner = nullptr, ServerMaker make_server = {});
    ~TFaxSender();
    TFaxSender(const TFaxSender&) = delete;
    TFaxSender& operator=(const TFaxSender&) = delete;

    // The name shown in the fax queue and the path of the file to send
    // (1253 text).
    std::string DocName;
    std::string DocFile;
    // Lines "number=name" (the name may be left out).
    const platform::TStringList& Recipients() const { return recipients_; }
    platform::TStringList& Recipients() { return recipients_; }
    // Replaces the lines by a copy of list's (none for null); the
    // component's own list is left as it is.
    void SetRecipients(const platform::TStringList* list);

    // Makes the fax server and document when they are missing; a server that
    // cannot be had stays missing.
    void CreateObjects();
    TFaxServer* FaxServer() const { return server_.get(); }
    const TFaxDocument* FaxDocument() const { return document_.get(); }

    // Fills the document (the file, its name, exactly the recipients of the
    // current lines: each split at the first run of "=", number and name
    // trimmed, lines without a number skipped) and submits it when it has a
    // recipient. The job identifiers; empty when nothing was submitted.
    std::vector<std::string> Send();

private:
    ServerMaker make_server_;
    std::unique_ptr<TFaxServer> server_;
    std::unique_ptr<TFaxDocument> document_;
    platform::TStringList recipients_;
};
