// What the tests of the clean-up, conversion and deletion share: documents
// filed by the database processor itself (orvikdb started on the scratch
// root, its hand-off folders fed, the filing awaited in its day log, then
// closed), the settings object of the control program read from the same
// root, message boxes answered in turn, and a connection whose commit can
// be made to fail.
#pragma once

#include "dbprocessor/tests/orvikdb_testutil.h"
#include "platform/db/dbdriver.h"
#include "support/environ/environ.h"
#include "support/tests/message_catcher.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <deque>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// The server's driver with a commit that fails while FailCommit is set:
// the rows the transaction changed are rolled back by the server when the
// connection goes, as after a commit lost on the way.
class FailingCommitDriver : public platform::TDbDriver {
public:
    explicit FailingCommitDriver(std::shared_ptr<bool> fail) : real_(platform::MakeOdbcDriver()), fail_(std::move(fail)) {}
    void Connect(const std::string& stored, int login_timeout) override { real_->Connect(stored, login_timeout); }
    void Disconnect() override { real_->Disconnect(); }
    bool Connected() const override { return real_->Connected(); }
    platform::TDbEngine Engine() const override { return real_->Engine(); }
    void Transaction(platform::TDbTransaction step) override
    {
        if (step == platform::TDbTransaction::Commit && *fail_) {
            real_->Transaction(platform::TDbTransaction::Rollback);
            throw platform::EDatabaseError("Lost connection to server during commit", "08S01", 2013);
        }
        real_->Transaction(step);
    }
    std::vector<std::string> TableNames(bool system_tables) override { return real_->TableNames(system_tables); }
    std::unique_ptr<platform::TDbPrepared> Prepare(const platform::TDbRequest& request) override
    {
        return real_->Prepare(request);
    }
    void Execute(const platform::TDbRequest& request, platform::TDbPrepared* prepared,
                 platform::TDbResult& result) override
    {
        real_->Execute(request, prepared, result);
    }

private:
    std::unique_ptr<platform::TDbDriver> real_;
    std::shared_ptr<bool> fail_;
};

// Message boxes answered from a list in turn (then with IDYES), their
// texts recorded.
class Answers {
public:
    Answers()
    {
        Queue().clear();
        MsgBoxHook = Box;
    }
    ~Answers() { MsgBoxHook = nullptr; }
    static std::deque<int>& Queue()
    {
        static std::deque<int> q;
        return q;
    }

private:
    static int Box(platform::HWND, const char* text, const char*, unsigned)
    {
        MessageCatcher::Texts.push_back(text);
        if (Queue().empty())
            return platform::IDYES;
        const int answer = Queue().front();
        Queue().pop_front();
        return answer;
    }
};

inline std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class FiledDocsTest : public OrvikdbTest {
protected:
    void TearDown() override
    {
        if (TheEnviron == env_.get())
            TheEnviron = nullptr;
        env_.reset();
        OrvikdbTest::TearDown();
    }

    // Files the documents with the processor; catalog: the source keeps
    // its files in the archive, else in PDFOUT.
    struct cDOC {
        int SeqNo;
        std::string Properties; // ".dbi" lines
        std::string Text;
        std::string File;       // ".pdf" content; empty: none
    };
    void File(const std::vector<cDOC>& docs, bool catalog)
    {
        Settings("", catalog ? "" : "\"PdfDbCatalog\"=\"\"\n");
        Start();
        const std::string spool = Spool() + "/1";
        for (const cDOC& d : docs) {
            char stem[40];
            std::snprintf(stem, sizeof stem, "!orvik_%010d_0", d.SeqNo);
            if (!d.Properties.empty())
                Drop(spool, std::string(stem) + ".dbi", d.Properties);
            Drop(spool, std::string(stem) + ".dbt", d.Text);
            const std::string filed = "Insert OK into ORVIK_MAIN for stationid=1, seqno=" + std::to_string(d.SeqNo) + ",";
            ASSERT_TRUE(WaitLog(filed)) << DayLog();
            if (!d.File.empty()) {
                Drop(Handoff(), std::string(stem) + ".pdf", d.File);
                ASSERT_TRUE(WaitLog("Update OK ORVIK_MAIN for 1/" + std::to_string(d.SeqNo) + " (pdfzip ")) << DayLog();
            }
        }
        for (const cDOC& d : docs) {
            if (!d.Properties.empty()) {
                ASSERT_TRUE(WaitUntil([&] {
                    return Q("SELECT COUNT(*) FROM ORVIK_PROP WHERE SEQNO=" + std::to_string(d.SeqNo)) != "0";
                })) << DayLog();
            }
        }
        Stop();
    }

    cENVIRON& Env()
    {
        if (!env_) {
            env_ = std::make_unique<cENVIRON>();
            TheEnviron = env_.get();
        }
        return *env_;
    }

    // A host whose connections fail their commit while *fail is set.
    static cDBTOOLHOST FailingHost(std::shared_ptr<bool> fail)
    {
        cDBTOOLHOST host;
        host.NewConnection = [fail] {
            return std::make_unique<platform::TADOConnection>(std::make_unique<FailingCommitDriver>(fail));
        };
        return host;
    }

    std::string Count(const std::string& table, const std::string& where = "1=1")
    {
        return Q("SELECT COUNT(*) FROM " + table + " WHERE " + where);
    }

    static std::vector<std::string>& Messages() { return MessageCatcher::Texts; }

    std::unique_ptr<cENVIRON> env_;
    MessageCatcher catcher_;
};
