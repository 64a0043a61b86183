/*
 * Checks how the broadcaster delivers messages, using Recorder subscribers that append "name:id"
 * to one shared list, so the list order is the delivery order. Subscribers are called in the order
 * they subscribed, and currentMessage still points at the broadcast object after broadcast
 * returns. An id no message type uses still reaches every subscriber. An exception from one
 * subscriber stops delivery to the ones after it and reaches the caller of broadcast. The last
 * test fixes the numeric id of each message type and checks that the flag fields are judged by
 * their low byte alone.
 */
#include <QtTest>

#include <stdexcept>

#include "link/Broadcaster.h"

namespace {
struct Recorder : Subscriber {
    // throwOn picks the one message id on which this recorder throws after logging; the default 0
    // matches none of the ids these tests send.
    Recorder(QStringList &log, QString name, std::uint32_t throwOn = 0) : log(log), name(std::move(name)), throwOn(throwOn) {}
    void handleMessage(Message &m) override
    {
        // The entry is logged before the throw, so a subscriber that throws still shows in the
        // list.
        log.append(name + QLatin1Char(':') + QString::number(m.id));
        if (m.id == throwOn)
            throw std::runtime_error("open failed");
    }
    QStringList &log;
    QString name;
    std::uint32_t throwOn;
};
} // namespace

class TestBroadcaster : public QObject {
    Q_OBJECT
private slots:
    void deliversInSubscriptionOrderAndKeepsCurrent()
    {
        QStringList log;
        Recorder window(log, "window"), rxtx(log, "rxtx"), logObj(log, "log");
        Broadcaster b;
        b.subscribe(&window);
        b.subscribe(&rxtx);
        b.subscribe(&logObj);
        MsgStopLiveData stop;
        b.broadcast(stop);
        QCOMPARE(log, QStringList({"window:32772", "rxtx:32772", "log:32772"}));
        // The comparison is by pointer: the broadcaster keeps the very object passed to broadcast.
        QCOMPARE(b.currentMessage(), static_cast<Message *>(&stop));
    }

    void unknownIdsPassEverySubscriber()
    {
        QStringList log;
        Recorder a(log, "a"), c(log, "c");
        Broadcaster b;
        b.subscribe(&a);
        b.subscribe(&c);
        Message odd(12345);
        b.broadcast(odd);
        QCOMPARE(log.size(), 2);
    }

    void exceptionStopsDeliveryAndReachesSender()
    {
        QStringList log;
        Recorder window(log, "window"), rxtx(log, "rxtx", kMsgSetComPort), logObj(log, "log");
        Broadcaster b;
        b.subscribe(&window);
        b.subscribe(&rxtx);
        b.subscribe(&logObj);
        MsgSetComPort choose(QStringLiteral("/dev/none"));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, b.broadcast(choose));
        // There is no "log" entry: rxtx threw, so the third subscriber never saw the message.
        QCOMPARE(log, QStringList({"window:32773", "rxtx:32773"}));
        // The next broadcast is delivered to everyone again.
        MsgStartLiveData start(2);
        b.broadcast(start);
        // Two entries from the failed broadcast plus three from this one make five.
        QCOMPARE(log.size(), 5);
    }

    void recordsCarryTheirIdsAndFlagsFromLowByte()
    {
        QCOMPARE(MsgStartLiveData().id, 32771u);
        QCOMPARE(MsgStopLiveData().id, 32772u);
        QCOMPARE(MsgSetComPort().id, 32773u);
        QCOMPARE(MsgDashData().id, 32774u);
        QCOMPARE(MsgAutocorrection().id, 32775u);
        QCOMPARE(MsgSmoothing().id, 32776u);
        QCOMPARE(MsgCorrectionWindow().id, 32777u);
        MsgAutocorrection a;
        a.commit = 0x100; // only the low byte counts
        a.discard = 0x1FF;
        // 0x100 has a low byte of zero and 0x1FF a low byte of 0xFF, so commit reads as unset and
        // discard reads as set.
        QVERIFY(!a.commitSet());
        QVERIFY(a.discardSet());
        MsgCorrectionWindow w;
        w.clearFlag = 0xAB00;
        // 0xAB00 sets only bits above the low byte, so clearSet is false.
        QVERIFY(!w.clearSet());
    }
};

QTEST_GUILESS_MAIN(TestBroadcaster)
#include "tst_broadcaster.moc"
