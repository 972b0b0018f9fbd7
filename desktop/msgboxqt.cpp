/*
 * Builds a QMessageBox from Windows message box flags, runs it and translates the pressed button
 * back into a Windows ID. The type bits choose a button list, which then drives the default
 * button, the escape button and the answer given when no button was pressed. The parent is looked
 * up among the visible windows.
 */
#include "desktop/msgboxqt.h"

#include "desktop/application.h"
#include "desktop/qtext.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <vector>

namespace desktop {

namespace {

using SB = QMessageBox::StandardButton;

// The buttons of each box type, in the order MB_DEFBUTTONn counts them.
std::vector<SB> Buttons(unsigned type)
{
    switch (type) {
    case platform::MB_OKCANCEL:
        return {SB::Ok, SB::Cancel};
    case platform::MB_ABORTRETRYIGNORE:
        return {SB::Abort, SB::Retry, SB::Ignore};
    case platform::MB_YESNOCANCEL:
        return {SB::Yes, SB::No, SB::Cancel};
    case platform::MB_YESNO:
        return {SB::Yes, SB::No};
    case platform::MB_RETRYCANCEL:
        return {SB::Retry, SB::Cancel};
    default:
        return {SB::Ok};
    }
}

int ButtonId(int button)
{
    // Has a case for each button that Buttons hands out; a button added there needs its ID here,
    // or it counts as no answer.
    switch (button) {
    case SB::Ok:
        return platform::IDOK;
    case SB::Cancel:
        return platform::IDCANCEL;
    case SB::Abort:
        return platform::IDABORT;
    case SB::Retry:
        return platform::IDRETRY;
    case SB::Ignore:
        return platform::IDIGNORE;
    case SB::Yes:
        return platform::IDYES;
    case SB::No:
        return platform::IDNO;
    default:
        return 0;
    }
}

QMessageBox::Icon BoxIcon(unsigned flags)
{
    // The icon is one value held in bits 4 to 7, not a set of separate flags, so the four bits are
    // compared as a whole.
    switch (flags & 0xF0) {
    case platform::MB_ICONERROR:
        return QMessageBox::Critical;
    case platform::MB_ICONQUESTION:
        return QMessageBox::Question;
    case platform::MB_ICONWARNING:
        return QMessageBox::Warning;
    case platform::MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

} // namespace

platform::HWND WindowHandle(QWidget* widget)
{
    // The handle is the address of the top-level widget itself, which lets MessageBoxParent find
    // the window again by comparing pointers.
    return widget ? static_cast<platform::HWND>(widget->window()) : nullptr;
}

QWidget* MessageBoxParent(platform::HWND owner)
{
    // Only a handle that is one of this program's windows is taken: the
    // platform's own window handles (the hidden main window) are none.
    if (owner && owner != platform::App().MainWindow)
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window == owner && window->isVisible())
                return window;
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible())
        return modal;
    if (QWidget* active = QApplication::activeWindow(); active && active->isVisible())
        return active;
    QWidget* main = MainForm();
    return main && main->isVisible() ? main : nullptr;
}

int QtMessageBox(platform::HWND owner, const std::string& text, const std::string& caption,
                 unsigned flags)
{
    QString shown = QFrom1253(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));

    QMessageBox box(MessageBoxParent(owner));
    // A box shown while the main form is hidden must not end the program
    // when it closes.
    box.setAttribute(Qt::WA_QuitOnClose, false);
    box.setWindowTitle(QFrom1253(caption));
    // Keeps Qt from guessing that a message with angle brackets is rich text.
    box.setTextFormat(Qt::PlainText);
    box.setText(shown);
    box.setIcon(BoxIcon(flags));

    const unsigned type = flags & platform::MB_TYPEMASK;
    const std::vector<SB> buttons = Buttons(type);
    for (SB b : buttons)
        box.addButton(b);
    // The default button's number starts at bit 8: MB_DEFBUTTON2 is 0x100, which gives index 1. An
    // index past the end of the list falls back to the first button.
    unsigned def = (flags & platform::MB_DEFMASK) >> 8;
    box.setDefaultButton(buttons[def < buttons.size() ? def : 0]);
    bool has_cancel = false;
    for (SB b : buttons)
        has_cancel = has_cancel || b == SB::Cancel;
    if (has_cancel)
        box.setEscapeButton(SB::Cancel);
    else if (buttons.size() == 1)
        box.setEscapeButton(SB::Ok);
    if (flags & platform::MB_TOPMOST)
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);

    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    if (clicked) {
        // An ID of 0 means the button has no Windows counterpart; control then falls through to
        // the answers below.
        int id = ButtonId(box.standardButton(clicked));
        if (id)
            return id;
    }
    if (has_cancel)
        return platform::IDCANCEL;
    if (buttons.size() == 1)
        return platform::IDOK;
    return platform::DefaultButton(flags);
}

} // namespace desktop
