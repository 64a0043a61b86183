// The command-line companion against the emulator: exit status and messages.
#include <QtTest>

#include <QProcess>
#include <QDir>
#include <QTemporaryDir>

#include "sim/Emulator.h"

#include <csignal>
#include <grp.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The outcome of one run of the command-line program. status is the exit code, or -1 when the
// process did not exit normally; out and err are its standard output and standard error decoded as
// UTF-8.
struct Run {
    int status = -1;
    QString out;
    QString err;
};

// limitBytes > 0: the command runs with writes past that file size refused
// (EFBIG, SIGXFSZ ignored), as on a full disk. asNobody: as an unprivileged user.
Run cli(const QStringList &args, rlim_t limitBytes = 0, bool asNobody = false)
{
    QProcess p;
    // The modifier runs in the child between fork and exec, so the file-size limit and the change
    // of user affect only the command and never the test process itself.
    if (limitBytes > 0 || asNobody)
        p.setChildProcessModifier([limitBytes, asNobody] {
            // SIGXFSZ is ignored first, so a write past the limit fails with EFBIG instead of
            // killing the command. This lets the command report the error and exit by itself.
            if (limitBytes > 0) {
                ::signal(SIGXFSZ, SIG_IGN);
                // Only the soft limit is lowered; the hard limit read by getrlimit is written back
                // unchanged.
                rlimit limit{};
                ::getrlimit(RLIMIT_FSIZE, &limit);
                limit.rlim_cur = limitBytes;
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            // Supplementary groups are dropped before setgid, and setgid comes before setuid,
            // because once the user ID changes the process can no longer change its groups. Any
            // failing step ends the child with status 99, which no test expects, instead of
            // letting the command run as the test's user.
            if (asNobody && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(99);
        });
    // The path of the program comes from the TARVIX_CLI macro.
    p.start(QStringLiteral(TARVIX_CLI), args);
    // The result of the wait is not checked; status and output are read whatever happened.
    p.waitForFinished(30000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}
// A tab file holding the emulator's factory image.
QByteArray contents(const QString &path)
{
    // A file that cannot be opened yields the marker "<missing>", so a comparison against expected
    // bytes fails instead of matching an empty result.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
// The path is returned even when the file could not be opened. Empty bytes give an empty file.
QString writeBytes(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    QFile f(dir.filePath(name));
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return f.fileName();
}
// Writes the emulator's default image at its full size as t.tab, so commands that check for a
// table accept it.
QString defaultTabFile(const QTemporaryDir &dir)
{
    const QString file = dir.filePath("t.tab");
    QFile f(file);
    if (f.open(QIODevice::WriteOnly)) {
        const sim::Image image = sim::defaultImage();
        f.write(reinterpret_cast<const char *>(image.data()), int(image.size()));
    }
    return file;
}
} // namespace

// Each test runs the command as a separate process against a sim::Emulator started in the test;
// start() returns the port path passed with --port.
class TestCli : public QObject {
    Q_OBJECT
private slots:
    // A log file written field by field (every field its own bytes) comes
    // out as one CSV row per record: the time, each series in its unit (worked
    // out by hand here), then the codes the log holds.
    void exportCsv()
    {
        QTemporaryDir dir;
        // The explicit length keeps the embedded zero bytes, which would otherwise end a C string
        // early.
        QByteArray file("\x07\x08ZiRaV\0\0\0\x01\0\0\0\0", 15);
        // Two records of 15 bytes each follow the 15-byte header.
        file += QByteArray::fromHex("010203040506070809800b0c0d0e00");
        file += QByteArray::fromHex("15161718191a1b1c1d001f20212280");
        const QString log = dir.filePath("run.log");
        QFile f(log);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(file);
        f.close();
        const QByteArray header = "Time (s),MAF (V),TPS (%),Converter (V),Tab (V),Marker,RPM,O2 (V),Corr,IAT (V),"
                                  "ECT (V),O2SM (V),LogCorr,Converter code,Marker code,AuxOut code,MAF code,"
                                  "TPS code,RpmPeriod code,O2 code,Corr code,IAT code,ECT code,AuxSlot2 code,"
                                  "AuxSlot3 code,O2SM code,LogCorr code\n";
        // MAF 4 = 0.078 V, TPS 5 = 1.96 %, period 1543 = 972.1 rpm; no main table: Tab empty.
        const QByteArray expected = header
                                    + "0.00,0.08,2,0.02,,2,972,0.16,-9,0.22,0.24,0.25,14,"
                                      "1,2,3,4,5,1543,8,-9,11,12,,,13,14\n"
                                      "0.01,0.47,10,0.41,,22,224,0.55,29,0.61,0.63,0.65,-34,"
                                      "21,22,23,24,25,6683,28,29,31,32,,,33,-34\n";
        // With no output name given, the CSV is written beside the log as run.csv.
        Run r = cli({"export-csv", log});
        QCOMPARE(r.status, 0);
        QFile csv(dir.filePath("run.csv"));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        QCOMPARE(csv.readAll(), expected);

        // A third argument names the output file explicitly, and the content must be identical.
        r = cli({"export-csv", log, dir.filePath("other.csv")});
        QCOMPARE(r.status, 0);
        QFile other(dir.filePath("other.csv"));
        QVERIFY(other.open(QIODevice::ReadOnly));
        QCOMPARE(other.readAll(), expected);

        // A wide-band sensor's log: O2 28 and 33 are air-fuel ratios x 10.
        r = cli({"export-csv", log, dir.filePath("afr.csv"), "--sensor", "1"});
        // With --sensor 1 the O2 columns are headed AFR and the codes are divided by 10, so 28
        // becomes 2.8 and 33 becomes 3.3. lines[2] is the second record, because lines[0] is the
        // header.
        QCOMPARE(r.status, 0);
        QFile afr(dir.filePath("afr.csv"));
        QVERIFY(afr.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = afr.readAll().split('\n');
        QVERIFY(lines[0].contains(",O2 (AFR),Corr,IAT (V),ECT (V),O2SM (AFR),"));
        QVERIFY(lines[2].startsWith("0.01,0.47,10,0.41,,22,224,2.8,29,0.61,0.63,3.3,-34,"));

        // A log that cannot be read gives status 1, while a missing argument gives status 2, the
        // usage status also checked in flashAndUsage.
        QCOMPARE(cli({"export-csv", dir.filePath("missing.log")}).status, 1);
        QCOMPARE(cli({"export-csv"}).status, 2);
    }

    // An emulator with its default configuration; identify must print both the device id and the
    // oscillator line.
    void identify()
    {
        sim::Emulator unit;
        const QString port = QString::fromStdString(unit.start());
        const Run r = cli({"identify", "--port", port});
        QCOMPARE(r.status, 0);
        QVERIFY(r.out.contains("device id: 6"));
        QVERIFY(r.out.contains("oscillator: 16MHz"));
    }

    void readThenWriteVerified()
    {
        QTemporaryDir dir;
        sim::Emulator unit;
        sim::Image image = sim::defaultImage();
        // Byte 10 is marked with 77 so that the round trip can be traced: read puts it in the
        // file, and write puts it in the unit's EEPROM.
        image[10] = 77;
        unit.setRam(image);
        const QString port = QString::fromStdString(unit.start());
        const QString file = dir.filePath("unit.tab");
        const Run r = cli({"read", file, "--port", port, "--no-backup"});
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out, QStringLiteral("read the unit's table into %1\n").arg(file));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll().at(10), char(77));
        const Run w = cli({"write", file, "--port", port, "--no-backup"});
        QCOMPARE(w.status, 0);
        QCOMPARE(w.out, QStringLiteral("wrote %1 to the unit and verified it\n").arg(file));
        QCOMPARE(int(unit.eeprom()[10]), 77);
        // Only the start of the quick-write message is fixed; anything after it is not checked.
        const Run q = cli({"quick-write", file, "--port", port, "--no-backup"});
        QCOMPARE(q.status, 0);
        QVERIFY2(q.out.startsWith(QStringLiteral("sent %1 to the unit's working memory").arg(file)), qPrintable(q.out));
    }

    // read, write and quick-write keep the unit's table as found before they
    // change anything; --no-backup skips it.
    void backupsBeforeChanges()
    {
        QTemporaryDir dir;
        const QString backups = dir.filePath("kept");
        sim::Emulator unit;
        // A pattern over the first 256 bytes, so the backup's content can be told apart from a
        // default table.
        sim::Image image = sim::defaultImage();
        for (int i = 0; i < 256; ++i)
            image[size_t(i)] = std::uint8_t(i ^ 0x5A);
        unit.setRam(image);
        const QString port = QString::fromStdString(unit.start());
        // The unit's table is taken before the read, because the backup must hold exactly what was
        // found.
        const QByteArray found(reinterpret_cast<const char *>(unit.ram().data()), int(unit.ram().size()));
        const Run r = cli({"read", dir.filePath("unit.tab"), "--port", port, "--backups", backups});
        QCOMPARE(r.status, 0);
        QStringList kept = QDir(backups).entryList(QDir::Files);
        // Exactly one backup is made, and its path is the first line of standard output.
        QCOMPARE(kept.size(), 1);
        QVERIFY2(r.out.startsWith("backup: " + QDir(backups).filePath(kept[0]) + "\n"), qPrintable(r.out));
        QFile first(QDir(backups).filePath(kept[0]));
        QVERIFY(first.open(QIODevice::ReadOnly));
        QCOMPARE(first.readAll(), found);
        // The write's backup is the unit's table before the file went over it.
        const QString other = defaultTabFile(dir);
        // The write adds a second backup; the file written is the default image.
        QCOMPARE(cli({"write", other, "--port", port, "--backups", backups}).status, 0);
        QCOMPARE(QDir(backups).entryList(QDir::Files).size(), 2);
        // --no-backup wins over --backups, so the count stays at 2.
        QCOMPARE(cli({"quick-write", other, "--port", port, "--backups", backups, "--no-backup"}).status, 0);
        QCOMPARE(QDir(backups).entryList(QDir::Files).size(), 2);
        // A place that cannot take it stops nothing.
        QFile blocker(dir.filePath("blocked"));
        // "blocked" is an ordinary file, so no backup folder can be made at that path. The read
        // must still succeed with status 0, report the failure on standard error and write its
        // table.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const Run b = cli({"read", dir.filePath("again.tab"), "--port", port, "--backups", dir.filePath("blocked")});
        QCOMPARE(b.status, 0);
        QVERIFY2(b.err.contains("backup failed"), qPrintable(b.err));
        QVERIFY(QFile::exists(dir.filePath("again.tab")));
    }

    // One line per port, the demo unit last; nothing is opened.
    void portsList()
    {
        // Every line has three tab-separated fields, and the demo unit comes last. SkipEmptyParts
        // drops the empty entry after the final newline.
        const Run r = cli({"ports"});
        QCOMPARE(r.status, 0);
        const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
        QVERIFY(!lines.isEmpty());
        QCOMPARE(lines.last(), QStringLiteral("demo\tthe built-in emulated unit (--port demo)\tok"));
        for (const QString &line : lines)
            QCOMPARE(line.count('\t'), 2);
    }

    // A table read and sent back unchanged keeps every parameter byte,
    // whether it goes through a full write or the working memory.
    void untouchedParametersKeepTheirBytes_data()
    {
        // Each row gives the bytes put in slots 256..263 and the bytes expected after read, write
        // and quick-write.
        QTest::addColumn<QList<int>>("unit");     // slots 256..263
        QTest::addColumn<QList<int>>("expected");
        // Bytes such as 130 and 2 do not survive the conversion to percentages and back (130 shows
        // 2 %, which would store 131), yet they must come back unchanged.
        QTest::newRow("odd percentages") << QList<int>{4, 5, 130, 2, 2, 7, 11, 255}
                                         << QList<int>{4, 5, 130, 2, 2, 7, 11, 255};
        // Bytes outside the track bars' ranges are kept as well, except slot 263, which is always
        // written as 255.
        QTest::newRow("outside the bars") << QList<int>{2, 101, 255, 0, 255, 1, 0, 100}
                                          << QList<int>{2, 101, 255, 0, 255, 1, 0, 255};
    }
    void untouchedParametersKeepTheirBytes()
    {
        QFETCH(QList<int>, unit);
        QFETCH(QList<int>, expected);
        QTemporaryDir dir;
        sim::Emulator device;
        sim::Image image = sim::defaultImage();
        for (int k = 0; k < 8; ++k)
            image[size_t(256 + k)] = std::uint8_t(unit[k]);
        device.setRam(image);
        const QString port = QString::fromStdString(device.start());
        const QString file = dir.filePath("unit.tab");
        QCOMPARE(cli({"read", file, "--port", port}).status, 0);
        QCOMPARE(cli({"write", file, "--port", port}).status, 0);
        // RAM is reset to the default before the quick write, so the RAM check proves the quick
        // write sent the file's bytes rather than leaving old ones in place.
        device.setRam(sim::defaultImage());
        QCOMPARE(cli({"quick-write", file, "--port", port}).status, 0);
        // Waits until the emulator has recorded the quick write before its RAM and EEPROM are
        // compared.
        QVERIFY(device.waitForEvent("quick-write", 5000));
        for (int k = 0; k < 8; ++k) {
            QCOMPARE(int(device.eeprom()[size_t(256 + k)]), expected[k]);
            QCOMPARE(int(device.ram()[size_t(256 + k)]), expected[k]);
        }
    }

    void failuresExitNonZero_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("message");
        // The fault numbers select the setup below: 0 stops the echo at step 101, 1 makes byte 300
        // differ at verification, 2 gives an identification reply the command reports as another
        // device, and 3 uses a port that does not exist.
        QTest::newRow("echo stops") << 0 << "Error! Coverter doesen't respond i=101";
        QTest::newRow("verification differs") << 1 << "VerificationError";
        QTest::newRow("other device") << 2 << "readed DEVICE_ID=7";
        QTest::newRow("no such port: the window's words") << 3 << "Try again!\nПопробуйте еще раз!";
    }
    void failuresExitNonZero()
    {
        QFETCH(int, fault);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString file = defaultTabFile(dir);
        sim::Config config;
        if (fault == 0)
            config.echoStopAt = 101;
        // The comma operator sets both fields under the one if.
        if (fault == 1)
            config.ownByteAt = 300, config.ownByteValue = 99;
        if (fault == 2)
            config.identifyReply = {0, 7, 1, 23, 1, 3, 0x3E, 0x80};
        sim::Emulator unit(config);
        // For fault 3 the emulator is never started, and the command is sent to a path that does
        // not exist.
        const QString port = fault == 3 ? QStringLiteral("/dev/no-such-port") : QString::fromStdString(unit.start());
        const Run r = cli({"write", file, "--port", port});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
    }

    void logRecording_data()
    {
        // A run that ends early still keeps what it recorded, with status 1. A run that receives
        // nothing at all leaves no file.
        QTest::addColumn<int>("silenceAfter");
        QTest::addColumn<bool>("streams");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QString>("why"); // the cause told on stderr
        QTest::newRow("streams for the whole time") << -1 << true << 0 << true << QString();
        QTest::newRow("stream ends early") << 30 << true << 1 << true
                                           << "Live data stopped: the unit sent nothing for 1 s";
        QTest::newRow("never streams") << -1 << false << 1 << false
                                       << "Live data stopped: the unit sent nothing for 1 s";
    }
    void logRecording()
    {
        QFETCH(int, silenceAfter);
        QFETCH(bool, streams);
        QFETCH(int, status);
        QFETCH(bool, saved);
        QFETCH(QString, why);
        QTemporaryDir dir;
        sim::Config config;
        // A row with streams false hands the emulator 0, whatever its silenceAfter value is.
        config.silenceAfterFrames = streams ? silenceAfter : 0;
        sim::Emulator unit(config);
        const QString port = QString::fromStdString(unit.start());
        const QString file = dir.filePath("run.log");
        // Records for two seconds with sensor type 1.
        const Run r = cli({"log", file, "--seconds", "2", "--sensor", "1", "--port", port});
        QCOMPARE(r.status, status);
        if (why.isEmpty())
            QVERIFY2(!r.err.contains("Live data stopped"), qPrintable(r.err));
        else
            QVERIFY2(r.err.contains(why), qPrintable(r.err));
        // In every case the unit must receive a stop for its stream before the test checks the
        // file.
        QVERIFY(unit.waitForEvent("stream-stop", 2000));
        QCOMPARE(QFile::exists(file), saved);
        if (saved) {
            // The count is the number after "records recorded: ", up to the end of that line. If
            // the phrase is missing, toInt gives 0 and the next check fails. With 200 records the
            // file must be 15 + 15 x 200 = 3015 bytes.
            const int records = r.out.section("records recorded: ", 1).section('\n', 0, 0).toInt();
            QVERIFY(records > 10);
            // A 15-byte header and one 15-byte record per frame.
            QCOMPARE(QFileInfo(file).size(), qint64(15 + 15 * records));
            // The frames must have been well formed, so that nothing was dropped and the size
            // check counted every frame.
            QVERIFY(r.out.contains("bad frames skipped: 0"));
        }
    }

    // A unit left streaming by an earlier run (a killed "log") is stopped,
    // identified and read; the file gets its image, not frames.
    void unitLeftStreaming()
    {
        QTemporaryDir dir;
        sim::Config config;
        // The emulator is streaming before the command connects, as if an earlier run had been
        // killed.
        config.streamAtStart = true;
        sim::Emulator unit(config);
        const QString port = QString::fromStdString(unit.start());
        const QString file = dir.filePath("unit.tab");
        const Run r = cli({"read", file, "--port", port});
        QCOMPARE(r.status, 0);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const sim::Image ram = unit.ram();
        // The file must be the 392-byte table from RAM, with no stream frames mixed into it.
        QCOMPARE(f.readAll(), QByteArray(reinterpret_cast<const char *>(ram.data()), 392));
    }

    // Off a terminal the progress is a line at every tenth, not a line
    // redrawn with carriage returns.
    void progressLinesOffATerminal()
    {
        QTemporaryDir dir;
        const QString file = defaultTabFile(dir);
        sim::Emulator unit;
        const Run r = cli({"write", file, "--port", QString::fromStdString(unit.start())});
        QCOMPARE(r.status, 0);
        // The output goes to a pipe rather than a terminal, so there must be no carriage returns.
        QVERIFY(!r.err.contains('\r'));
        const QStringList lines = r.err.split('\n', Qt::SkipEmptyParts);
        QStringList expected;
        // There are eleven lines per phase, from 0 to 100 % in steps of 10. The number is
        // right-aligned in three places, so " %1%" gives "   0%" and " 100%".
        for (int p = 0; p <= 100; p += 10)
            expected.append(QString::fromUtf8("Запись ОЗУ/ Writing RAM") + QStringLiteral(" %1%").arg(p, 3));
        // The EEPROM phase ends at the unit's 0 (after 389 steps): the whole way.
        for (int p = 0; p <= 100; p += 10)
            expected.append(QString::fromUtf8("Запись ПЗУ/ Writing EEPROM") + QStringLiteral(" %1%").arg(p, 3));
        QCOMPARE(lines, expected);
    }

    void flashAndUsage()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("fw.enc");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("00 03 AA BB CC 00 01 DD");
        f.close();
        sim::Emulator unit;
        const QString port = QString::fromStdString(unit.start());
        const Run r = cli({"flash", file, "--port", port});
        QCOMPARE(r.status, 0);
        QVERIFY(r.err.contains("Firmware updated successfully."));
        QCOMPARE(int(unit.firmwareBlocks().size()), 2);
        // A damaged file: refused with its message, the unit left alone.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // "zz" is not a hex pair, so the file must be refused before anything is sent. After
        // clearLog, received() stays empty and the block count stays at 2.
        f.write("00 02 11 22 zz 00 01 DD");
        f.close();
        unit.clearLog();
        const Run damaged = cli({"flash", file, "--port", port});
        QCOMPARE(damaged.status, 1);
        QVERIFY2(damaged.err.contains("Firmware file is damaged: "), qPrintable(damaged.err));
        QVERIFY(!damaged.err.contains("successfully"));
        QVERIFY(unit.received().empty());
        QCOMPARE(int(unit.firmwareBlocks().size()), 2);
        // Status 2 marks usage errors: a write with no file, an unknown command (with usage text
        // on standard error), identify with no port, log with no --seconds, and a --sensor value
        // the command refuses.
        QCOMPARE(cli({"write", "--port", port}).status, 2);
        const Run unknown = cli({"erase", "--port", port});
        QCOMPARE(unknown.status, 2);
        QVERIFY2(unknown.err.startsWith(QStringLiteral("unknown command: erase\nusage:")), qPrintable(unknown.err));
        QCOMPARE(cli({"identify"}).status, 2);
        QCOMPARE(cli({"log", "x.log", "--port", port}).status, 2); // no duration
        QCOMPARE(cli({"log", "x.log", "--seconds", "1", "--sensor", "7", "--port", port}).status, 2);
    }

    // A file that is not a table is never stored in a unit: refused before
    // the port is opened or anything is backed up, unless --force.
    void notATableIsRefused_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("force");
        // Each of the two commands gets four files; only the forced row is expected to reach the
        // unit.
        for (const char *command : {"write", "quick-write"}) {
            QTest::addRow("%s, 3-byte text", command) << command << QByteArray("hi\n") << false;
            QTest::addRow("%s, empty", command) << command << QByteArray() << false;
            QTest::addRow("%s, 100 bytes", command) << command << QByteArray(100, '\x42') << false;
            QTest::addRow("%s, 100 bytes, forced", command) << command << QByteArray(100, '\x42') << true;
        }
    }
    void notATableIsRefused()
    {
        QFETCH(QString, command);
        QFETCH(QByteArray, file);
        QFETCH(bool, force);
        QTemporaryDir dir;
        const QString path = writeBytes(dir, "odd.tab", file);
        sim::Emulator unit;
        const sim::Image before = unit.ram();
        const QString port = QString::fromStdString(unit.start());
        QStringList args{command, path, "--port", port, "--backups", dir.filePath("kept")};
        if (force)
            args << "--force";
        const Run r = cli(args);
        if (force) {
            QCOMPARE(r.status, 0);
            // With --force the 100 bytes are stored, so byte 50 of RAM holds 0x42.
            QCOMPARE(int(unit.ram()[50]), 0x42);
            return;
        }
        // The message names the size, for example "holds 3 bytes: it is not a table file" for
        // "hi\n".
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains(QStringLiteral("holds %1 bytes: it is not a table file").arg(file.size())),
                 qPrintable(r.err));
        QVERIFY2(!r.out.contains("wrote") && !r.out.contains("sent"), qPrintable(r.out));
        QVERIFY(unit.received().empty());
        QVERIFY(unit.ram() == before);
        // No backup folder was created, which shows that the refusal comes before any backup.
        QVERIFY(!QDir(dir.filePath("kept")).exists());
    }

    // A full disk: the command fails with the reason and exit status 1, the
    // old file stays whole and no temporary file is left beside it.
    void fullDiskKeepsTheOldFile_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        QTest::newRow("read") << "read" << "old.tab" << "Tab file save error";
        QTest::newRow("log") << "log" << "old.log" << "Log file save error";
    }
    void fullDiskKeepsTheOldFile()
    {
        QFETCH(QString, command);
        QFETCH(QString, file);
        QFETCH(QString, message);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("files"));
        const QString folder = dir.filePath("files");
        // A 300-byte pattern of i x 7 + 1, so any partly overwritten file would differ from it.
        QByteArray old(300, '\0');
        for (int i = 0; i < old.size(); ++i)
            old[i] = char(i * 7 + 1);
        QFile f(QDir(folder).filePath(file));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(old);
        f.close();
        sim::Emulator unit;
        const QString port = QString::fromStdString(unit.start());
        QStringList args{command, f.fileName(), "--port", port, "--backups", dir.filePath("kept")};
        if (command == "log")
            args << "--seconds" << "1";
        // The 200-byte limit is below both the old file's 300 bytes and a 392-byte table, so the
        // new write fails with EFBIG.
        const Run r = cli(args, 200);
        QCOMPARE(r.status, 1);
        // "File too large" is the system's text for EFBIG, and it comes after the command's own
        // message and a blank line.
        QVERIFY2(r.err.contains(message + "\n\nFile too large"), qPrintable(r.err));
        QCOMPARE(contents(f.fileName()), old);
        // Hidden entries are listed as well, so a leftover dot-named temporary file would be
        // found; only the original name may remain.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{file});
        QVERIFY2(!r.out.contains("read the unit's table into"), qPrintable(r.out));
    }

    // A port that does not open says why on stderr, after the window's words.
    void portReasons_data()
    {
        QTest::addColumn<QString>("port"); // "<held>", "<root only>": a pty made here
        QTest::addColumn<bool>("asNobody");
        QTest::addColumn<QString>("why");
        QTest::newRow("gone") << "/dev/ttyUSB-no-such" << false << "/dev/ttyUSB-no-such is gone";
        QTest::newRow("not a serial port") << "/dev/null" << false << "/dev/null is not a serial port";
        QTest::newRow("a folder") << "/tmp" << false << "/tmp is not a serial port";
        QTest::newRow("held exclusively") << "<held>" << false << "is held by another program";
        QTest::newRow("only root may open it") << "<root only>" << true << "only root may open it";
    }
    void portReasons()
    {
        QFETCH(QString, port);
        QFETCH(bool, asNobody);
        QFETCH(QString, why);
        // Changing to another user in the child needs root.
        if (asNobody && ::geteuid() != 0)
            QSKIP("needs root to run the command as another user");
        int master = -1, slave = -1;
        // Both ends of the pty are closed on every way out of the test, including a failing
        // QVERIFY that returns early.
        const auto closePty = qScopeGuard([&] {
            if (slave >= 0)
                ::close(slave);
            if (master >= 0)
                ::close(master);
        });
        if (port.startsWith('<')) {
            char name[256] = {};
            // openpty writes the path of the slave end into name, and that path replaces the
            // placeholder as the port.
            QVERIFY(::openpty(&master, &slave, name, nullptr, nullptr) == 0);
            // TIOCEXCL puts the slave in exclusive mode, so the command's open fails while the
            // test holds it. The other case makes it owned by root with mode 0600, so the command
            // running under the other IDs cannot open it.
            if (port == "<held>")
                QVERIFY(::ioctl(slave, TIOCEXCL) == 0);
            else
                QVERIFY(::chown(name, 0, 0) == 0 && ::chmod(name, 0600) == 0);
            port = QString::fromLatin1(name);
        }
        const Run r = cli({"identify", "--port", port}, 0, asNobody);
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.startsWith(QString::fromUtf8("Try again!\nПопробуйте еще раз!\n\n")), qPrintable(r.err));
        QVERIFY2(r.err.contains(why), qPrintable(r.err));
        // The reason given must not suggest adding the user to the root group.
        QVERIFY2(!r.err.contains("usermod -aG root"), qPrintable(r.err));
    }

    // flash keeps the unit's table first and names that backup, never a
    // newer-looking file of another unit or an empty one; in recovery (no
    // answer to expect) it names none.
    void flashNamesItsOwnBackup_data()
    {
        QTest::addColumn<bool>("recovery");
        QTest::newRow("unit answers") << false;
        QTest::newRow("recovery") << true;
    }
    void flashNamesItsOwnBackup()
    {
        QFETCH(bool, recovery);
        QTemporaryDir dir;
        const QString kept = dir.filePath("kept");
        QVERIFY(QDir().mkpath(kept));
        // Another unit's backup and an empty file, both dated ahead.
        QFile other(QDir(kept).filePath("2099-01-01_00-00-01_fw9.9.tab"));
        // Two files dated 2099 sort after any real backup: one holds 392 bytes of other content
        // and one is empty. Neither may be named as the backup.
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write(QByteArray(392, '\x09'));
        other.close();
        QFile empty(QDir(kept).filePath("2099-01-01_00-00-02_fw2.3.tab"));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        // The firmware text is the same one flashAndUsage accepts.
        const QString fw = writeBytes(dir, "fw.enc", "00 03 AA BB CC 00 01 DD");
        sim::Config config;
        config.startInBootloader = recovery;
        sim::Emulator unit(config);
        sim::Image image = sim::defaultImage();
        // Byte 7 is marked with 99, so the backup can be matched to this unit's table.
        image[7] = 99;
        unit.setRam(image);
        const QString port = QString::fromStdString(unit.start());
        QStringList args{"flash", fw, "--port", port, "--backups", kept};
        if (recovery)
            args << "--recovery";
        const Run r = cli(args);
        QCOMPARE(r.status, 0);
        QVERIFY2(r.err.contains("Firmware updated successfully."), qPrintable(r.err));
        QVERIFY2(!r.err.contains("2099-01-01"), qPrintable(r.err));
        const QStringList files = QDir(kept).entryList(QDir::Files);
        if (recovery) {
            // In recovery no backup is made, so only the two decoy files remain.
            QCOMPARE(files.size(), 2);
            QVERIFY2(!r.err.contains("is kept in"), qPrintable(r.err));
            return;
        }
        QCOMPARE(files.size(), 3);
        // The new backup is the only name that does not start with the decoys' date.
        QString made;
        for (const QString &name : files)
            if (!name.startsWith("2099"))
                made = QDir(kept).filePath(name);
        QVERIFY2(r.out.contains("backup: " + made), qPrintable(r.out));
        QVERIFY2(r.err.contains("is kept in " + made), qPrintable(r.err));
        // The backup must hold the first 392 bytes of the unit's image.
        QCOMPARE(contents(made), QByteArray(reinterpret_cast<const char *>(image.data()), 392));
    }

    // A recording is kept as it arrives: killed mid-stream, the file holds
    // every record up to a second before.
    void recordingSurvivesAKill()
    {
        QTemporaryDir dir;
        sim::Emulator unit;
        const QString port = QString::fromStdString(unit.start());
        QProcess p;
        p.start(QStringLiteral(TARVIX_CLI), {"log", dir.filePath("run.log"), "--seconds", "60", "--port", port,
                                            "--backups", dir.filePath("kept")});
        QVERIFY(p.waitForStarted());
        // Waits until more than 300 frames have gone out, so the recording is well under way.
        QVERIFY(QTest::qWaitFor([&] { return unit.framesSent() > 300; }, 30000));
        const int secondBefore = unit.framesSent();
        // The count noted roughly 100 frames before the kill. SIGKILL gives the command no chance
        // to finish or tidy up.
        QVERIFY(QTest::qWaitFor([&] { return unit.framesSent() > secondBefore + 100; }, 10000));
        ::kill(pid_t(p.processId()), SIGKILL);
        QVERIFY(p.waitForFinished(10000));
        // The recording is found in the recordings folder of the temporary directory, not at the
        // path given on the command line.
        const QStringList kept = QDir(dir.filePath("recordings")).entryList(QDir::Files);
        QCOMPARE(kept.size(), 1);
        const QByteArray file = contents(QDir(dir.filePath("recordings")).filePath(kept.front()));
        // Bytes 2..6 of the header hold "ZiRaV", as in the header built in exportCsv.
        QCOMPARE(file.mid(2, 5), QByteArray("ZiRaV"));
        QCOMPARE((file.size() - 15) % 15, 0);
        // The size must be whole records after the 15-byte header. The count must reach the frames
        // counted before the last 100, less one for the confirming frame.
        const int records = int((file.size() - 15) / 15);
        // Every frame after the confirming one is a record.
        QVERIFY2(records >= secondBefore - 1, qPrintable(QStringLiteral("%1 records, %2 frames a second before")
                                                             .arg(records)
                                                             .arg(secondBefore)));
        // Nothing may have been written to the path given on the command line.
        QVERIFY(!QFile::exists(dir.filePath("run.log")));
    }
};

// No QApplication is needed, since these tests only run processes and the emulator.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
