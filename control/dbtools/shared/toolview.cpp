#include "control/dbtools/shared/toolview.h"

#include "desktop/qtext.h"

#include <QComboBox>
#include <QSignalBlocker>

#include <cmath>

namespace {
const QDate kDayZero(1899, 12, 30);
}

QDate DateOfDay(platform::TDateTime day)
{
    return kDayZero.addDays(static_cast<qint64>(std::floor(day)));
}

platform::TDateTime DayOfDate(const QDate& date)
{
    return static_cast<platform::TDateTime>(kDayZero.daysTo(date));
}

void FillCombo(QComboBox* combo, const std::vector<std::string>& texts, int index)
{
    const QSignalBlocker quiet(combo);
    combo->clear();
    for (const std::string& text : texts)
        combo->addItem(desktop::QFrom1253(text));
    combo->setCurrentIndex(index);
}
