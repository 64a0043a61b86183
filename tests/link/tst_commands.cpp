// Every command of the unit against the emulator over a real pseudo-terminal.
#include <QtTest>

#include <chrono>

#include "link/Protocol.h"
#include "link/SerialChannel.h"
#include "sim/Emulator.h"

namespace {
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

// Bytes of a C string without its terminating zero, for comparing with what the emulator received.
Bytes ascii(const char *text)
{
    return Bytes(text, text + std::strlen(text));
}

Bytes cat(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A repeatable image of kImageSize bytes where byte i is (7i + seed) mod 256, so seeds below 256
// give different images.
proto::Image pattern(int seed)
{
    proto::Image image{};
    for (int i = 0; i < proto::kImageSize; ++i)
        image[size_t(i)] = std::uint8_t((i * 7 + seed) & 0xFF);
    return image;
}

Bytes toBytes(const proto::Image &image)
{
    return Bytes(image.begin(), image.end());
}

// One emulator and one channel on its pty.
struct Rig {
    // channel is declared after unit and broadcaster, so both exist when it is built. The
    // emulator's pty path comes from start().
    explicit Rig(sim::Config config = {}) : unit(std::move(config)), channel(broadcaster)
    {
        channel.reopen(QString::fromStdString(unit.start()));
    }
    // Waits until the emulator has taken in count bytes from us.
    bool receivedAtLeast(size_t count, int timeoutMs = 3000)
    {
        // Polls every 5 ms with qWait, which also runs events, and checks once more after the
        // deadline.
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < end) {
            if (unit.received().size() >= count)
                return true;
            QTest::qWait(5);
        }
        return unit.received().size() >= count;
    }
    sim::Emulator unit;
    Broadcaster broadcaster;
    SerialChannel channel;
};
} // namespace

class TestCommands : public QObject {
    Q_OBJECT
private slots:
    void writeOnlyCommands_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<QString>("event");
        // Correction -5 goes out as magnitude 5 with a sign byte of 1; 0 and 255 go out with a
        // sign byte of 0.
        QTest::newRow("correction -5") << 0 << QByteArray("c\x05\x01", 3) << "correction -5";
        QTest::newRow("correction 0") << 1 << QByteArray("c\x00\x00", 3) << "correction 0";
        QTest::newRow("correction 255") << 2 << QByteArray("c\xFF\x00", 3) << "correction 255";
        QTest::newRow("correction window") << 3 << QByteArray("g\x00\xFF", 3) << "window 0 255";
        // Calibration sends "se" followed by the five values as raw bytes: 90, 135, 1, 0, 51 are
        // 0x5A, 0x87, 0x01, 0x00, 0x33.
        QTest::newRow("calibration") << 4 << QByteArray("se\x5A\x87\x01\x00\x33", 7) << "calibrate 90 135 1 0 51";
        // Stream stop writes the single byte 's', and there is no event to wait for.
        QTest::newRow("stream stop") << 5 << QByteArray("s") << "";
    }
    void writeOnlyCommands()
    {
        QFETCH(int, which);
        QFETCH(QByteArray, expected);
        QFETCH(QString, event);
        Rig rig;
        switch (which) {
        case 0: proto::liveCorrection(rig.channel, -5); break;
        case 1: proto::liveCorrection(rig.channel, 0); break;
        case 2: proto::liveCorrection(rig.channel, 255); break;
        case 3: proto::correctionWindowCommand(rig.channel); break;
        case 4: proto::sensorCalibration(rig.channel, {90, 135, 1, 0, 51}); break;
        case 5: proto::streamStop(rig.channel); break;
        }
        QVERIFY(rig.receivedAtLeast(size_t(expected.size())));
        const Bytes got = rig.unit.received();
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(got.data()), int(got.size())), expected);
        if (!event.isEmpty())
            QVERIFY(rig.unit.waitForEvent(event.toStdString(), 2000));
    }

    void identify_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("long") << QByteArray("\x00\x06\x01\x17\x01\x03\x3E\x80", 8);
        QTest::newRow("one byte") << QByteArray("\x17", 1);
        QTest::newRow("silence") << QByteArray();
    }
    void identify()
    {
        QFETCH(QByteArray, reply);
        sim::Config config;
        config.identifyReply.assign(reply.begin(), reply.end());
        Rig rig(config);
        const auto start = Clock::now();
        QByteArray got;
        bool failed = false;
        try {
            got = proto::identify(rig.channel);
        } catch (const EProtocol &e) {
            failed = true;
            QCOMPARE(e.token(), QStringLiteral("ErrorConnect"));
        }
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        // Silence raises ErrorConnect; any reply with at least one byte is returned exactly as
        // received.
        QCOMPARE(failed, reply.isEmpty());
        QCOMPARE(got, reply);
        // The reply has no length: it always ends with a second of silence.
        QVERIFY(took >= 990);
        // With no stream running, fius and fiuv each go out exactly once.
        QCOMPARE(rig.unit.received(), ascii("fiusfiuv"));
    }

    // A unit left streaming answers with frames that never end: the reply
    // is cut short, the stream stopped and the question asked once more.
    void identifyStopsAStreamLeftRunning()
    {
        sim::Config config;
        config.streamAtStart = true;
        Rig rig(config);
        QCOMPARE(proto::identify(rig.channel), QByteArray("\x00\x06\x01\x17\x01\x03\x3E\x80", 8));
        // The lone 's' between the two fius-fiuv rounds is the same stop byte that streamStop
        // sends.
        QCOMPARE(rig.unit.received(), ascii("fiusfiuvsfiusfiuv"));
    }

    void readImage_data()
    {
        QTest::addColumn<int>("served");
        QTest::newRow("whole") << 392;
        QTest::newRow("short") << 100;
        QTest::newRow("nothing") << 0;
    }
    void readImage()
    {
        QFETCH(int, served);
        sim::Config config;
        config.readImageBytes = served;
        Rig rig(config);
        rig.unit.setRam(pattern(3));
        proto::Image image{};
        // readImage returns how many image bytes arrived, which is fewer than 392 when the
        // emulator serves fewer; the contents are compared only when the whole image came.
        QCOMPARE(proto::readImage(rig.channel, image), served);
        if (served == 392)
            QCOMPARE(toBytes(image), toBytes(pattern(3)));
        // Only fiur is sent; readImage sends no fius first, unlike identify.
        QCOMPARE(rig.unit.received(), ascii("fiur"));
    }

    void fullWrite()
    {
        Rig rig;
        const proto::Image image = pattern(11);
        int echoes = 0;
        // The echo callback runs once per echoed byte, 392 times for a whole image, and failedAt
        // -1 means every echo matched.
        const proto::EchoResult echo =
            proto::writeImageEcho(rig.channel, [&] { return image; }, [&](int) { ++echoes; });
        QCOMPARE(echo.failedAt, -1);
        QCOMPARE(echoes, 392);
        QList<int> steps;
        // The EEPROM phase then reports 390 progress steps, one callback for each.
        QCOMPARE(proto::eepromPhase(rig.channel, [&](int s) { steps.append(s); }), 390);
        QCOMPARE(steps.size(), 390);
        QCOMPARE(toBytes(rig.unit.ram()), toBytes(image));
        QVERIFY(rig.unit.waitForEvent("eeprom", 2000));
        QCOMPARE(toBytes(rig.unit.eeprom()), toBytes(image));
        proto::Image back{};
        QCOMPARE(proto::readImage(rig.channel, back, true), 392);
        QCOMPARE(toBytes(back), toBytes(image));
        // The whole exchange is fius, fiuw, the 392 image bytes, then fiur for the read-back;
        // eepromPhase itself sends nothing.
        QCOMPARE(rig.unit.received(), cat(cat(ascii("fiusfiuw"), toBytes(image)), ascii("fiur")));
    }

    void fullWriteEchoStops()
    {
        sim::Config config;
        config.echoStopAt = 101; // bytes 0..100 are echoed
        Rig rig(config);
        const proto::Image image = pattern(5);
        const proto::EchoResult echo = proto::writeImageEcho(rig.channel, [&] { return image; });
        // Byte 101 is where the echo failed: sent holds image[101] and received holds image[100],
        // the byte before it.
        QCOMPARE(echo.failedAt, 101);
        QCOMPARE(int(echo.sent), int(image[101]));
        QCOMPARE(int(echo.received), int(image[100]));
        // 101 image bytes went out and nothing more.
        QTest::qWait(100);
        QCOMPARE(rig.unit.received().size(), size_t(8 + 102));
    }

    void eepromPhaseEnd_data()
    {
        QTest::addColumn<QByteArray>("progress");
        QTest::addColumn<int>("steps");
        QByteArray ends389(388, '\x07');
        ends389.append('\0');
        ends389.append(QByteArray(5, '\x01')); // after the end: never read
        QByteArray earlyZero(9, '\x07');
        earlyZero.append('\0');
        earlyZero.append(QByteArray(20, '\x02'));
        QByteArray long400(400, '\x05');
        long400.append('\0');
        // 388 sevens followed by a zero end the phase at 389 steps, and the bytes after that zero
        // are never counted. A zero as early as the tenth byte does not end the phase, so all 30
        // bytes count.
        QTest::newRow("388 then 0 ends at 389") << ends389 << 389;
        QTest::newRow("0 as 10th byte does not end") << earlyZero << 30;
        QTest::newRow("400 non-zero then 0") << long400 << 401;
        QTest::newRow("silence") << QByteArray() << 0;
    }
    void eepromPhaseEnd()
    {
        QFETCH(QByteArray, progress);
        QFETCH(int, steps);
        sim::Config config;
        config.eepromProgress.assign(progress.begin(), progress.end());
        if (progress.isEmpty())
            config.eepromProgress = {}; // the emulator's default; cut below by echo stop
        Rig rig(config);
        if (progress.isEmpty()) {
            // Without the echo write the emulator sends no progress, so the phase counts 0 steps.
            QCOMPARE(proto::eepromPhase(rig.channel), 0);
            return;
        }
        const proto::EchoResult echo = proto::writeImageEcho(rig.channel, [] { return pattern(1); });
        QCOMPARE(echo.failedAt, -1);
        QCOMPARE(proto::eepromPhase(rig.channel), steps);
    }

    // A quick write goes out while frames stream; the command word must never
    // be lost, or the unit would take image bytes for commands.
    void quickWritesWhileStreaming()
    {
        Rig rig;
        proto::streamStart(rig.channel);
        QVERIFY(rig.unit.waitForEvent("stream-start", 2000));
        constexpr int kWrites = 60;
        for (int i = 0; i < kWrites; ++i)
            proto::quickWrite(rig.channel, [i] { return pattern(i); });
        proto::streamStop(rig.channel);
        // A lower bound on what the emulator must receive: 2 bytes for stream start, 396 for each
        // quick write and 1 for the stop, so 2 + 60 × 396 + 1 = 23763.
        QVERIFY(rig.receivedAtLeast(size_t(2 + kWrites * 396 + 1)));
        QTest::qWait(200);
        int quickWrites = 0;
        for (const std::string &e : rig.unit.events()) {
            // No event may start with "unknown" or contain "timeout"; either would show a command
            // word that did not reach the unit whole.
            QVERIFY2(e.rfind("unknown", 0) != 0 && e.find("timeout") == std::string::npos, e.c_str());
            quickWrites += e == "quick-write";
        }
        QCOMPARE(quickWrites, kWrites);
        // RAM must hold the last image written, the one with seed 59.
        QCOMPARE(toBytes(rig.unit.ram()), toBytes(pattern(kWrites - 1)));
    }

    void streamFramesCheckAndStop()
    {
        Rig rig;
        proto::streamStart(rig.channel);
        std::uint8_t frame[10];
        QList<int> seen;
        for (int i = 0; i < 8; ++i) {
            // Each read takes exactly one 10-byte frame, so the frames stay aligned from the start
            // of the stream.
            QCOMPARE(rig.channel.read(frame, 10), 10);
            QVERIFY(proto::frameCheckOk(frame));
            seen.append(proto::decodeFrame(frame).slot);
        }
        // Eight frames must cover all four slots.
        QVERIFY(seen.contains(0) && seen.contains(1) && seen.contains(2) && seen.contains(3));
        proto::streamStop(rig.channel);
        QVERIFY(rig.unit.waitForEvent("stream-stop", 2000));
        QTest::qWait(100);
        // clearBoth drops frames sent before the stop took effect, so the next read times out and
        // returns 0.
        rig.channel.clearBoth();
        QCOMPARE(rig.channel.read(frame, 10), 0);
    }

    void sensorRecord_data()
    {
        QTest::addColumn<int>("served");
        QTest::newRow("five") << 5;
        QTest::newRow("short") << 3;
    }
    void sensorRecord()
    {
        QFETCH(int, served);
        sim::Config config;
        config.sensorRecordBytes = served;
        config.sensorRecord = {80, 135, 1, 0, 51};
        Rig rig(config);
        std::array<std::uint8_t, 5> record{};
        const auto start = Clock::now();
        // Returns how many record bytes arrived; the record is compared only when all five came.
        QCOMPARE(proto::sensorRecordQuery(rig.channel, record), served);
        if (served == 5)
            QCOMPARE(record, (std::array<std::uint8_t, 5>{80, 135, 1, 0, 51}));
        // At least 200 ms must pass even when the whole record arrives at once.
        QVERIFY(Clock::now() - start >= std::chrono::milliseconds(200));
        QCOMPARE(rig.unit.received(), ascii("fiusfiuy"));
    }

    void firmwareBlocks_data()
    {
        QTest::addColumn<int>("rejectTimes");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("sends");
        QTest::newRow("accepted") << 0 << false << int(proto::BlockOutcome::Accepted) << 1;
        // A rejected block is sent again: three rejections and then an acceptance take 4 sends.
        // Four rejections end in Rejected after the same 4 sends, so no more than four sends are
        // made.
        QTest::newRow("three rejections then accepted") << 3 << false << int(proto::BlockOutcome::Accepted) << 4;
        QTest::newRow("four rejections") << 4 << false << int(proto::BlockOutcome::Rejected) << 4;
        QTest::newRow("silence") << 0 << true << int(proto::BlockOutcome::NoAnswer) << 1;
    }
    void firmwareBlocks()
    {
        QFETCH(int, rejectTimes);
        QFETCH(bool, silent);
        QFETCH(int, outcome);
        QFETCH(int, sends);
        sim::Config config;
        config.rejectBlock = 0;
        config.rejectTimes = rejectTimes;
        config.silenceAtBlock = silent ? 0 : -1;
        Rig rig(config);
        proto::bootloaderEntry(rig.channel, false);
        QVERIFY(rig.unit.waitForEvent("bootloader", 1000));
        const std::uint8_t block[5] = {0, 3, 0xAA, 0xBB, 0xCC};
        const proto::BlockResult result = proto::sendFirmwareBlock(rig.channel, block, 5);
        QCOMPARE(int(result.outcome), outcome);
        QCOMPARE(result.sends, sends);
        // 4 bytes of fiud, plus the 5-byte block once for each send.
        QCOMPARE(rig.unit.received().size(), size_t(4 + 5 * sends));
        if (outcome == int(proto::BlockOutcome::Accepted))
            QCOMPARE(rig.unit.firmwareBlocks().front(), Bytes(block, block + 5));
    }

    // The boot loader needs its 300 ms after "fiud" before the first block.
    void bootloaderEntryPausesBeforeTheFirstBlock()
    {
        Rig rig;
        proto::bootloaderEntry(rig.channel, false);
        const std::uint8_t block[3] = {0, 1, 0xDD};
        QCOMPARE(int(proto::sendFirmwareBlock(rig.channel, block, 3).outcome), int(proto::BlockOutcome::Accepted));
        QCOMPARE(rig.unit.received(), cat(ascii("fiud"), Bytes(block, block + 3)));
        // at[3] is the stamp of the last byte of fiud and at[4] that of the first block byte. A
        // bound of 250 ms rather than 300 ms leaves room for the late stamp.
        const std::vector<double> at = rig.unit.receivedTimes();
        // The emulator stamps a byte when it reads it, which a busy machine
        // may delay for "fiud" by some milliseconds; a missing or shortened
        // pause still shows.
        QVERIFY2(at[4] - at[3] >= 250.0, qPrintable(QString::number(at[4] - at[3])));
    }

    void recoveryEntrySendsNothing()
    {
        sim::Config config;
        config.startInBootloader = true;
        Rig rig(config);
        // In recovery the unit is already in the boot loader, so fiud is not sent and only the
        // block reaches the unit.
        proto::bootloaderEntry(rig.channel, true);
        const std::uint8_t block[3] = {0, 1, 0xDD};
        QCOMPARE(int(proto::sendFirmwareBlock(rig.channel, block, 3).outcome), int(proto::BlockOutcome::Accepted));
        QCOMPARE(rig.unit.received(), Bytes(block, block + 3));
    }
};

QTEST_GUILESS_MAIN(TestCommands)
#include "tst_commands.moc"
