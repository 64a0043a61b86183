/*
 * Owns the serial port to the unit and turns its failures into messages for the user. Reopening on
 * a set-COM-port message resets the connected flag and the once-only lost-port notice. A
 * thread-local counter stops nested event loops from writing, reading or clearing mid-exchange.
 * Protocol tokens pick their message by their first letter.
 */
#include "link/SerialChannel.h"

#include "link/MessageSink.h"

namespace {
// Counts live NestedEvents guards on this thread, so an inner guard's destructor leaves an outer
// guard still in force.
thread_local int t_nestedEvents = 0;
}

SerialChannel::NestedEvents::NestedEvents()
{
    ++t_nestedEvents;
}

SerialChannel::NestedEvents::~NestedEvents()
{
    --t_nestedEvents;
}

bool SerialChannel::NestedEvents::active()
{
    return t_nestedEvents > 0;
}

SerialChannel::SerialChannel(Broadcaster &broadcaster)
{
    broadcaster.subscribe(this);
}

SerialChannel::~SerialChannel()
{
    // Only a port marked connected is closed; a failed open already left the flag clear.
    if (connected_)
        port_.close();
}

void SerialChannel::reopen(const QString &portName)
{
    port_.close();
    // Cleared before opening, so an open that throws leaves the channel marked not connected, with
    // the new name already stored.
    connected_ = false;
    portName_ = portName;
    // A newly opened port gets a fresh lost-port message.
    lostReported_ = false;
    port_.open(portName.toStdString());
    connected_ = true;
}

void SerialChannel::reportPortError(const std::exception &error)
{
    reportPortMessage(portErrorText(error), portLost(error));
}

void SerialChannel::reportPortMessage(const QString &text, bool lost)
{
    // A lost port fails every exchange that follows (the stream's reader, a
    // correction, the stop): the user hears of it once, until the port is
    // opened again.
    if (lost) {
        // Lost-port messages after the first are dropped; other messages always show.
        if (lostReported_)
            return;
        lostReported_ = true;
    }
    showMessage(text);
}

void SerialChannel::reportProtocolFailure(const QString &token, int received, int expected)
{
    // Tokens starting with neither 'E' nor 'V' show nothing.
    if (token.startsWith(QLatin1Char('E'))) {
        showMessage(QString::fromUtf8("Converter doesn't respond. Please check supply voltage,COM port cable, "
                                      "Bluetooth adapter.\n\nКонвертер не отвечает. Проверьте наличие питания, "
                                      "кабель COM порта, адаптер Bluetooth\n\n\n")
                    + QString::number(received) + QString::fromUtf8(" of/из ") + QString::number(expected)
                    + QString::fromUtf8(" Recieved/Получено"));
        // Only the port closes: connected_ stays set, so isConnected() stays true while
        // isPortOpen() turns false.
        port_.close();
    } else if (token.startsWith(QLatin1Char('V'))) {
        showMessage(QString::fromUtf8("Verification error.\n\nОшибка верификации.\n\n\n"));
    }
}

void SerialChannel::handleMessage(Message &message)
{
    // Every other message id is ignored.
    if (message.id == kMsgSetComPort)
        reopen(static_cast<MsgSetComPort &>(message).portName);
}
