/*
 * Puts a page of the wrapper's own into a Qt web view, so that main-frame navigations and
 * submitted POST forms pass through one decision, WBBefNav2. Forms reach it from an injected
 * script over a web channel, other navigations through the page's accept hook. It may post or
 * fetch over HTTPS itself, run the reply through the page producer and show the result instead of
 * the view's own request. Pages written by the application go through ShowText. Shared flags mark
 * the wrapper's own navigations and tell a waiting load that it is over, so each must be set
 * before its navigation starts.
 */
#include "package/web/webwrapper.h"

#include "package/function/teskfunction.h"
#include "package/web/postdata.h"

#include "platform/base/text.h"
#include "platform/fs/file.h"
#include "platform/net/http.h"

#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineHttpRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <QWidget>

#include <sstream>
#include <string_view>

namespace {

// How long the wrapper waits for the view to finish a page.
constexpr int kLoadLimitMs = 60000;

// A page given as text reaches the engine as the address
// "data:text/html;charset=UTF-8," followed by its UTF-8 bytes in percent
// encoding, and the engine takes no address longer than 2 MB: it then
// reports a failed load and shows nothing.
constexpr std::size_t kMaxPageAddress = 2 * 1024 * 1024;
constexpr std::string_view kPageAddressHead = "data:text/html;charset=UTF-8,";

// Counts what the encoded address would take without building it. "<p>" gives 29 for the head, 3 +
// 1 + 3 for the text, 36 in all; a Greek letter is two UTF-8 bytes and so takes 6.
std::size_t PageAddressSize(const QByteArray& utf8)
{
    std::size_t size = kPageAddressHead.size();
    for (const char c : utf8) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        size += unreserved ? 1 : 3;
    }
    return size;
}

// The form-post hook, run in a world of its own in every page: it takes
// each POST form the page submits (the submit event the browser fires,
// after the page's own handlers) and hands its fields, as the browser
// would send them, to the wrapper instead.
constexpr const char* kFormHook = R"JS(
(function () {
  'use strict';
  if (window.__teskFormHook) return;
  window.__teskFormHook = true;
  var bridge = null, waiting = [];
  function send(action, fields) {
    if (bridge) bridge.formPosted(action, fields); else waiting.push([action, fields]);
  }
  new QWebChannel(qt.webChannelTransport, function (channel) {
    bridge = channel.objects.teskWrapper;
    waiting.forEach(function (w) { bridge.formPosted(w[0], w[1]); });
    waiting = [];
  });
  function fieldsOf(form, submitter) {
    var list = [], els = form.elements;
    for (var i = 0; i < els.length; i++) {
      var e = els[i], tag = e.tagName.toLowerCase(), type = (e.type || '').toLowerCase();
      if (e.disabled || (e.closest && e.closest('datalist'))) continue;
      if (tag === 'object' || tag === 'output' || tag === 'fieldset') continue;
      if (tag === 'button' || type === 'submit' || type === 'image' || type === 'reset' || type === 'button') {
        if (e !== submitter || type === 'reset' || type === 'button') continue;
        if (type === 'image') {
          var prefix = e.name ? e.name + '.' : '';
          list.push([prefix + 'x', '0'], [prefix + 'y', '0']);
          continue;
        }
        if (e.name) list.push([e.name, e.value]);
        continue;
      }
      if (!e.name) continue;
      if ((type === 'checkbox' || type === 'radio') && !e.checked) continue;
      if (type === 'file') {
        if (!e.files || e.files.length === 0) list.push([e.name, '']);
        else for (var f = 0; f < e.files.length; f++) list.push([e.name, e.files[f].name]);
        continue;
      }
      if (tag === 'select') {
        for (var o = 0; o < e.options.length; o++)
          if (e.options[o].selected && !e.options[o].disabled) list.push([e.name, e.options[o].value]);
        continue;
      }
      if (tag === 'textarea') { list.push([e.name, e.value.replace(/\r?\n/g, '\r\n')]); continue; }
      list.push([e.name, e.value]);
    }
    return list;
  }
  document.addEventListener('submit', function (ev) {
    var form = ev.target, submitter = ev.submitter || null;
    if (!ev.isTrusted || ev.defaultPrevented || !(form instanceof HTMLFormElement)) return;
    var method = submitter && submitter.hasAttribute('formmethod') ? submitter.formMethod : form.method;
    if ((method || '').toLowerCase() !== 'post') return;
    var action = submitter && submitter.hasAttribute('formaction') ? submitter.formAction : form.action;
    ev.preventDefault();
    send(action, fieldsOf(form, submitter));
  });
})();
)JS";

// The application's text is in code page 1253, one byte a character, while Qt holds UTF-16; text
// for the view crosses here and form fields come back through ToAnsi.
QString FromAnsi(const std::string& text)
{
    return QString::fromStdU16String(platform::WideFrom1253(text));
}

std::string ToAnsi(const QString& text)
{
    return platform::WideTo1253(text.toStdU16String());
}

// An address as the wrapper keeps it: percent-encoded ASCII.
std::string AddressText(const QUrl& url)
{
    return url.toEncoded().toStdString();
}

// The text is already percent-encoded, so it is parsed as such; the escapes in it are not encoded
// a second time.
QUrl AddressUrl(const std::string& address)
{
    return QUrl::fromEncoded(QByteArray::fromStdString(address));
}

} // namespace

// The page the wrapper gives the view: every navigation asks the wrapper.
class TWebWrapperPage : public QWebEnginePage {
public:
    // The wrapper, not the view, is the parent: the view deletes only a page that is its own child
    // when it is given another, so this one stays until UnsetBrowser deletes it.
    TWebWrapperPage(QWebEngineProfile* profile, TWebWrapper* wrapper)
        : QWebEnginePage(profile, wrapper), wrapper_(wrapper)
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool main_frame) override
    {
        return wrapper_->AcceptNavigation(AddressText(url), main_frame);
    }

private:
    TWebWrapper* wrapper_;
};

// What the form-post hook of a page talks to.
class TFormBridge : public QObject {
    Q_OBJECT
public:
    explicit TFormBridge(TWebWrapper* wrapper) : QObject(wrapper), wrapper_(wrapper) {}

    // A POST form's action and its fields, each a [name, value] pair.
    Q_INVOKABLE void formPosted(const QString& action, const QVariantList& fields)
    {
        // Rebuilds the form body the browser would have sent, since the hook has stopped the
        // submission. Fields XSB12 = "Save" and name = "A B" become "XSB12=Save&name=A+B".
        std::string body;
        for (const QVariant& field : fields) {
            const QVariantList pair = field.toList();
            // An entry that is not a name with a value is left out, and no "&" is written for it.
            if (pair.size() != 2)
                continue;
            if (!body.empty())
                body += '&';
            // Converted to code page 1253 before encoding, so the escapes stand for bytes of that
            // code page and not for UTF-8.
            body += TTeskFunction::zHTMLEncode(ToAnsi(pair[0].toString())) + "=" +
                    TTeskFunction::zHTMLEncode(ToAnsi(pair[1].toString()));
        }
        wrapper_->FormPosted(AddressText(QUrl(action)), body);
    }

private:
    TWebWrapper* wrapper_;
};

const char* const TWebWrapper::SPREFIX = kSubmitPrefix;

// The owner is more than the QObject parent: if it is a widget, get_post_data sends it the post
// notifications.
TWebWrapper::TWebWrapper(QObject* owner) : QObject(owner) {}

// The view may outlive the wrapper, so it gets a page back before this object's children, its
// current page among them, are destroyed.
TWebWrapper::~TWebWrapper()
{
    UnsetBrowser();
}

QWebEnginePage* TWebWrapper::GetDocument() const
{
    return view_ ? view_->page() : nullptr;
}

// Attaches a view, detaching the former one first; null only detaches. Returns after the blank
// page has loaded or the wait has run out, with events processed meanwhile.
void TWebWrapper::SetBrowser(QWebEngineView* view)
{
    // Nothing to do for the view already attached, or for null when no page is left. Null with a
    // page still held goes on, so that UnsetBrowser deletes that page.
    if (view == view_.data() && (view || !page_))
        return;
    UnsetBrowser();
    if (!view)
        return;
    view_ = view;
    // A page the application gave the view comes back when the view is
    // detached; the view's own default page it deletes as it gives it up.
    saved_page_ = view->page();
    // Taken from the view's present page, so cookies, cache and settings stay those the
    // application chose. It has to be read before setPage, which may delete that page.
    QWebEngineProfile* profile = saved_page_->profile();

    page_ = new TWebWrapperPage(profile, this);
    auto* channel = new QWebChannel(page_);
    channel->registerObject(QStringLiteral("teskWrapper"), new TFormBridge(this));
    // The channel's transport exists only in this script world, the one the hook runs in; the
    // scripts of a page see no "qt" object.
    page_->setWebChannel(channel, QWebEngineScript::ApplicationWorld);
    QFile channel_js(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    channel_js.open(QIODevice::ReadOnly);
    QWebEngineScript hook;
    hook.setName(QStringLiteral("tesk-form-hook"));
    hook.setWorldId(QWebEngineScript::ApplicationWorld);
    // At document creation the hook listens before the page can submit anything. Posts made before
    // the channel answers wait in its list.
    hook.setInjectionPoint(QWebEngineScript::DocumentCreation);
    hook.setRunsOnSubFrames(true);
    // The channel library goes first in the same script, because the hook creates a QWebChannel as
    // soon as it runs.
    hook.setSourceCode(QString::fromUtf8(channel_js.readAll()) + QString::fromUtf8(kFormHook));
    page_->scripts().insert(hook);
    // Ends every wait in WaitForLoad, for failed loads too; load_ok_ keeps the outcome for
    // ShowText. Clearing the pending flag lets the next navigation be fetched and produced again.
    connect(page_, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        load_done_ = true;
        load_ok_ = ok;
        inner_load_pending_ = false;
        DocComp();
    });
    view->setPage(page_);

    saved_menu_policy_ = view->contextMenuPolicy();
    // The view emits customContextMenuRequested only under this policy; the former one is kept for
    // UnsetBrowser.
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this, &TWebWrapper::ShowContextMenu);

    // Lets the blank page past AcceptNavigation without a call to WBBefNav2.
    self_navigating_ = true;
    load_done_ = false;
    page_->setUrl(QUrl(QStringLiteral("about:blank")));
    WaitForLoad();
}

// Undoes SetBrowser and may be called with nothing attached. If the view is already gone, only the
// wrapper's page is left to delete.
void TWebWrapper::UnsetBrowser()
{
    if (view_) {
        disconnect(view_, &QWidget::customContextMenuRequested, this, &TWebWrapper::ShowContextMenu);
        view_->setContextMenuPolicy(static_cast<Qt::ContextMenuPolicy>(saved_menu_policy_));
        // The view gets its other page before page_ is deleted below, so it never holds a deleted
        // one. A replacement page is a child of the view, which then owns it.
        if (saved_page_)
            view_->setPage(saved_page_);
        else if (page_)
            view_->setPage(new QWebEnginePage(page_->profile(), view_));
    }
    saved_page_ = nullptr;
    delete page_;
    page_ = nullptr;
    view_ = nullptr;
    self_navigating_ = false;
    inner_load_pending_ = false;
}

// Blocks the caller but keeps processing events, so handlers, user input and other wrapper calls
// can run inside it. The caller clears load_done_ before it starts the load. False means that the
// limit passed.
bool TWebWrapper::WaitForLoad()
{
    QElapsedTimer waited;
    waited.start();
    while (!load_done_ && waited.elapsed() < kLoadLimitMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return load_done_;
}

// Loads url_ and waits. True says only that a page was there to load into: a load that failed, was
// cancelled or ran out of time also returns true. self_navigating_ is not set here, so the load is
// put to WBBefNav2 like a click on a link.
bool TWebWrapper::Load()
{
    if (!view_ || !page_)
        return false;
    DocumentDone = false;
    if (url_.empty())
        url_ = "about:blank";
    QWebEngineHttpRequest request(AddressUrl(url_));
    request.setHeader("Cache-Control", "no-cache");
    request.setHeader("Pragma", "no-cache");
    load_done_ = false;
    page_->load(request);
    WaitForLoad();
    return true;
}

bool TWebWrapper::Load(const std::string& address)
{
    // Load() reads the address from url_, so it is set first and put back if no view is attached.
    const std::string old = url_;
    url_ = address;
    const bool loaded = Load();
    if (!loaded)
        url_ = old;
    return loaded;
}

// Splits at CR LF, a lone CR or a lone LF: "a\r\nb\n\nc" gives "a", "b", "" and "c". A break at
// the very end adds no empty line, and empty text gives an empty list.
void TWebWrapper::PrepareStringList(const std::string& text, platform::TStringList* list)
{
    if (!list)
        return;
    list->Clear();
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) {
            list->Add(text.substr(at));
            break;
        }
        list->Add(text.substr(at, end - at));
        at = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    }
}

// The text is the page itself or, with is_file, the name of a file that holds it. A file that
// cannot be opened leaves the shown page as it is.
bool TWebWrapper::SetContents(const std::string& text, bool is_file)
{
    if (!view_)
        return false;
    platform::TStringList lines;
    if (is_file) {
        platform::FileHandle file;
        if (file.Open(text, platform::GENERIC_READ, platform::FILE_SHARE_READ, platform::OPEN_EXISTING) != 0)
            return false;
        std::string bytes;
        char buffer[65536];
        std::size_t got = 0;
        while (file.Read(buffer, sizeof buffer, &got) == 0 && got > 0)
            bytes.append(buffer, got);
        PrepareStringList(bytes, &lines);
    } else {
        PrepareStringList(text, &lines);
    }
    return SetContents(&lines);
}

bool TWebWrapper::SetContents(std::istream* stream)
{
    if (!stream)
        return false;
    std::ostringstream bytes;
    // An empty stream only sets the fail state of bytes; the page is then empty text, not an
    // error.
    bytes << stream->rdbuf();
    platform::TStringList lines;
    PrepareStringList(bytes.str(), &lines);
    return SetContents(&lines);
}

// The other overloads end here.
bool TWebWrapper::SetContents(const platform::TStringList* given)
{
    LastError.clear();
    if (!given)
        return false;
    if (!view_ || !page_) {
        LastError = "No web view is attached";
        return false;
    }
    // A copy, because the producer's output replaces the lines while the caller's list stays as
    // given.
    platform::TStringList lines = *given;
    if (fpp_enabled_ && fpp_) {
        fpp_->HTMLDoc = lines;
        PrepareStringList(fpp_->Content(), &lines);
    }
    // Tested after the producer has run, so a produced page can also redirect. "GO_HREF#" has
    // eight characters, which substr(8) drops; the result is true however that load ends.
    if (lines.Count() == 1) {
        const std::string line = platform::Trim(lines[0]);
        if (line.rfind("GO_HREF#", 0) == 0) {
            Load(line.substr(8));
            return true;
        }
    }
    if (!SetHTMLDocument2Contents(page_, lines))
        return false;
    DocumentDone = true;
    return true;
}

bool TWebWrapper::SetHTMLDocument2Contents(QWebEnginePage* document, const platform::TStringList& lines)
{
    if (!document || document != page_)
        return false;
    // Lines keep apart: a line break between them, as the lines of a file.
    std::string html;
    for (int i = 0; i < lines.Count(); ++i) {
        if (i > 0)
            html += '\n';
        // Blanks at both ends of a line are dropped, in preformatted text too: "  Hello" and
        // "world  " become "Hello", a line break and "world".
        html += platform::Trim(lines[i]);
    }
    return ShowText(html, std::string(), true);
}

// With wait, the result tells whether the page was shown. Without it, true means only that loading
// has begun, and the outcome arrives with loadFinished.
bool TWebWrapper::ShowText(const std::string& html, const std::string& address, bool wait)
{
    LastError.clear();
    if (!page_)
        return false;
    const QString text = FromAnsi(html);
    // Checked before any flag or the page changes, so a page that is too large leaves the present
    // one in place.
    if (const std::size_t size = PageAddressSize(text.toUtf8()); size > kMaxPageAddress) {
        LastError = "The page cannot be shown: the view takes a page of at most " + std::to_string(kMaxPageAddress) +
                    " bytes as its encoded address, and this one takes " + std::to_string(size);
        return false;
    }
    self_navigating_ = true;
    load_done_ = false;
    load_ok_ = false;
    // The address becomes the page's base and origin: relative links resolve against it and
    // scripts run as that site's.
    page_->setHtml(text, address.empty() ? QUrl() : AddressUrl(address));
    if (!wait)
        return true;
    if (!WaitForLoad()) {
        LastError = "The view did not finish the page within " + std::to_string(kLoadLimitMs / 1000) + " seconds";
        return false;
    }
    if (!load_ok_) {
        LastError = "The view could not show the page";
        return false;
    }
    return true;
}

// A null body means that this is no post: PostedData and PrefixNumber keep their values and the
// owner hears nothing.
bool TWebWrapper::get_post_data(const std::string* body, const std::string* address)
{
    if (!body)
        return false;
    ReadPostedFields(*body, address, PostedData, PrefixNumber);
    // Queued, so the owner handles it from the event loop and not inside the decision. Qt deletes
    // the event after delivery.
    if (auto* owner = qobject_cast<QWidget*>(parent()))
        QCoreApplication::postEvent(owner, new TWebWrapperPostEvent(this, MsgLParam));
    return true;
}

// Guards the wrapper's own requests, not the view's. An empty AllowedHosts admits nothing, and the
// port is not compared.
bool TWebWrapper::InnerAddressAllowed(const std::string& address) const
{
    platform::UrlParts parts;
    if (!platform::CrackUrl(address, parts) || parts.Scheme != "https")
        return false;
    for (const std::string& host : AllowedHosts)
        if (platform::AnsiSameText(host, parts.Host))
            return true;
    return false;
}

// Decides on one navigation; a null body means it is no post. The wrapper's own request runs here,
// before the view gets its answer in cancel.
void TWebWrapper::WBBefNav2(const std::string& address, const std::string* body, bool& cancel)
{
    if (fpp_) {
        fpp_->HTMLDoc.Clear();
        fpp_->HTMLFile.clear();
    }
    const bool posted = get_post_data(body, &address);
    std::string reply;
    if (!address.empty()) {
        if (posted && DoDefPost && CallInnerPost) {
            std::deque<std::string> names, values;
            PostedFieldsOf(PostedData, names, values);
            if (InnerAddressAllowed(address) &&
                TTeskFunction::PostData(address, names, values, nullptr, &reply, InnerPostReferrer)) {
                // The handler below gets the produced text rather than the raw reply, and that
                // text is also shown as the page. Without an enabled producer the reply goes to
                // the handler alone.
                if (fpp_ && fpp_enabled_ && !inner_load_pending_) {
                    PrepareStringList(reply, &fpp_->HTMLDoc);
                    reply = fpp_->Content();
                }
                if (OnSuccessfulInnerPost)
                    OnSuccessfulInnerPost(this, reply);
            } else {
                // Drops whatever a failed request may have left, so that nothing is shown below.
                reply.clear();
                if (OnErrorInnerPost)
                    OnErrorInnerPost(this);
            }
        } else if (!posted && DoDefAction && fpp_ && fpp_enabled_ && !inner_load_pending_) {
            // A reply that cannot be had leaves the navigation to the view.
            std::string fetched;
            if (InnerAddressAllowed(address) &&
                TTeskFunction::GetHttpData(address, nullptr, &fetched, InnerPostReferrer)) {
                PrepareStringList(fetched, &fpp_->HTMLDoc);
                reply = fpp_->Content();
            }
        }
    }
    // Nothing to show, so the settings decide. A post with DoDefPost on and CallInnerPost off is
    // left to the view; a link with DoDefAction off is cancelled. A cancel already set stays.
    if (!fpp_ || !fpp_enabled_ || inner_load_pending_ || reply.empty()) {
        inner_load_pending_ = false;
        if (!cancel)
            cancel = NavigationCancelled(posted, DoDefPost, CallInnerPost, DoDefAction);
        return;
    }
    // The produced page is shown once this navigation is cancelled, as the
    // page of the address it came from; the flag ends with its load.
    inner_load_pending_ = true;
    // The zero timer lets the present navigation be refused before a new one starts. Reply and
    // address are captured by value because they are gone by then, and with this as context
    // nothing runs once the wrapper is destroyed.
    QTimer::singleShot(0, this, [this, reply, address] {
        if (!ShowText(reply, address, false))
            inner_load_pending_ = false;
    });
    cancel = true;
}

// Runs after failed loads too: DocumentDone says that loading is over, not that it succeeded.
void TWebWrapper::DocComp()
{
    DocumentDone = true;
}

// True means that the request is dealt with, even when there is no menu to show; false lets
// ShowContextMenu open the view's own.
bool TWebWrapper::ShowPopup()
{
    if (!popup_enabled_)
        return false;
    if (popup_menu_)
        popup_menu_->popup(QCursor::pos());
    return true;
}

void TWebWrapper::ShowContextMenu(const QPoint& at)
{
    if (ShowPopup() || !view_)
        return;
    QMenu* menu = view_->createStandardContextMenu();
    // Nothing here keeps the menu, so it deletes itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(view_->mapToGlobal(at));
}

void TWebWrapper::FormPosted(const std::string& address, const std::string& body)
{
    // The bridge belongs to the wrapper and not to the page, so a call is also checked against a
    // detached view.
    if (!page_)
        return;
    bool cancel = false;
    WBBefNav2(address, &body, cancel);
    // The handlers run by WBBefNav2 may have detached the view, so page_ is tested again.
    if (cancel || !page_)
        return;
    // The view posts the form itself.
    QWebEngineHttpRequest request(AddressUrl(address), QWebEngineHttpRequest::Post);
    request.setHeader("Content-Type", "application/x-www-form-urlencoded");
    request.setPostData(QByteArray::fromStdString(body));
    // This post has had its decision; the flag keeps AcceptNavigation from asking a second time,
    // then without the body.
    self_navigating_ = true;
    page_->load(request);
}

// Frames inside a page load without being asked about. For the main frame, self_navigating_ lets
// one navigation through and is used up by it.
bool TWebWrapper::AcceptNavigation(const std::string& url, bool main_frame)
{
    if (!main_frame)
        return true;
    if (self_navigating_) {
        self_navigating_ = false;
        return true;
    }
    bool cancel = false;
    WBBefNav2(url, nullptr, cancel);
    if (cancel)
        load_done_ = true; // a Load waiting for this page waits no longer
    return !cancel;
}

#include "webwrapper.moc"
