// TTeskFunction: the package's class of static helpers, called through the
// class, with no state of its own: form-URL encoding and decoding, text
// splitting, temporary files, error texts, helpers for lists of controls,
// a debug log and the HTTP helpers.
//
// Texts are single-byte code page 1253 text (std::string); a deque of texts
// is std::deque<std::string>. The encoded transport library calls
// AnsiTempFileName, TempFileName, both GetErrorMessage forms, GetHttpData,
// dlog, zHTMLDecode and zHTMLEncode by these names and signatures.
//
// Every operation may be called from any thread, except the control-list
// helpers (the user-interface thread) and ThreadedPostData (a thread with a
// Qt event loop, whose events it keeps flowing).
#pragma once

#include "platform/base/winerror.h"
#include "platform/proc/application.h"

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>

class QObject;

namespace platform {
class HttpExchange;
}

class TTeskFunction {
public:
    // No state: the owner is accepted and not used.
    explicit TTeskFunction(QObject* owner = nullptr);

    // --- Encoding and decoding ------------------------------------------

    // Every "+" becomes a blank, in place. Null does nothing.
    static void plus2space(char* text);
    // Percent escapes decoded in place, the way the C library's "%x" reads
    // the two characters after a "%" (leading blanks skipped, reading
    // stops at the first non-hexadecimal character): "%41BC" gives "ABC",
    // "%4G" the single byte 4 (the "G" is consumed). A "%" in one of the
    // last two places stays. A decoded zero byte ends the text. Null does
    // nothing.
    static void replace_hex(char* text);
    // Percent escapes decoded into a new text: "%" and two hexadecimal
    // digits give that byte (a zero byte included); any other "%" is kept as
    // it is, and so is what follows it ("%4G" stays "%4G").
    static std::string replace_hex(const std::string& text);
    // "+" as a blank, then the text form of replace_hex.
    static std::string zHTMLDecode(const std::string& text);
    // Form-URL encoding: a blank becomes "+"; Latin letters, digits and the
    // characters * $ ! @ . _ ' , ( ) - stay; every other byte becomes "%"
    // and two upper-case hexadecimal digits.
    static std::string zHTMLEncode(const std::string& text);

    // --- Splitting --------------------------------------------------------
    // Both empty out first. A byte of text is a delimiter when delimiters
    // holds it. max_pieces 0: no limit; otherwise the last piece is the whole
    // rest of the text.

    // Runs of delimiters count as one; leading and trailing delimiters make
    // no empty pieces.
    static void AnsiSplit(const std::string& text, const std::string& delimiters, std::deque<std::string>& out,
                          int max_pieces);
    // Every delimiter after the first of a run adds an empty piece (these do
    // not count towards the maximum); a leading delimiter gives an empty
    // first piece; the first delimiter of a trailing run gives nothing:
    // "a,,b" gives "a", "", "b"; ",a" gives "", "a"; "a," gives "a".
    static void AnsiSplit2(const std::string& text, const std::string& delimiters, std::deque<std::string>& out,
                           int max_pieces);

    // --- Temporary files --------------------------------------------------

    // Creates a new empty file "<number>.<ext>" (ext cut to three
    // characters; the number from the clock in milliseconds, counted on
    // while names are taken) in the calling user's private temporary folder
    // (PrivateTempFolder "tesk": mode 0700), exclusively and with mode 0600,
    // and returns its full name. Empty when no file could be made (no
    // private folder, or no free name within many attempts).
    static std::string AnsiTempFileName(std::string ext);
    // The same name in a new array that the caller frees with delete[];
    // null when no file could be made.
    static char* TempFileName(const char* ext);

    // --- Error texts ------------------------------------------------------

    // The text of the calling thread's last Windows error (read first, before
    // anything else runs): the system's text with its line end, or "System
    // error " and the number when the system has none. The int is accepted
    // and not used.
    static std::string GetErrorMessage(int unused);
    // The same text, also shown in an error message box owned by owner with
    // the caption ("Error" when empty); text and caption are cut to 1023
    // characters for the box only. Shown through the application's message
    // box; a program without one shows nothing.
    static std::string GetErrorMessage(platform::HWND owner, const std::string& caption, int unused);

    // --- Lists of controls (user-interface thread) ------------------------
    // The variadic forms take QObject pointers ending with a null pointer;
    // objects of other kinds are skipped.

    // Widgets get Enabled, actions (QAction) their Enabled.
    static void EnableControls(bool value, ...);
    static void EnableControls(bool value, std::initializer_list<QObject*> objects);
    // Widgets get Visible, actions their Visible.
    static void ShowControls(bool value, ...);
    static void ShowControls(bool value, std::initializer_list<QObject*> objects);
    // Line edits accept only digits as typed (true) or anything again
    // (false); a validator of the application's own stays untouched.
    static void MakeNumericEdit(bool value, ...);
    static void MakeNumericEdit(bool value, std::initializer_list<QObject*> objects);
    // Edits (line edits, text and plain-text edits) are cleared, labels get
    // an empty text, combo boxes no current item and an empty text. first is
    // the first item of the list; a null first item is an empty list.
    static void ClearControls(QObject* first, ...);
    static void ClearControls(std::initializer_list<QObject*> objects);

    // --- HTTP -------------------------------------------------------------
    // An address is an absolute http or https URL; the request goes to the
    // port written in it (the scheme's port when none is). https requests
    // check the server's certificate in full. The agent is "Tesk Marlov".
    //
    // The result is true when a reply with a status below 400 arrived whose
    // first word (after trimming blanks and control characters, words split
    // at blanks, tabs and line ends) is not "Error" in any letter case; the
    // whole reply (bytes as they came, zero bytes included) is then stored
    // through reply. A reply whose first word is "Error" gives false and
    // touches neither reply nor error. When a step fails (an address that
    // cannot be split, a connection, a send), or the status is 400 or more,
    // the number (the WinINet error, or the HTTP status) is appended in
    // decimal to *reply and stored through error; null pointers are skipped.
    // Callers should pass an empty reply text.

    // POST of form fields: each name, "=" and the value, joined by "&";
    // names and values encoded with zHTMLEncode; a value "_TESK_NO_VALUE_"
    // sends the name alone, a name without a value sends "name=". Content
    // type application/x-www-form-urlencoded, HTTP/1.0, the referrer when
    // not empty. User information written in the address is not sent.
    static bool PostData(const std::string& url, const std::deque<std::string>& names,
                         const std::deque<std::string>& values, platform::DWORD* error, std::string* reply,
                         std::string referrer);
    // PostData on a worker thread named "PostDataThread", while the calling
    // thread processes its pending Qt events every 100 ms. The caller must
    // not touch *error and *reply before it returns. False on any exception.
    static bool ThreadedPostData(const std::string& url, const std::deque<std::string>& names,
                                 const std::deque<std::string>& values, platform::DWORD* error,
                                 std::string* reply, std::string referrer);
    // GET of the address, with the user name and password written in it;
    // HTTP/1.0, the referrer when not empty.
    static bool GetHttpData(const std::string& url, platform::DWORD* error, std::string* reply,
                            std::string referrer);
    // The whole rest of the request's reply.
    static std::string IEReadFile(platform::HttpExchange& request);

    // --- Debug log --------------------------------------------------------

    // Appends "yyyy-mm-dd hh:mm:ss,mmm text" and CR LF to a file of the
    // package's log folder ("Tesk Marlov/tesk" in the common application
    // data folder) named by the last component of file_name, made a safe
    // file name ("c:\\clthread.log" writes "clthread.log" there), when the
    // debug switch is on. The switch is the string value "DebugBackDll"
    // followed by suffix under HKEY_LOCAL_MACHINE "SOFTWARE\Tesk Marlov",
    // read as a number (0 when it is missing or no number; 0 is off,
    // anything else on). Once the key could be read its answer holds for
    // the rest of the process, whatever suffix later calls pass; while the
    // key is missing the log is off and the key is read again on the next
    // call. Fails silently.
    static void dlog(const std::string& file_name, const std::string& text, const std::string& suffix);
};
