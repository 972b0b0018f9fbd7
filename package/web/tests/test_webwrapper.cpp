// The web browser wrapper on a real web view, offscreen: pages written and
// loaded, form posts intercepted, inner posts and fetches to servers of the
// test, the produced page, the context menu.
//
// The web engine runs offscreen here without its sandbox (the tests run as
// root, which its sandbox refuses) and without the GPU.
#include "package/web/webwrapper.h"

#include "desktop/tests/desktop_testutil.h"
#include "package/tests/https_server.h"
#include "platform/base/text.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <atomic>
#include <memory>
#include <mutex>
#include <sstream>

namespace {

class WebEnvironment : public desktop_test::QtEnvironment {
public:
    void SetUp() override
    {
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
        setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-logging", 1);
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        QtEnvironment::SetUp();
    }
};
auto* const web_env = ::testing::AddGlobalTestEnvironment(new WebEnvironment);

// What a page's script gives back (run in the page's own world).
// (An answer that comes after the wait finds its state still there.)
QVariant RunScript(QWebEnginePage* page, const QString& script)
{
    auto answer = std::make_shared<std::pair<bool, QVariant>>();
    page->runJavaScript(script, [answer](const QVariant& value) { *answer = {true, value}; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer->first; }, 10000)) << script.toStdString();
    return answer->second;
}

QString PlainText(QWebEnginePage* page)
{
    auto answer = std::make_shared<std::pair<bool, QString>>();
    page->toPlainText([answer](const QString& value) { *answer = {true, value}; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer->first; }, 10000));
    return answer->second;
}

// An owner form that counts the post notifications it gets.
class OwnerForm : public QWidget {
public:
    int notices = 0;
    TWebWrapper* from = nullptr;
    long lparam = 0;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == TWebWrapperPostEvent::EventType()) {
            auto* post = static_cast<TWebWrapperPostEvent*>(e);
            ++notices;
            from = post->Wrapper;
            lparam = post->LParam;
            return true;
        }
        return QWidget::event(e);
    }
};

// What the servers of a test saw.
struct Requests {
    std::mutex lock;
    std::vector<std::string> lines; // "METHOD path body"
    void Add(const httplib::Request& r)
    {
        if (r.path == "/favicon.ico")
            return; // the view asks for it along with a page
        std::lock_guard<std::mutex> hold(lock);
        lines.push_back(r.method + " " + r.path + " " + r.body);
    }
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> hold(lock);
        return lines;
    }
};

class WebWrapperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (httplib::Server* s : {static_cast<httplib::Server*>(&http_.Server()),
                                   static_cast<httplib::Server*>(&https_.Server())}) {
            // One request a connection: the view keeps nothing open that the
            // servers' stop would wait for.
            s->set_keep_alive_max_count(1);
            s->Get(".*", [this](const httplib::Request& r, httplib::Response& w) {
                seen_.Add(r);
                w.set_content(r.path == "/produce" ? "<p>Hi <#Who></p>" : "<p>from server " + r.path + "</p>",
                              "text/html");
            });
            s->Post(".*", [this](const httplib::Request& r, httplib::Response& w) {
                seen_.Add(r);
                w.set_content("<p>posted " + r.body + "</p>", "text/html");
            });
        }
        ASSERT_TRUE(http_.Start());
        ASSERT_TRUE(https_.Start());
        owner_.resize(640, 400);
        view_ = new QWebEngineView(&owner_);
        view_->resize(640, 400);
        owner_.show();
        wrapper_ = new TWebWrapper(&owner_);
        wrapper_->SetBrowser(view_);
    }
    void TearDown() override { delete wrapper_; }

    // A page with a post form to action and a link to link.
    bool WriteForm(const std::string& action, const std::string& link = "http://127.0.0.1:1/none")
    {
        std::ostringstream page;
        page << "<html><body><form method=\"post\" action=\"" << action << "\">"
             << "<button id=\"save\" type=\"submit\" name=\"XSB12\" value=\"Save\">Save</button>"
             << "<input name=\"name\" value=\"A B\"><input type=\"checkbox\" name=\"off\">"
             << "<button id=\"other\" type=\"submit\" name=\"XSB13\" value=\"Other\">Other</button>"
             << "</form><a id=\"link\" href=\"" << link << "\">link</a></body></html>";
        return wrapper_->SetContents(page.str(), false);
    }
    // Clicks the element as a script of the page does; does not wait.
    void Click(const char* id)
    {
        wrapper_->GetDocument()->runJavaScript(QStringLiteral("document.getElementById('%1').click();").arg(id));
    }

    TrustTestAuthority trust_;
    TestHttpServer http_;
    TestHttpsServer https_;
    Requests seen_;
    OwnerForm owner_;
    QWebEngineView* view_ = nullptr;
    TWebWrapper* wrapper_ = nullptr;
};

TEST(WebWrapperDetached, NothingWithoutAView)
{
    TWebWrapper wrapper;
    EXPECT_EQ(wrapper.GetBrowser(), nullptr);
    EXPECT_EQ(wrapper.GetDocument(), nullptr);
    EXPECT_FALSE(wrapper.SetContents("<p>x</p>", false));
    EXPECT_FALSE(wrapper.Load("about:blank"));
    EXPECT_EQ(wrapper.PostedData, "0");
    EXPECT_EQ(wrapper.PrefixNumber, 0);
}

TEST_F(WebWrapperTest, PageLinesAreJoinedWithLineBreaks)
{
    platform::TStringList lines;
    lines.Add("  Hello");
    lines.Add("world  ");
    ASSERT_TRUE(wrapper_->SetContents(&lines));
    EXPECT_TRUE(wrapper_->DocumentDone);
    EXPECT_EQ(PlainText(wrapper_->GetDocument()), QStringLiteral("Hello world"));
}

// A page over the view's limit was reported as written and showed nothing.
TEST_F(WebWrapperTest, APageTooLargeForTheViewIsAFailureWithItsReason)
{
    ASSERT_TRUE(wrapper_->SetContents("<p>before</p>", false));
    EXPECT_TRUE(wrapper_->LastError.empty());

    // The engine's own limit, as the wrapper counts it: the page goes into
    // an address after "data:text/html;charset=UTF-8,", letters and "-" as
    // they are, "<", "!" and ">" as three characters each. The letters sit
    // in a comment, so that the view has nothing to lay out.
    const auto page = [](int letters) { return "<!--" + std::string(letters, 'a') + "-->"; };
    const int largest = 2 * 1024 * 1024 - 29 - (3 + 3 + 1 + 1) - (1 + 1 + 3);
    for (const auto& [letters, shown] : {std::pair{largest, true}, {largest + 1, false}}) {
        SCOPED_TRACE(letters);
        QWebEnginePage probe;
        QSignalSpy finished(&probe, &QWebEnginePage::loadFinished);
        probe.setHtml(QString::fromStdString(page(letters)));
        ASSERT_TRUE(finished.count() == 1 || finished.wait(60000));
        EXPECT_EQ(finished.takeFirst().at(0).toBool(), shown);
    }

    ASSERT_TRUE(wrapper_->SetContents("<p>before</p>", false));
    EXPECT_FALSE(wrapper_->SetContents(page(3 * 1024 * 1024), false));
    EXPECT_EQ(wrapper_->LastError, "The page cannot be shown: the view takes a page of at most 2097152 bytes as "
                                   "its encoded address, and this one takes " +
                                       std::to_string(3 * 1024 * 1024 + 29 + 13));
    EXPECT_EQ(PlainText(wrapper_->GetDocument()), QStringLiteral("before"));

    EXPECT_TRUE(wrapper_->SetContents(page(largest), false));
    EXPECT_TRUE(wrapper_->LastError.empty());
}

TEST_F(WebWrapperTest, ContentsFromTextFileAndStream)
{
    const std::string page = "<html><body><h1>" + platform::G("Τιμολόγιο 2024/117") +
                             "</h1><p>" + platform::G("Σύνολο: 37,50 €") + "</p></body></html>";
    ASSERT_TRUE(wrapper_->SetContents(page, false));
    EXPECT_EQ(PlainText(wrapper_->GetDocument()), QStringLiteral("Τιμολόγιο 2024/117\n\nΣύνολο: 37,50 €"));
    QTest::qWait(300); // the picture of the page follows its text
    desktop_test::SavePicture(&owner_, "page");

    ScratchFolder scratch;
    WriteFileText(scratch / "page.htm", "<p>from a file</p>\r\n<p>second</p>");
    ASSERT_TRUE(wrapper_->SetContents(scratch / "page.htm", true));
    EXPECT_EQ(PlainText(wrapper_->GetDocument()), QStringLiteral("from a file\n\nsecond"));
    EXPECT_FALSE(wrapper_->SetContents(scratch / "missing.htm", true));

    std::istringstream stream("<p>from a stream</p>");
    ASSERT_TRUE(wrapper_->SetContents(&stream));
    EXPECT_EQ(PlainText(wrapper_->GetDocument()), QStringLiteral("from a stream"));
    EXPECT_FALSE(wrapper_->SetContents(static_cast<std::istream*>(nullptr)));
}

TEST_F(WebWrapperTest, GoHrefLineLoadsTheAddress)
{
    const std::string address = http_.Url("/x");
    ASSERT_TRUE(wrapper_->SetContents("  GO_HREF#" + address + "  ", false));
    EXPECT_EQ(wrapper_->URL(), address);
    EXPECT_EQ(view_->url().toString().toStdString(), address);
    EXPECT_EQ(PlainText(wrapper_->GetDocument()), QStringLiteral("from server /x"));

    // Among other lines it is only text.
    ASSERT_TRUE(wrapper_->SetContents("GO_HREF#" + address + "\n<p>more</p>", false));
    EXPECT_TRUE(PlainText(wrapper_->GetDocument()).startsWith(QStringLiteral("GO_HREF#")));
    EXPECT_EQ(seen_.Take().size(), 1u);
}

TEST_F(WebWrapperTest, FormPostIsInterceptedAndTheOwnerNotified)
{
    wrapper_->MsgLParam = 77;
    const std::string action = https_.Url("/p");
    ASSERT_TRUE(WriteForm(action));
    Click("save");
    ASSERT_TRUE(QTest::qWaitFor([&] { return owner_.notices == 1; }, 10000));
    EXPECT_EQ(owner_.from, wrapper_);
    EXPECT_EQ(owner_.lparam, 77);
    EXPECT_EQ(wrapper_->PostedData, "_TESK_URL_=" + action + "\x04XSB12=Save\x04name=A B\x04");
    EXPECT_EQ(wrapper_->PrefixNumber, 12);
    // Cancelled: nothing went out, the page stays.
    QTest::qWait(200);
    EXPECT_TRUE(seen_.Take().empty());
    EXPECT_TRUE(PlainText(wrapper_->GetDocument()).startsWith(QStringLiteral("A B")) ||
                PlainText(wrapper_->GetDocument()).contains(QStringLiteral("Save")));

    Click("other");
    ASSERT_TRUE(QTest::qWaitFor([&] { return owner_.notices == 2; }, 10000));
    EXPECT_EQ(wrapper_->PrefixNumber, 13);
}

TEST_F(WebWrapperTest, InnerPostToTheTestServer)
{
    wrapper_->DoDefPost = true;
    wrapper_->AllowedHosts = {"127.0.0.1"};
    wrapper_->InnerPostReferrer = "https://app/";
    std::string reply;
    int successes = 0, errors = 0;
    wrapper_->OnSuccessfulInnerPost = [&](QObject* sender, const std::string& text) {
        EXPECT_EQ(sender, wrapper_);
        reply = text;
        ++successes;
    };
    wrapper_->OnErrorInnerPost = [&](QObject*) { ++errors; };
    const std::string action = https_.Url("/p");
    ASSERT_TRUE(WriteForm(action));
    Click("save");
    ASSERT_TRUE(QTest::qWaitFor([&] { return successes + errors > 0; }, 10000));
    EXPECT_EQ(successes, 1);
    const std::string body = "_TESK_URL_=https%3A%2F%2F127.0.0.1%3A" + std::to_string(https_.Port()) +
                             "%2Fp&XSB12=Save&name=A+B";
    EXPECT_EQ(reply, "<p>posted " + body + "</p>");
    EXPECT_EQ(seen_.Take(), (std::vector<std::string>{"POST /p " + body}));
    // The view did not navigate.
    QTest::qWait(200);
    EXPECT_TRUE(PlainText(wrapper_->GetDocument()).contains(QStringLiteral("Save")));
    EXPECT_EQ(owner_.notices, 1);
}

TEST_F(WebWrapperTest, InnerPostGoesOnlyToAllowedHttpsHosts)
{
    wrapper_->DoDefPost = true;
    int successes = 0, errors = 0;
    wrapper_->OnSuccessfulInnerPost = [&](QObject*, const std::string&) { ++successes; };
    wrapper_->OnErrorInnerPost = [&](QObject*) { ++errors; };
    struct Case {
        std::vector<std::string> allowed;
        std::string action;
    };
    const std::vector<Case> cases = {
        {{}, https_.Url("/p")},                      // no host allowed
        {{"localhost"}, https_.Url("/p")},           // another host
        {{"127.0.0.1"}, http_.Url("/p")},            // not over HTTPS
    };
    for (const auto& c : cases) {
        wrapper_->AllowedHosts = c.allowed;
        ASSERT_TRUE(WriteForm(c.action));
        const int before = errors;
        Click("save");
        EXPECT_TRUE(QTest::qWaitFor([&] { return errors == before + 1; }, 10000)) << c.action;
    }
    QTest::qWait(200);
    EXPECT_EQ(successes, 0);
    EXPECT_TRUE(seen_.Take().empty());
}

TEST_F(WebWrapperTest, ViewPostsItselfWithoutInnerPost)
{
    wrapper_->DoDefPost = true;
    wrapper_->CallInnerPost = false;
    ASSERT_TRUE(WriteForm(http_.Url("/p")));
    Click("save");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !seen_.Take().empty(); }, 10000));
    EXPECT_EQ(seen_.Take(), (std::vector<std::string>{"POST /p XSB12=Save&name=A+B"}));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return PlainText(wrapper_->GetDocument()) == QStringLiteral("posted XSB12=Save&name=A+B"); }, 10000));
    EXPECT_EQ(owner_.notices, 1);
}

TEST_F(WebWrapperTest, WithoutDefaultActionLinksAndLoadsAreCancelled)
{
    wrapper_->DoDefAction = false;
    ASSERT_TRUE(WriteForm(https_.Url("/p"), http_.Url("/link")));
    Click("link");
    QTest::qWait(300);
    EXPECT_TRUE(wrapper_->Load(http_.Url("/load")));
    QTest::qWait(200);
    EXPECT_TRUE(seen_.Take().empty());
    EXPECT_TRUE(PlainText(wrapper_->GetDocument()).contains(QStringLiteral("link")));
    // Pages the application writes still appear.
    ASSERT_TRUE(wrapper_->SetContents("<p>written</p>", false));
    EXPECT_EQ(PlainText(wrapper_->GetDocument()), QStringLiteral("written"));
}

TEST_F(WebWrapperTest, ProducedPageIsShownAsThePageOfItsAddress)
{
    TPageProducer producer;
    producer.OnHTMLTag = [](TPageProducer*, TTag, const std::string& name, const TTagParams&, std::string& text) {
        if (name == "Who")
            text = "Maria";
    };
    wrapper_->SetFpp(&producer);
    wrapper_->AllowedHosts = {"127.0.0.1"};
    const std::string address = https_.Url("/produce");
    ASSERT_TRUE(WriteForm(https_.Url("/p"), address));
    Click("link");
    ASSERT_TRUE(QTest::qWaitFor([&] { return PlainText(wrapper_->GetDocument()) == QStringLiteral("Hi Maria"); },
                                10000));
    EXPECT_FALSE(wrapper_->InnerLoadPending());
    EXPECT_EQ(seen_.Take(), (std::vector<std::string>{"GET /produce "}));
    // Its scripts run as the site's, not as the application's or a file's,
    // and do not reach the wrapper's own script.
    EXPECT_EQ(RunScript(wrapper_->GetDocument(), QStringLiteral("location.origin")).toString().toStdString(),
              "https://127.0.0.1:" + std::to_string(https_.Port()));
    EXPECT_EQ(RunScript(wrapper_->GetDocument(), QStringLiteral("typeof qt")).toString(), QStringLiteral("undefined"));

    // A fetch that is not allowed leaves the link to the view.
    wrapper_->AllowedHosts.clear();
    ASSERT_TRUE(WriteForm(https_.Url("/p"), http_.Url("/plain")));
    Click("link");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return PlainText(wrapper_->GetDocument()) == QStringLiteral("from server /plain"); }, 10000));
    EXPECT_FALSE(wrapper_->InnerLoadPending());
}

TEST_F(WebWrapperTest, ApplicationMenuReplacesTheViewsOwn)
{
    QMenu menu;
    menu.addAction(QStringLiteral("Εκτύπωση"));
    wrapper_->SetPopupMenu(&menu);
    EXPECT_FALSE(wrapper_->ShowPopup());
    wrapper_->SetPopupEnabled(true);
    emit view_->customContextMenuRequested(QPoint(10, 10));
    EXPECT_TRUE(menu.isVisible());
    menu.hide();
    wrapper_->SetPopupMenu(nullptr);
    EXPECT_TRUE(wrapper_->ShowPopup()) << "enabled without a menu: the view's own is suppressed";
}

TEST_F(WebWrapperTest, DetachingGivesTheViewItsPageBack)
{
    // A page of the application's own comes back as it was.
    QWebEngineView plain;
    QWebEnginePage own(&owner_);
    plain.setPage(&own);
    TWebWrapper wrapper;
    wrapper.SetBrowser(&plain);
    EXPECT_NE(plain.page(), &own);
    EXPECT_EQ(plain.contextMenuPolicy(), Qt::CustomContextMenu);
    wrapper.UnsetBrowser();
    EXPECT_EQ(plain.page(), &own);
    EXPECT_EQ(own.parent(), &owner_);
    EXPECT_EQ(plain.contextMenuPolicy(), Qt::DefaultContextMenu);
    EXPECT_FALSE(wrapper.SetContents("<p>x</p>", false));

    // A view with its default page gets a plain page again, not the wrapper's.
    QWebEngineView fresh;
    fresh.page();
    {
        TWebWrapper attached;
        attached.SetBrowser(&fresh);
        ASSERT_TRUE(attached.SetContents("<p>x</p>", false));
    }
    ASSERT_NE(fresh.page(), nullptr);
    fresh.setHtml(QStringLiteral("<p>plain again</p>"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return PlainText(fresh.page()) == QStringLiteral("plain again"); }, 10000));
}

} // namespace
