// "Test Regular Expression" (TFormTLoad): a pattern tried against a test
// string with the engine and the Greek character tables that the filters,
// scan models and signature lines run with. The result text names the
// return code, the whole match's offsets (bytes, the end exclusive) and
// the matched text.
#pragma once

#include <QDialog>

#include <string>

class QLineEdit;
class QPushButton;
class QStatusBar;

struct cREGEXTEST {
    bool Compiled = false;
    std::string Error;  // the compile failure's text
    std::string Status; // "rc=%d", then " x=%d e=%d s=%s" for a match
};

// Compiles the pattern with the tables (PCRE's own when null) and matches
// it once over the subject (1253 text).
cREGEXTEST RunRegexTest(const std::string& subject, const std::string& pattern, const unsigned char* tables);

class TFormTLoad : public QDialog {
public:
    // tables: the environment's character tables (may be null).
    explicit TFormTLoad(const unsigned char* tables, QWidget* parent = nullptr);

    // "Test": a compile failure goes to a message box and leaves the status
    // bar as it was.
    void Button1Click();
    // Either edit changed: the shown result no longer belongs to them.
    void EditExprChange();

    QLineEdit* EditSubj;
    QLineEdit* EditExpr;
    QPushButton* Button1;
    QStatusBar* StatusBar1;

private:
    const unsigned char* tables_;
};
