/*
 * Wraps QApplication::notify so that a thrown exception's text reaches showMessage and the event
 * is reported unhandled (false).
 */
#include "app/Application.h"

#include "link/MessageSink.h"

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        showMessage(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        showMessage(QStringLiteral("Unknown error"));
    }
    return false;
}
