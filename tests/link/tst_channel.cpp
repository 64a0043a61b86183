// The serial channel over a real pseudo-terminal, with a raw peer on the master side.
#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "link/MessageSink.h"
#include "link/SerialChannel.h"

namespace {
using Clock = std::chrono::steady_clock;

// Opens a raw pseudo-terminal pair. The channel opens the slave by its path, while the test reads
// and writes the master descriptor directly. If openpty fails, path stays empty and both
// descriptors stay -1.
struct Pty {
    Pty()
    {
        char name[128] = {};
        termios tio{};
        // Raw mode keeps the line discipline from echoing or translating bytes, which
        // controlBytesPassUnchanged depends on.
        cfmakeraw(&tio);
        if (openpty(&master, &slave, name, &tio, nullptr) == 0)
            path = QString::fromLatin1(name);
    }
    ~Pty()
    {
        if (master >= 0)
            ::close(master);
        if (slave >= 0)
            ::close(slave);
    }
    // One write call must take the whole buffer. A failing QCOMPARE here records the failure and
    // returns from send only, not from the calling test.
    void send(const QByteArray &b) const { QCOMPARE(int(::write(master, b.constData(), size_t(b.size()))), int(b.size())); }
    // Polls the master in 20 ms select slices until at least count bytes have come or timeoutMs
    // has passed, then returns whatever arrived. The result can be short, or longer than count if
    // one read brings extra bytes.
    QByteArray receive(int count, int timeoutMs = 2000) const
    {
        QByteArray got;
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        char buf[512];
        while (got.size() < count && Clock::now() < end) {
            fd_set set;
            FD_ZERO(&set);
            FD_SET(master, &set);
            timeval tv{0, 20000};
            if (select(master + 1, &set, nullptr, nullptr, &tv) > 0) {
                ssize_t n = ::read(master, buf, sizeof buf);
                if (n > 0)
                    got.append(buf, int(n));
            }
        }
        return got;
    }
    int master = -1;
    int slave = -1;
    QString path;
};

qint64 msSince(Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}
} // namespace

class TestChannel : public QObject {
    Q_OBJECT
private slots:
    void readTimesOutShort_data()
    {
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("sent");
        QTest::newRow("nothing attached") << 10 << 0;
        // 392 bytes are asked for but only 100 are written, so read must wait out the full
        // time-out and then return 100.
        QTest::newRow("392 while 100 arrive") << 392 << 100;
    }
    void readTimesOutShort()
    {
        QFETCH(int, asked);
        QFETCH(int, sent);
        Pty pty;
        Broadcaster b;
        SerialChannel channel(b);
        channel.reopen(pty.path);
        pty.send(QByteArray(sent, 'x'));
        std::vector<std::uint8_t> buf(static_cast<size_t>(asked));
        const auto start = Clock::now();
        QCOMPARE(channel.read(buf.data(), asked), sent);
        // The 990 ms lower bound leaves a little slack below a one-second wait for clock
        // granularity.
        const qint64 took = msSince(start);
        // The whole time-out is waited; how much longer a busy machine takes is not ours.
        QVERIFY2(took >= 990, qPrintable(QString::number(took)));
    }

    void readReturnsAsSoonAsComplete()
    {
        Pty pty;
        Broadcaster b;
        SerialChannel channel(b);
        channel.reopen(pty.path);
        // The five bytes are sent 100 ms after read starts, so read is already waiting and must
        // return as soon as the fifth byte arrives.
        std::thread late([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            pty.send(QByteArray(5, '\x11'));
        });
        std::uint8_t buf[5];
        const auto start = Clock::now();
        QCOMPARE(channel.read(buf, 5), 5);
        QVERIFY(msSince(start) < 990); // before the time-out, however busy the machine
        late.join();
    }

    void controlBytesPassUnchanged()
    {
        Pty pty;
        Broadcaster b;
        SerialChannel channel(b);
        channel.reopen(pty.path);
        QByteArray all;
        // All 256 byte values, including the flow-control characters and CR/LF, must cross the
        // channel unchanged in both directions.
        for (int i = 0; i < 256; ++i)
            all.append(char(i));
        QCOMPARE(channel.write(all), 256);
        QCOMPARE(pty.receive(256), all);
        pty.send(all);
        std::uint8_t buf[256];
        QCOMPARE(channel.read(buf, 256), 256);
        QCOMPARE(QByteArray(reinterpret_cast<char *>(buf), 256), all);
    }

    void reopenSamePortAndConnectedFlag()
    {
        Pty pty;
        Broadcaster b;
        SerialChannel channel(b);
        QVERIFY(!channel.isConnected());
        // Before any port is opened, the name reads COM1 and the channel is not connected.
        QCOMPARE(channel.portName(), QStringLiteral("COM1"));
        MsgSetComPort choose(pty.path);
        // The channel handles MsgSetComPort broadcast through b by opening that path.
        b.broadcast(choose);
        QVERIFY(channel.isConnected());
        // Reopening the path that is already open keeps the channel connected and usable.
        channel.reopen(pty.path);
        QVERIFY(channel.isConnected());
        QCOMPARE(channel.write(QByteArray("ok")), 2);
        QCOMPARE(pty.receive(2), QByteArray("ok"));
        // A failed open leaves the flag clear and the error reaches the sender.
        MsgSetComPort missing(QStringLiteral("/dev/no-such-port"));
        QVERIFY_THROWS_EXCEPTION(EComPort, b.broadcast(missing));
        QVERIFY(!channel.isConnected());
        QVERIFY(!channel.isPortOpen());
    }

    void closedPortRaisesPortErrorWithItsMessage()
    {
        RecordingSink sink;
        ScopedMessageSink scoped(&sink);
        Broadcaster b;
        SerialChannel channel(b);
        std::uint8_t byte = 0;
        // runReported runs the action and turns a thrown error into a sink message; it returns
        // false here because each action throws. The three port calls each give the same port
        // message, and the foreign exception passes its own text.
        QVERIFY(!runReported(channel, [&] { channel.write(&byte, 1); }));
        QVERIFY(!runReported(channel, [&] { channel.read(&byte, 1); }));
        QVERIFY(!runReported(channel, [&] { channel.clearBoth(); }));
        QVERIFY(!runReported(channel, [&] { throw std::runtime_error("something else"); }));
        const QString portMessage = QString::fromUtf8(
            "COM port doesn't open or used by other application \nCOM порт не выбран или используется  другим приложением");
        QCOMPARE(sink.messages, QStringList({portMessage, portMessage, portMessage, "something else"}));
    }

    void protocolFailureReporter()
    {
        RecordingSink sink;
        ScopedMessageSink scoped(&sink);
        Pty pty;
        Broadcaster b;
        SerialChannel channel(b);
        channel.reopen(pty.path);
        // A verification failure adds one message and the unknown token "xyz" adds none; the port
        // stays open after both.
        channel.reportProtocolFailure(QStringLiteral("VerificationError"), 392, 392);
        channel.reportProtocolFailure(QStringLiteral("xyz"), 0, 0);
        QVERIFY(channel.isPortOpen());
        // ErrorConnect with 0 of 392 bytes received puts the count into its text and closes the
        // port.
        channel.reportProtocolFailure(QStringLiteral("ErrorConnect"), 0, 392);
        QCOMPARE(sink.messages.size(), 2);
        QCOMPARE(sink.messages[0], QString::fromUtf8("Verification error.\n\nОшибка верификации.\n\n\n"));
        QCOMPARE(sink.messages[1],
                 QString::fromUtf8("Converter doesn't respond. Please check supply voltage,COM port cable, Bluetooth "
                                   "adapter.\n\nКонвертер не отвечает. Проверьте наличие питания, кабель COM порта, "
                                   "адаптер Bluetooth\n\n\n0 of/из 392 Recieved/Получено"));
        // The port is closed but the connected flag stays: the next command fails as a port error.
        QVERIFY(!channel.isPortOpen());
        QVERIFY(channel.isConnected());
        std::uint8_t byte = 0;
        QVERIFY_THROWS_EXCEPTION(EComPort, channel.write(&byte, 1));
    }

    void readAndWriteAtOnceFromTwoThreads()
    {
        Pty pty;
        Broadcaster b;
        SerialChannel channel(b);
        channel.reopen(pty.path);
        constexpr int kBytes = 4000;
        std::atomic<int> readCount{0};
        std::thread reader([&] {
            std::uint8_t buf[10];
            int idleReads = 0;
            // The reader stops once all 4000 bytes have come, or after three empty reads in a row,
            // so a lost byte ends the thread instead of hanging the test.
            while (readCount < kBytes && idleReads < 3) {
                int n = channel.read(buf, 10);
                idleReads = n == 0 ? idleReads + 1 : 0;
                readCount += n;
            }
        });
        // The peer echoes nothing; it streams while we write.
        std::thread peer([&] {
            // 40 chunks of 100 bytes, 2 ms apart, so the reads on the reader thread overlap the
            // writes on this thread.
            for (int i = 0; i < kBytes / 100; ++i) {
                pty.send(QByteArray(100, char(i)));
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        QByteArray written;
        for (int i = 0; i < 200; ++i) {
            // Four-digit numbers 0000 to 0199, 800 bytes in all, each written with one call.
            QByteArray chunk = QByteArray::number(i).rightJustified(4, '0');
            QCOMPARE(channel.write(chunk), 4);
            written += chunk;
        }
        // The writes must reach the peer whole and in order even while the reader thread is busy
        // on the same channel.
        QCOMPARE(pty.receive(int(written.size())), written);
        peer.join();
        reader.join();
        QCOMPARE(readCount.load(), kBytes);
    }

    void clearOutputKeepsWrittenBytes()
    {
        // Bytes written just before a clear must still reach the unit: the
        // command word and the image behind it go out back to back.
        Pty pty;
        Broadcaster b;
        SerialChannel channel(b);
        channel.reopen(pty.path);
        QByteArray expected;
        // Flushing instead of draining lost a word here in a few of every thousand tries.
        for (int i = 0; i < 2000; ++i) {
            // Over 2000 rounds, 8000 bytes must reach the master in order, with none dropped by
            // clearBoth or clearOutput.
            channel.clearBoth();
            channel.write(QByteArray("fiut"));
            channel.clearOutput();
            expected += "fiut";
        }
        QCOMPARE(pty.receive(int(expected.size())), expected);
    }

    void unplugRaisesPortError()
    {
        auto pty = std::make_unique<Pty>();
        Broadcaster b;
        SerialChannel channel(b);
        channel.reopen(pty->path);
        ::close(pty->master);
        // Setting -1 keeps the Pty destructor from closing this descriptor a second time.
        pty->master = -1;
        std::uint8_t buf[10];
        // With the master closed, the slave side is hung up, and the channel's read must report
        // that as EComPort rather than return a count.
        QVERIFY_THROWS_EXCEPTION(EComPort, channel.read(buf, 10));
    }

    // Pseudo-terminals (and Bluetooth ports) have no low-latency setting:
    // asking for it must not keep them from opening.
    void lowLatencyAskedWherePossible()
    {
        Pty pty;
        Broadcaster b;
        SerialChannel channel(b);
        channel.reopen(pty.path);
        QVERIFY(channel.isConnected());
        // The pseudo-terminal refuses the low-latency setting, so the flag reads false, yet the
        // port opened and reads normally.
        QVERIFY(!channel.lowLatency());
        pty.send("ok");
        std::uint8_t buf[2];
        QCOMPARE(channel.read(buf, 2), 2);
    }

    // A read blocked on another thread gives up its descriptor when the port
    // closes, so it never reads the port opened next under the same number.
    void closeWakesAReadOnAnotherThread()
    {
        Pty first;
        Broadcaster b;
        SerialChannel channel(b);
        channel.reopen(first.path);
        std::atomic<bool> threw{false};
        std::atomic<int> got{-1};
        std::thread reader([&] {
            std::uint8_t buf[10];
            try {
                // got keeps its -1 only if read throws; a normal return would store a byte count
                // there.
                got = channel.read(buf, 10);
            } catch (const EComPort &) {
                threw = true;
            }
        });
        // Give the read time to block; the assertions hold however it goes.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // closePort must wake the blocked read, so the port opened next is read only by calls made
        // after the reopen.
        channel.closePort();
        Pty second;
        channel.reopen(second.path);
        second.send("abc");
        std::uint8_t buf[3];
        // All three bytes reach this read; the old reader thread takes none of them.
        QCOMPARE(channel.read(buf, 3), 3);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(buf), 3), QByteArray("abc"));
        reader.join();
        QVERIFY(threw);
        QCOMPARE(got.load(), -1);
    }

    void destroyWithoutOpen()
    {
        Broadcaster b;
        {
            // A channel that never opened a port must construct and destroy without error.
            SerialChannel channel(b);
        }
        QCOMPARE(int(b.subscribers().size()), 1);
    }
};

QTEST_GUILESS_MAIN(TestChannel)
#include "tst_channel.moc"
