// The text window "Text info" (TTextOutForm): a long text that other
// windows fill, shown in a fixed-pitch read-only memo with a status line,
// and saved to a file from its File menu. Closing hides it.
#pragma once

#include <QMainWindow>

#include <string>

class QPlainTextEdit;
class QStatusBar;
class QAction;
class QLabel;

// The memo's text as the file holds it: its lines in code page 1253, each
// ended by CR LF (no line, no bytes: an empty memo makes an empty file).
std::string MemoFileText(const QString& text);

// A read-only memo in a fixed-pitch font ("Courier New") with both scroll
// bars and no wrapping, as the text windows show long texts.
QPlainTextEdit* NewTextMemo(QWidget* parent);

class TTextOutForm : public QMainWindow {
public:
    explicit TTextOutForm(QWidget* parent = nullptr);

    // "Save as": asks for a file name (".txt" by default, asking before it
    // replaces a file) and saves.
    void Saveas1Click();
    // Writes the memo's lines to the file (1253 name); an error is shown
    // with its own message and the window stays. True when written.
    bool SaveTo(const std::string& path);
    // "Close": hides the window.
    void Close1Click() { hide(); }

    QPlainTextEdit* Memo1;
    QStatusBar* StatusBar1;
    // The status bar's one panel: callers set its text.
    QLabel* StatusPanel;
    QAction* SaveAsAction;
    QAction* CloseAction;

protected:
    void showEvent(QShowEvent* event) override;
};
