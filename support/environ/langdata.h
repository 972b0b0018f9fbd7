// Translation of the Greek texts of the user interface into English, and
// the file that collects the Greek texts the table does not know yet.
//
// The table and the collected texts are process-wide and unguarded: the
// translation runs on the user-interface thread only, and the file is
// written once at program exit, after the other threads have ended.
#pragma once

#include <map>
#include <set>
#include <string>

// One translation record: two texts (1253), each with its translation.
struct sLANGDATA {
    std::string Text1, Lang1, Text2, Lang2;
    sLANGDATA() = default;
    sLANGDATA(const std::string& text1, const std::string& text2) : Text1(text1), Text2(text2) {}
};

// Greek text -> English text; empty until first used.
extern std::map<std::u16string, std::u16string> TranslationMap;
// Component key ("prefix.name.n") -> the texts seen there first, with
// their translations.
extern std::map<std::string, sLANGDATA> ComponentTexts;

// Fills TranslationMap from the built-in pairs (a later pair with the same
// Greek text replaces the earlier one).
void InitTranslationMap();

// True when any byte of the text is 0x80 or above (Greek letters).
bool HasHighBytes(const std::string& text);

// Fills the translations of the record from the table (filled first when it
// is empty). A Greek text the table lacks is collected in UndefTexts; plain
// ASCII and empty texts are not.
void TranslateLangData(sLANGDATA& data);

// Merges the texts into the file of untranslated texts: its lines and the
// texts, without the lines the table now knows, sorted, a text equal to
// another but for case kept once. Any error ends it silently.
void WriteUndefFile(const std::string& path, const std::set<std::string>& texts);

// "undef.txt" in the data folder (TESKLOGD, else the common application
// data folder's "Tesk Marlov/Orvik", else the program folder).
std::string UndefFilePath();

// The Greek texts that had no translation. Destroyed at program exit, it
// merges them into UndefFilePath(), ignoring every error.
class cUNDEF {
public:
    cUNDEF() = default;
    ~cUNDEF();
    cUNDEF(const cUNDEF&) = delete;
    cUNDEF& operator=(const cUNDEF&) = delete;

    std::set<std::string> Texts;
};

extern cUNDEF UndefTexts;
