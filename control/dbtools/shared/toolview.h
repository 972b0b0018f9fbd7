// What the database tool windows share in their views: the date pickers
// and the day numbers their models compare (days since 30 December 1899),
// and the drop-down lists filled from their models.
#pragma once

#include "platform/base/time.h"

#include <QDate>

#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QWidget;

// The combo's entries replaced by the texts (1253), without a change
// signal; index chosen (-1: none).
void FillCombo(QComboBox* combo, const std::vector<std::string>& texts, int index);

QDate DateOfDay(platform::TDateTime day);
platform::TDateTime DayOfDate(const QDate& date);

// The "..." of a catalog edit: the folder dialog titled title, starting
// at the edit's folder, or, for an empty edit, at the tools' folder under
// the common application data (made when missing); a confirmed folder
// replaces the edit's text.
void BrowseCatalog(QWidget* parent, QLineEdit* edit, const std::u16string& title);
// The folder button of a catalog edit: the folder, made when missing,
// opened by the desktop; nothing for an empty edit.
void OpenCatalogFolder(QLineEdit* edit);
