// Every file the program writes, on a disk that refuses the bytes: the save
// says it failed and why, the old file stays whole and no temporary file is
// left behind. A file-size limit (EFBIG) stands for a full disk without
// privileges; where mounting is allowed, a full tmpfs shows the real ENOSPC.
#include <QtTest>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>

#include "ui/ProgramState.h"
#include "link/MessageSink.h"
#include "link/SerialChannel.h"
#include "link/Broadcaster.h"
#include "log/LogCsv.h"
#include "log/Log.h"
#include "table/Backup.h"
#include "table/TableFile.h"
#include "table/Table.h"
#include "throttle/TpsCalibration.h"

namespace {
// Writes past limit bytes fail with EFBIG while it lives (SIGXFSZ ignored).
class FileSizeLimit {
public:
    // Ignores SIGXFSZ before lowering the limit, so a write past the limit returns EFBIG instead
    // of ending the process. Only the soft limit (rlim_cur) is lowered. The hard limit is kept,
    // which lets the destructor raise it back. ok_ records whether setrlimit accepted the new
    // value.
    explicit FileSizeLimit(rlim_t limit)
    {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit lowered = previous_;
        lowered.rlim_cur = limit;
        ok_ = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    // Restores the old limit before the old signal handler, so no write can cross the lowered
    // limit while SIGXFSZ is once more handled by its previous handler.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    // The test checks this before saving: if setrlimit refused, no save would fail and the test
    // would prove nothing.
    bool ok() const { return ok_; }

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
    bool ok_ = false;
};

// Byte i is (seed + 13 * i) mod 256. Because 13 is odd, any 256 consecutive bytes all differ. For
// example, seed 7 gives 7, 20, 33, and so on. A truncated or shifted copy therefore never compares
// equal to the original.
QByteArray distinctBytes(int n, int seed)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char((seed + i * 13) & 0xFF);
    return b;
}

// Returns a marker instead of empty bytes when the file cannot be opened, so a deleted file shows
// up in the comparison message.
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Compares the full byte count, so a short write of the old file fails the setup rather than
    // leaving a smaller file to protect.
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

// What one kind of file needs to be saved, and how the program saves it.
struct Kind {
    // Empty for a kind that has no existing file to protect; the test then skips writing and
    // comparing one.
    QString fileName;                                      // the old file in the folder
    // Kinds that return a reason put it in why; the others report only through the message sink,
    // and the test reads both.
    std::function<bool(const QString &folder, QString *why)> save; // false: reported failure
};

// Any name not matched above falls through to the history kind.
Kind kindNamed(const QString &name)
{
    if (name == "table")
        return {"old.tab", [](const QString &folder, QString *) {
                    Table table;
                    return tbl::saveTabFile(table, QDir(folder).filePath("old.tab"), 1);
                }};
    if (name == "backup")
        return {"", [](const QString &folder, QString *why) {
                    const backup::Result r = backup::save(folder, distinctBytes(392, 3), "2.3");
                    *why = r.error;
                    return r.ok;
                }};
    if (name == "log" || name == "csv")
        return {name == "log" ? "old.log" : "old.csv", [name](const QString &folder, QString *) {
                    Broadcaster broadcaster;
                    SerialChannel channel(broadcaster);
                    TpsCalibration tps;
                    Log log(tps, channel, broadcaster);
                    log.setUpView(nullptr, nullptr);
                    // Fifty filled records give the log and CSV writers rows to write, not just a
                    // header.
                    for (int i = 0; i < 50; ++i) {
                        LogRecord r{};
                        r.fill(i);
                        log.addRecord(r);
                    }
                    return name == "log" ? log.saveToFile(QDir(folder).filePath("old.log"))
                                         : logcsv::exportCsv(log, QDir(folder).filePath("old.csv"));
                }};
    if (name == "config")
        return {"config.cfg", [](const QString &folder, QString *) {
                    ProgramState state;
                    return programstate::save(state, QDir(folder).filePath("config.cfg"));
                }};
    return {"UndoRedoHistory.his", [](const QString &folder, QString *why) {
                Table table;
                // A snapshot is taken so the undo history has content to save.
                table.takeSnapshot();
                return table.saveHistory(folder, why);
            }};
}

// Both tests walk the kinds in this order; "history" reaches kindNamed's fallback branch.
const QStringList kKinds = {"table", "backup", "log", "csv", "config", "history"};
} // namespace

class TestFullDisk : public QObject {
    Q_OBJECT
private slots:
    void failedSaveKeepsTheOldFile_data()
    {
        QTest::addColumn<QString>("kind");
        for (const QString &kind : kKinds)
            QTest::newRow(qPrintable(kind)) << kind;
    }
    void failedSaveKeepsTheOldFile()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const Kind k = kindNamed(kind);
        const QByteArray old = distinctBytes(20, 7); // past the limit below, so its place is real
        if (!k.fileName.isEmpty())
            writeFile(dir.filePath(k.fileName), old);
        // Hidden files are listed too, so a temporary file left behind with a leading dot still
        // changes the listing.
        const QStringList before = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        RecordingSink sink;
        ScopedMessageSink scoped(&sink);
        bool saved = true;
        QString why;
        {
            FileSizeLimit limit(12); // less than any of these files
            QVERIFY(limit.ok());
            saved = k.save(dir.path(), &why);
        }
        QVERIFY2(!saved, "a save the disk refused reported success");
        const QString told = sink.messages.join('\n') + why;
        // "File too large" is the system's text for EFBIG; the test requires it in either the
        // messages or why.
        QVERIFY2(told.contains("File too large"), qPrintable(told));
        if (!k.fileName.isEmpty())
            QCOMPARE(contents(dir.filePath(k.fileName)), old);
        // An unchanged listing shows that no temporary file remains and no new file was created.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), before);
    }

    // The real thing: a small tmpfs filled up (ENOSPC), where the tests may mount.
    void fullFileSystem()
    {
        QTemporaryDir dir;
        const QString mount = dir.filePath("small");
        QVERIFY(QDir().mkpath(mount));
        QProcess p;
        p.start("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", mount});
        // A start failure, a timeout after 10 s, a crash or a non-zero exit all count as refused
        // and skip the test.
        if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            QSKIP("mounting a tmpfs is refused here (not root, or no CAP_SYS_ADMIN)");
        // Unmounts on every exit, including failed checks, so the temporary directory above the
        // mount can be removed.
        const auto unmount = qScopeGuard([&] { QProcess::execute("umount", {mount}); });
        const QByteArray old = distinctBytes(392, 9);
        writeFile(QDir(mount).filePath("old.tab"), old);
        {
            // Fill what is left.
            QFile filler(QDir(mount).filePath("filler"));
            // Unbuffered, so each 4096-byte block goes straight to the file system. The loop stops
            // at the first short or failed write, once the 64k tmpfs is full.
            QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            const QByteArray block(4096, 'x');
            while (filler.write(block) == block.size()) {
            }
        }
        // Taken after filling, so it includes old.tab and filler. Each kind in turn must leave
        // both as they are.
        const QStringList before = QDir(mount).entryList(QDir::Files | QDir::Hidden);
        for (const QString &kind : kKinds) {
            const Kind k = kindNamed(kind);
            RecordingSink sink;
            ScopedMessageSink scoped(&sink);
            QString why;
            QVERIFY2(!k.save(mount, &why), qPrintable(kind));
            const QString told = sink.messages.join('\n') + why;
            QVERIFY2(told.contains("No space left on device"), qPrintable(kind + ": " + told));
            // Every kind is checked against old.tab, not only the table kind that writes over it.
            QCOMPARE(contents(QDir(mount).filePath("old.tab")), old);
            QCOMPARE(QDir(mount).entryList(QDir::Files | QDir::Hidden), before);
        }
    }
};

QTEST_GUILESS_MAIN(TestFullDisk)
#include "tst_full_disk.moc"
