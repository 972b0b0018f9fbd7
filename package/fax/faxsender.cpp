/*
 * Turns "number=name" lines into fax recipients and hands them, with one file, to a fax server.
 * Send first calls CreateObjects, which makes the server and the document on demand, then refills
 * the document and passes its contents to Submit. The title, numbers and names stay 1253 text
 * until Submit converts them to UTF-8 for the print options; the file path is passed on as it is.
 */
#include "package/fax/faxsender.h"

#include "package/function/teskfunction.h"

#include "platform/base/text.h"
#include "platform/print/filejob.h"

#include <deque>

std::vector<std::string> TCupsFaxServer::Submit(const std::string& body, const std::string& document_name,
                                                const std::vector<TFaxRecipient>& recipients)
{
    std::vector<std::string> jobs;
    const std::string title = platform::Cp1253ToUtf8(document_name);
    for (const TFaxRecipient& recipient : recipients) {
        platform::TPrintOptions options = {{"phone", platform::Cp1253ToUtf8(recipient.Number)}};
        if (!recipient.Name.empty())
            options.emplace_back("fax-recipient", platform::Cp1253ToUtf8(recipient.Name));
        int id = 0;
        // A failed recipient does not stop the loop, so the result can be shorter than the
        // recipient list and positions need not match.
        if (platform::PrintFileJob(queue_, body, title, options, id) == 0 && id > 0)
            jobs.push_back(std::to_string(id));
    }
    return jobs;
}

std::unique_ptr<TFaxServer> TCupsFaxServer::Local()
{
    std::vector<std::string> queues;
    if (platform::EnumFaxQueues(queues) != 0 || queues.empty())
        return nullptr;
    return std::make_unique<TCupsFaxServer>(queues.front());
}

TFaxSender::TFaxSender(QObject*, ServerMaker make_server)
    : make_server_(make_server ? std::move(make_server) : ServerMaker(TCupsFaxServer::Local))
{
}

TFaxSender::~TFaxSender() = default;

void TFaxSender::SetRecipients(const platform::TStringList* list)
{
    // Given its own list, the Clear below would empty the source before it is copied.
    if (list == &recipients_)
        return;
    recipients_.Clear();
    if (list)
        for (int i = 0; i < list->Count(); ++i)
            recipients_.Add((*list)[i]);
}

void TFaxSender::CreateObjects()
{
    // A server once made is kept; after a null result the next call asks the maker again.
    if (!server_)
        server_ = make_server_();
    if (!document_)
        document_ = std::make_unique<TFaxDocument>();
}

std::vector<std::string> TFaxSender::Send()
{
    CreateObjects();
    if (!document_)
        return {};
    document_->Body = DocFile;
    document_->DocumentName = DocName;
    // Exactly the current lines' recipients: the earlier ones go first.
    document_->Recipients.clear();
    for (int i = 0; i < recipients_.Count(); ++i) {
        std::deque<std::string> pieces;
        // At most two pieces, so a later "=" stays in the name: "555==A=B" gives "555" and "A=B".
        TTeskFunction::AnsiSplit(recipients_[i], "=", pieces, 2);
        if (pieces.empty())
            continue;
        TFaxRecipient recipient{platform::Trim(pieces[0]), pieces.size() > 1 ? platform::Trim(pieces[1]) : ""};
        if (!recipient.Number.empty())
            document_->Recipients.push_back(std::move(recipient));
    }
    // Tested after the filling, so FaxDocument shows the current data even when nothing can be
    // submitted.
    if (document_->Recipients.empty() || !server_)
        return {};
    return server_->Submit(document_->Body, document_->DocumentName, document_->Recipients);
}
