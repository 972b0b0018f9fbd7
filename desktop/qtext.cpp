/*
 * Converts between code page 1253 bytes and QString, going through UTF-16 in both directions.
 */
#include "desktop/qtext.h"

#include "platform/base/text.h"

namespace desktop {

QString QFrom1253(std::string_view text)
{
    return QString::fromStdU16String(platform::WideFrom1253(text));
}

std::string QTo1253(const QString& text)
{
    return platform::WideTo1253(text.toStdU16String());
}

} // namespace desktop
