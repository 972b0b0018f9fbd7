// Translation of the Greek texts of a window's components into English,
// and back, through the user-interface translation table.
//
// The components translated, by class (derived classes are left alone, as
// the class library matches class names):
//   QTreeWidget (the list view)            its column captions
//   desktop::ValueListEditor               its title captions, when it has rows
//   QComboBox                              its items
// Each text is remembered under "<prefix>.<objectName>.<n>" in
// ComponentTexts the first time it is seen.
#pragma once

#include <QString>

#include <string>

class QObject;

namespace desktop {

enum TranslateMode { TranslateToEnglish = 0, TranslateBack = 1 };

// Mode 0 replaces each text with its translation (texts the table does not
// know stay and, when Greek, are collected for the file of untranslated
// texts); mode 1 puts back the texts seen first.
void TranslateComponent(const std::string& prefix, QObject* component, int mode);

// A caption of the system's own, written in Greek (UTF-8 in the source), as
// the program shows its captions: the English text the translation table
// gives, the Greek text when the table has none (it is then collected).
QString UiText(const char* greek);

} // namespace desktop
