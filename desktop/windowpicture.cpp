/*
 * Renders a widget into a PNG file and returns its path, or an empty string when the widget is
 * null or the folder or file cannot be written.
 */
#include "desktop/windowpicture.h"

#include <QDir>
#include <QPixmap>
#include <QWidget>

#include <cstdlib>

namespace desktop {

std::string SaveWindowPicture(QWidget* widget, const std::string& name)
{
    if (!widget)
        return std::string();
    const char* out = std::getenv("ORVIK_TEST_OUT");
    // An empty variable counts as unset.
    const QString folder = out && *out ? QString::fromLocal8Bit(out) : QDir::currentPath();
    if (!QDir().mkpath(folder))
        return std::string();
    const QString path =
        folder + QLatin1Char('/') + QString::fromUtf8(name) + QStringLiteral(".png");
    if (!widget->grab().save(path, "PNG"))
        return std::string();
    return path.toStdString();
}

} // namespace desktop
