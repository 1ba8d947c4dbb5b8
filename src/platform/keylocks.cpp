/*
 * Reads the Caps Lock and Num Lock indicators from the X11 display by name, when the application
 * runs on one; otherwise the locks stay unknown.
 */
#include "keylocks.h"

#include <QtGui/QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <X11/XKBlib.h>

namespace {
bool Indicator(Display *display, const char *name, bool &on)
{
    Bool state = False;
    if (!XkbGetNamedIndicator(display, XInternAtom(display, name, False), nullptr, &state, nullptr, nullptr))
        return false;
    on = state;
    return true;
}
}  // namespace

TKeyLocks CurrentKeyLocks()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display *display = x11 ? x11->display() : nullptr;
    TKeyLocks locks;
    // Known needs both answers; a failed Caps Lock query skips the Num Lock one.
    if (display)
        locks.Known = Indicator(display, "Caps Lock", locks.Caps) && Indicator(display, "Num Lock", locks.Num);
    return locks;
}
