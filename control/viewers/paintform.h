// "Preview source" (TPaintForm): one captured print file shown byte by byte
// in a grid of cells under column and line rulers. The reading, the cells
// and the operations are the model's (printfile.h, paintcells.h); this is
// the window around them.
#pragma once

#include "control/viewers/paintcells.h"

#include <QColor>
#include <QFont>
#include <QMainWindow>

#include <string>

class QAction;
class QActionGroup;
class QLabel;
class QLineEdit;
class QScrollArea;
class QWidget;
class TTextOutForm;

class TPaintForm : public QMainWindow {
public:
    // reg_base: the base key path under HKEY_CURRENT_USER; text_out: the
    // "Text info" window that "Extract text" fills (may be null).
    TPaintForm(QWidget* owner, std::string reg_base, TTextOutForm* text_out);
    ~TPaintForm() override;

    // The viewed file (1253 name); set before the window is shown.
    void SetFileName(const std::string& path) { FileName = path; }
    const std::string& GetFileName() const { return FileName; }

    // The operations of the menus, for the menus and for tests.
    void Rescan();
    void SetSourceCodePage(int codepage);
    void SetEscType(int style);
    void SetEscFile(const std::string& path);
    void SetCrRule(bool on);
    void ShowClearText(bool on);
    std::vector<std::string> ExtractedText() const { return ExtractText(Info); }
    // The word search: "Found at line %d, col. %d", "" when nothing more is
    // found, "Search word not specified!" without a word.
    std::string FindWord(const std::string& word);
    std::string FindNextWord();
    // The edit panel's OK: "" when done or refused silently, else the message shown.
    std::string EditText(const QString& line, const QString& row, const QString& text);

    const cFINFO& FileInfo() const { return Info; }
    int CellWidth() const { return CellW; }
    int CharHeight() const { return CharH; }
    QString SizeHintText() const;
    QString ReadoutAt(QPoint pos) const;
    QLabel* InfoLabel = nullptr;
    QWidget* EditPanel = nullptr;
    QLineEdit* EditLine = nullptr;
    QLineEdit* EditRow = nullptr;
    QLineEdit* EditTextBox = nullptr;
    QWidget* Cells = nullptr;
    QAction* ShowClearAction = nullptr;
    QAction* EscFileAction = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    friend class cCELLAREA;
    friend class cRULER;
    void PaintCells(QPainter& p, const QRect& visible);
    void PaintTopRuler(QPainter& p);
    void PaintLeftRuler(QPainter& p);
    void LayoutAreas();
    void UpdateCharMetrics();
    void WriteUserInt(const char* name, int value);
    void ChooseFont();
    void SavePreferences();
    void CaptionEscFile();

    std::string RegBase;
    TTextOutForm* TextOut;
    std::string FileName;
    std::string ClearFile; // the clear-text copy, once made
    std::string EscFile;
    int CodePage = 0;
    int EscType = ESC_DOT;
    bool CrRule = false;
    bool ClearText = false;
    QColor BgNormal{192, 220, 192};
    QColor BgGray{192, 192, 192};
    QFont CellFont;
    int CellW = 8;
    int CharH = 12;
    std::string SearchWord;
    int SearchLine = 0, SearchCol = 0;
    cFINFO Info;

    QLabel* PathLabel = nullptr;
    QLabel* SizeLabel = nullptr;
    QWidget* TopRuler = nullptr;
    QWidget* LeftRuler = nullptr;
    QScrollArea* Scroll = nullptr;
    QActionGroup* CodePageGroup = nullptr;
    QActionGroup* EscGroup = nullptr;
    QAction* CrAction = nullptr;
    QAction* ShowEscAction = nullptr;
};
