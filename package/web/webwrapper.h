// TWebWrapper turns an embedded web view (QWebEngineView) into a surface
// whose pages the application writes and whose form posts and links it
// handles:
// - SetContents writes a page (from a text, a file, a stream or lines) and
//   Load navigates to an address;
// - every navigation of the view passes through WBBefNav2 first: posted
//   form fields are collected into PostedData and announced to the owner
//   (a TWebWrapperPostEvent posted to it), and the navigation goes ahead,
//   is cancelled, or is carried out by the wrapper itself (PostData and
//   GetHttpData), whose reply can pass through a page producer (Fpp) and be
//   shown;
// - the view's context menu can be replaced by the application's.
//
// Safety: inner posts and fetches go only over HTTPS to the hosts the
// application lists in AllowedHosts (none at first); a page produced from a
// reply is shown as coming from the address it came from (its scripts run
// with that site's origin, never with the application's or a local file's),
// and the page of the wrapper's own script (the form-post hook) is apart
// from every page's scripts.
//
// Form posts are seen by a script that runs in a world of its own in every
// page: it takes each submitted POST form (the fields as the browser would
// send them, the button pressed included) before the browser sends it. A
// POST made by a page's script without a submit event (form.submit()) is
// seen as a navigation without post data. Produced pages are given to the
// view as text, so a page of more than 2 MB cannot be shown: writing one
// fails and LastError says why.
//
// User-interface thread only. Load, SetContents and SetBrowser process the
// application's events while they wait for the view (at most 60 seconds).
#pragma once

#include "package/web/pageproducer.h"

#include "platform/base/stringlist.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <vector>

class QMenu;
class TWebWrapperPage;

// The post notification: posted to the owner (a widget) after a form post
// was collected, as the message 0x8014 (WM_APP + 20) with the wrapper and
// MsgLParam.
class TWebWrapperPostEvent : public QEvent {
public:
    static constexpr int Message = 0x8014;
    static QEvent::Type EventType() { return static_cast<QEvent::Type>(Message); }
    TWebWrapperPostEvent(class TWebWrapper* wrapper, long lparam)
        : QEvent(EventType()), Wrapper(wrapper), LParam(lparam)
    {
    }
    class TWebWrapper* Wrapper;
    long LParam;
};

class TWebWrapper : public QObject {
    Q_OBJECT
public:
    // The prefix of a posted field whose number goes to PrefixNumber.
    static const char* const SPREFIX;

    explicit TWebWrapper(QObject* owner = nullptr);
    ~TWebWrapper() override;

    // --- The view ---------------------------------------------------------
    // Attaches the view (null detaches): the view shows a blank page and its
    // navigations pass through the wrapper. A page the application had given
    // the view is given back when it is detached; a view that had its own
    // default page (which it deletes when another takes its place) gets a
    // new one.
    void SetBrowser(QWebEngineView* view);
    void UnsetBrowser();
    QWebEngineView* GetBrowser() const { return view_.data(); }
    // The attached view's current page (null when none is attached).
    QWebEnginePage* GetDocument() const;

    // --- Published properties ---------------------------------------------
    // A form post goes ahead (performed by the wrapper with CallInnerPost,
    // else by the view); when false it is cancelled after the notification.
    bool DoDefPost = false;
    // A navigation without a post is allowed.
    bool DoDefAction = true;
    bool CallInnerPost = true;
    long MsgLParam = 0;
    std::function<void(QObject* sender, const std::string& reply)> OnSuccessfulInnerPost;
    std::function<void(QObject* sender)> OnErrorInnerPost;
    std::string InnerPostReferrer;
    // The hosts inner posts and fetches may go to (names or addresses,
    // compared without regard to case); always over HTTPS.
    std::vector<std::string> AllowedHosts;
    QMenu* PopupMenu() const { return popup_menu_; }
    void SetPopupMenu(QMenu* menu) { popup_menu_ = menu; }
    bool PopupEnabled() const { return popup_enabled_; }
    void SetPopupEnabled(bool value) { popup_enabled_ = value; }

    // --- Public members ---------------------------------------------------
    const std::string& URL() const { return url_; }
    void SetURL(const std::string& value) { url_ = value; }
    TPageProducer* Fpp() const { return fpp_; }
    void SetFpp(TPageProducer* producer) { fpp_ = producer; }
    bool FppEnabled() const { return fpp_enabled_; }
    void SetFppEnabled(bool value) { fpp_enabled_ = value; }
    // The decoded fields of the last form post, each ended by the character
    // 4; "0" until the first post.
    std::string PostedData = "0";
    int PrefixNumber = 0;
    // Set when a page has completed or contents were written; cleared by Load.
    bool DocumentDone = false;
    // Why the last page written was not shown (too large for the view, not
    // finished in time, refused by the view); empty when it was.
    std::string LastError;
    // True from the decision to show a page the wrapper produced until that
    // page has loaded (or the wrapper gave it up).
    bool InnerLoadPending() const { return inner_load_pending_; }

    // --- Pages ------------------------------------------------------------
    // Navigates to URL ("about:blank" when empty) without the cache; false
    // without a view, otherwise true once the view is done.
    bool Load();
    // Sets URL and loads it; URL gets its old value back when that fails.
    bool Load(const std::string& address);
    // A text (isFile false) or the file it names (isFile true) as the page.
    bool SetContents(const std::string& text, bool is_file);
    bool SetContents(std::istream* stream);
    // The lines as the page, passed through the producer when it is set and
    // enabled; a single line "GO_HREF#address" (after trimming) loads the
    // address instead. The lines are trimmed and joined with line breaks.
    // False without a view.
    bool SetContents(const platform::TStringList* lines);
    static void PrepareStringList(const std::string& text, platform::TStringList* list);
    bool SetHTMLDocument2Contents(QWebEnginePage* document, const platform::TStringList& lines);

    // --- Navigation -------------------------------------------------------
    // Reads a form post (body: its bytes; null for a navigation without
    // one) into PostedData and PrefixNumber and notifies the owner; false
    // when there was no post.
    bool get_post_data(const std::string* body, const std::string* address);
    // The wrapper's handling of a navigation to address (body: the posted
    // bytes, or null); sets cancel when the view is not to navigate itself.
    void WBBefNav2(const std::string& address, const std::string* body, bool& cancel);
    // The view completed a page.
    void DocComp();
    // Pops the application's menu up at the mouse when PopupEnabled; true
    // when the view's own menu is not to be shown.
    bool ShowPopup();

    // A POST form the page submitted: address and body (form-urlencoded).
    void FormPosted(const std::string& address, const std::string& body);
    // Whether the view may go to url now; the page asks for every one.
    bool AcceptNavigation(const std::string& url, bool main_frame);

private:
    bool InnerAddressAllowed(const std::string& address) const;
    // Shows page text as coming from address (or as the application's page
    // for an empty address), waiting for it when asked.
    bool ShowText(const std::string& html, const std::string& address, bool wait);
    bool WaitForLoad();
    void ShowContextMenu(const QPoint& at);

    QPointer<QWebEngineView> view_;
    QPointer<QWebEnginePage> saved_page_;
    int saved_menu_policy_ = 0;
    TWebWrapperPage* page_ = nullptr;
    QMenu* popup_menu_ = nullptr;
    bool popup_enabled_ = false;
    std::string url_;
    TPageProducer* fpp_ = nullptr;
    bool fpp_enabled_ = true;
    bool inner_load_pending_ = false;
    // The next navigation of the main frame is one the wrapper started
    // itself (a page it writes, a post the view is to send): it passes.
    bool self_navigating_ = false;
    bool load_done_ = false;
    // How the view's last load ended.
    bool load_ok_ = false;
};
