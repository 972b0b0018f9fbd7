/*
 * Gives a designer view its scrolled page picture, turns the picture's mouse events into plain
 * calls, and keeps the window's size between runs. MakePagePicture installs the owner's event
 * filter on the picture; when that filter passes an event to HandlePictureMouse, the matching
 * callback of cPICTUREMOUSE gets the position in picture pixels. RestoreFormSize and StoreFormSize
 * both open the key through OpenUserSettingsKey and pair up only when given the same value name.
 */
#include "control/designer/views/viewparts.h"

#include "platform/registry/registry.h"
#include "support/settings/settingstree.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScrollArea>

#include <cstdio>
#include <string>

bool OpenUserSettingsKey(platform::TRegistry& reg, QWidget* form, bool complain)
{
    if (reg.OpenKey("\\" + std::string(settingstree::BaseKey), true))
        return true;
    if (complain)
        QMessageBox::warning(form, QApplication::applicationName(), QStringLiteral("Could not open registry!"));
    return false;
}

QLabel* MakePagePicture(QWidget* owner, QScrollArea*& scroll)
{
    scroll = new QScrollArea(owner);
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* picture = new QLabel;
    picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Without tracking, Qt reports moves only while a button is held, so Move would miss plain
    // hovering.
    picture->setMouseTracking(true);
    picture->setContextMenuPolicy(Qt::PreventContextMenu);
    picture->installEventFilter(owner);
    scroll->setWidget(picture);
    return picture;
}

void RestoreFormSize(QWidget* form, const char* value_name)
{
    try {
        platform::TRegistry reg;
        if (!OpenUserSettingsKey(reg, form) || !reg.ValueExists(value_name))
            return;
        int width = 0, height = 0;
        // "800;600" fills both numbers and resizes the window; "800" fills only one, the count is
        // 1 and the size stays.
        if (std::sscanf(reg.ReadString(value_name).c_str(), "%d;%d", &width, &height) == 2 && width > 0 &&
            height > 0)
            form->resize(width, height);
    } catch (const std::exception&) {
    }
}

void StoreFormSize(QWidget* form, const char* value_name)
{
    try {
        platform::TRegistry reg;
        if (OpenUserSettingsKey(reg, form))
            reg.WriteString(value_name, std::to_string(form->width()) + ";" + std::to_string(form->height()));
    } catch (const std::exception&) {
    }
}

bool HandlePictureMouse(QEvent* event, const cPICTUREMOUSE& mouse)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        mouse.Press(e->position().toPoint().x(), e->position().toPoint().y(), e->button(), e->modifiers());
        return true;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        mouse.Move(e->position().toPoint().x(), e->position().toPoint().y(), e->buttons(), e->modifiers());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        // Release runs first so that the view can end its drag before the menu opens. The
        // callbacks are called unchecked: an empty one would throw std::bad_function_call.
        mouse.Release();
        if (e->button() == Qt::RightButton)
            mouse.ContextMenu(e->globalPosition().toPoint());
        return true;
    }
    default:
        return false;
    }
}

bool AskDeleteSelected(QWidget* form, int count)
{
    char text[64];
    std::snprintf(text, sizeof text, "Delete all selected objects (%d)?", count);
    return QMessageBox::question(form, QApplication::applicationName(), QString::fromLatin1(text),
                                 QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}
