// Text between the system (code page 1253, UTF-16) and Qt.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace desktop {

QString QFrom1253(std::string_view text);
std::string QTo1253(const QString& text); // unmappable characters become "?"
inline QString QFromWide(const std::u16string& text) { return QString::fromStdU16String(text); }
inline std::u16string QToWide(const QString& text) { return text.toStdU16String(); }

} // namespace desktop
