#pragma once
// How tests and tools reach the window's controls: by object name, as a user
// finds them by their caption, or a page or panel by its class.
#include <QObject>
#include <QtGlobal>

// The control of that object name; a renamed control stops the test at once
// rather than as a null pointer somewhere later.
template <class T> T *control(const QObject &window, const char *name)
{
    T *found = window.findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qFatal("no control named %s", name);
    return found;
}

// The page, panel or chart of that class (the window holds one of each).
template <class T> T *part(const QObject &window)
{
    T *found = window.findChild<T *>();
    if (!found)
        qFatal("no %s in the window", T::staticMetaObject.className());
    return found;
}
