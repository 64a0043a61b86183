// tarvix-cli: the configurator's link without a window, for field laptops,
// batch programming and scripts. Messages go to stderr exactly as the window
// shows them; the exit status is 0 only when the job was done and verified.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QElapsedTimer>
#include <QStringList>
#include <QThread>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "link/Firmware.h"
#include "link/PortInfo.h"
#include "table/Backup.h"
#include "log/LogCsv.h"
#include "log/Log.h"
#include "log/OxygenSensor.h"
#include "throttle/TpsCalibration.h"
#include "link/MessageSink.h"
#include "link/SerialChannel.h"
#include "link/DeviceSession.h"
#include "link/TableTransfer.h"
#ifdef TARVIX_DEMO_UNIT
#include "sim/Emulator.h"
#endif
#include "table/TableFile.h"
#include "table/Table.h"

namespace {

#ifdef TARVIX_DEMO_UNIT
// The demo build's help texts: "demo" as a port name, a Unix-style data folder for the backups
// default, and a ports note saying nothing is opened. String-literal concatenation splices them
// into kUsage and the "ports" help entry.
#define TARVIX_PORT_HELP                                                                                                \
    "--port PATH: the serial device (e.g. /dev/ttyUSB0); \"demo\" uses the\n"                                        \
    "built-in emulated unit.\n"
#define TARVIX_DATA_HELP "~/.local/share/tarvix"
// Continues the "ports" entry's sentence that ends in "why it", so it must begin with the words
// that complete it.
#define TARVIX_PORTS_HELP                                                                                               \
    "cannot be used (no permission, held by another program, gone). The demo\n"                                       \
    "unit comes last. Nothing is opened.\n"
#else
// Texts for builds without the demo unit, spliced into the same places as the demo texts above.
#define TARVIX_PORT_HELP "--port NAME: the serial port (e.g. COM5).\n"
#define TARVIX_DATA_HELP "%LOCALAPPDATA%/tarvix"
// Windows tells whether a port is free only to a program that opens it.
#define TARVIX_PORTS_HELP                                                                                               \
    "cannot be used (held by another program, gone). Each port is opened for a\n"                                     \
    "moment to tell.\n"
#endif

// Printed to stdout by verbHelp when no command's help matches, and to stderr by usage() for any
// command line that cannot be run.
const char kUsage[] =
    "usage: tarvix-cli COMMAND [ARGS] --port PATH\n"
    "  identify                   identify the unit\n"
    "  read FILE.tab              read the unit's table into a file\n"
    "  write FILE.tab             store a table file in the unit, verified\n"
    "  quick-write FILE.tab       send a table file to the unit's working memory\n"
    "  flash FILE.enc [--recovery]  update the unit's firmware\n"
    "  log FILE.log --seconds N [--sensor TYPE]\n"
    "                             record the live data stream for N seconds;\n"
    "                             TYPE 0..4 is the oxygen sensor (default 2, 0-5V)\n"
    "  export-csv FILE.log [OUT.csv] [--sensor TYPE]\n"
    "                             a log file as comma-separated values in units (no --port)\n"
    "  ports                      the serial ports, what they are and whether they open\n"
    "read, write and quick-write first keep the unit's table as found in the\n"
    "backups folder (--backups DIR; default " TARVIX_DATA_HELP "/backups);\n"
    "--no-backup skips that.\n"
    "write and quick-write refuse a file that is not 392, 256 or 512 bytes\n"
    "long unless --force is given.\n"
    TARVIX_PORT_HELP
    "tarvix-cli COMMAND --help tells more of one command; --version the version.\n";

// What each command does, for "tarvix-cli COMMAND --help".
struct VerbHelp {
    // Compared against the first positional argument given before --help.
    const char *verb;
    // Printed exactly as stored, with no formatting applied.
    const char *text;
};
// Searched in order by verbHelp; a command without an entry here gets kUsage instead.
const VerbHelp kVerbHelp[] = {
    {"identify", "usage: tarvix-cli identify --port PATH\n"
                 "Asks the unit who it is and prints its device id, firmware, hardware and\n"
                 "oscillator. Exit status 0 when it is a unit this program works with (id 6).\n"
                 "A unit still streaming live data from an earlier run is stopped first.\n"},
    {"read", "usage: tarvix-cli read FILE.tab --port PATH\n"
             "Identifies the unit and reads its 392-byte table image into FILE.tab\n"
             "(\".tab\" is appended when the name lacks it). An existing file is replaced\n"
             "only once the new one is complete.\n"},
    {"write", "usage: tarvix-cli write FILE.tab --port PATH\n"
              "Identifies the unit, stores FILE.tab in its EEPROM byte by byte with echo,\n"
              "then reads the table back and compares it. Exit status 0 only when the\n"
              "unit holds exactly what was sent. A file that is not 392 bytes (or 256\n"
              "or 512, older layouts) is refused before the unit is touched; --force\n"
              "sends it all the same.\n"},
    {"quick-write", "usage: tarvix-cli quick-write FILE.tab --port PATH\n"
                    "Sends FILE.tab to the unit's working memory in one burst. Nothing is\n"
                    "stored: the unit forgets it at power-off unless \"write\" stores it.\n"
                    "Files of other sizes than 392, 256 and 512 bytes need --force.\n"},
    {"flash", "usage: tarvix-cli flash FILE.enc [--recovery] --port PATH\n"
              "Updates the unit's firmware from a firmware file. --recovery is for a unit\n"
              "that already sits in its boot loader (after an interrupted update, or\n"
              "started with the update jumper set): nothing is sent to call the boot loader.\n"
              "A damaged file (no block, text after its last pair, a block cut short) is\n"
              "refused before anything is sent. Exit status 0 only when the unit\n"
              "acknowledged every block. Unless --recovery or --no-backup is given, the\n"
              "unit is identified and its table kept in the backups folder first; the\n"
              "closing message names that file.\n"},
    {"ports", "usage: tarvix-cli ports\n"
              "Lists the serial ports, one per line: the path, what the system knows of it\n"
              "(USB adapter's maker and product, Bluetooth, built-in) and \"ok\" or why it\n"
              TARVIX_PORTS_HELP},
    {"export-csv", "usage: tarvix-cli export-csv FILE.log [OUT.csv] [--sensor TYPE]\n"
                   "Writes the records of a log file as comma-separated values: a header row\n"
                   "naming each column with its unit (\"Time (s)\", \"TPS (%)\", \"O2 (V)\"...),\n"
                   "then one row per record: the time in seconds, the values in their units,\n"
                   "then the raw codes. A decimal point whatever the locale. TYPE 0..4 is the\n"
                   "oxygen sensor the log was recorded with (default 2, 0-5V); the log does not\n"
                   "store it. The TPS percent is the full range 0..255 (no pedal calibration).\n"
                   "OUT.csv defaults to FILE with \".csv\". No port needed.\n"},
    {"log", "usage: tarvix-cli log FILE.log --seconds N [--sensor TYPE] --port PATH\n"
            "Records the live data stream for N seconds into FILE.log. TYPE is the oxygen\n"
            "sensor: 0..4, default 2 (0-5V signal). When the stream ends early the cause\n"
            "is told, every record received is saved and the exit status is 1.\n"},
};

// Always returns 0, because asking for help is a successful run. An empty verb, from --help given
// before any command, matches no entry, so the general usage is printed.
int verbHelp(const QString &verb)
{
    for (const VerbHelp &h : kVerbHelp)
        if (verb == QLatin1String(h.verb))
            return std::fputs(h.text, stdout), 0;
    return std::fputs(kUsage, stdout), 0;
}

// Installed as the message sink, so every message the window would show in a box is written to
// stderr, one per line; count records how many were shown.
class StderrSink : public MessageSink {
public:
    void showMessage(const QString &text) override
    {
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
        ++count;
    }
    int count = 0;
};

// Progress of a long job on stderr: on a terminal one line redrawn in place,
// otherwise (a log file, a pipe) a line at every tenth of the way.
class LineProgress : public TransferProgress {
public:
    // Stores the caption only. draw() compares it with the caption last drawn to decide whether to
    // start a new line.
    void setCaption(const QString &caption) override { caption_ = caption; }
    // Stores the bounds only; nothing is redrawn until the next setPosition.
    void setRange(int minimum, int maximum) override
    {
        min_ = minimum;
        max_ = maximum;
    }
    void setPosition(int position) override
    {
        position_ = position;
        // The position is kept even while hidden, so position() stays correct; drawing happens
        // only between showProgress and hideProgress.
        if (visible_)
            draw();
    }
    int position() const override { return position_; }
    void showProgress() override { visible_ = true; }
    void hideProgress() override
    {
        // On a terminal the last drawn line has no newline, so it is ended here, but only if
        // something was drawn. Resetting shownPercent_ makes the next showing draw its first
        // position even when the percentage is unchanged.
        if (visible_ && terminal_ && shownPercent_ >= 0)
            std::fprintf(stderr, "\n");
        visible_ = false;
        shownPercent_ = -1;
    }
    bool progressVisible() const override { return visible_; }

private:
    // Redraws only when the shown percentage or caption changes.
    void draw()
    {
        // An empty or inverted range counts as a span of 1, which avoids dividing by zero.
        // Example: range 0..100 at position 37 gives 37; off a terminal that becomes 30.
        const int span = max_ > min_ ? max_ - min_ : 1;
        int percent = (position_ - min_) * 100 / span;
        // Off a terminal the value is rounded down to a tenth, so rising positions print at most
        // one line per step: 0, 10, ... 100.
        if (!terminal_)
            percent -= percent % 10;
        if (percent == shownPercent_ && caption_ == shownCaption_)
            return;
        // When the caption changes on a terminal, the finished line is ended so it stays on screen
        // above the new phase.
        if (terminal_ && shownPercent_ >= 0 && caption_ != shownCaption_)
            std::fprintf(stderr, "\n"); // a new phase keeps the last line of the one before
        shownPercent_ = percent;
        shownCaption_ = caption_;
        // On a terminal "\r" without a newline overwrites the same line; otherwise every drawn
        // value becomes a line of its own.
        std::fprintf(stderr, terminal_ ? "\r%s %3d%%" : "%s %3d%%\n", caption_.toUtf8().constData(), percent);
        std::fflush(stderr);
    }
#ifdef _WIN32
    // Decided once, when the object is built, from whether stderr is a terminal at that moment.
    const bool terminal_ = ::_isatty(::_fileno(stderr)) != 0;
#else
    const bool terminal_ = ::isatty(::fileno(stderr)) == 1;
#endif
    QString caption_, shownCaption_;
    // -1 means nothing has been drawn since the last showing.
    int shownPercent_ = -1;
    int min_ = 0, max_ = 100, position_ = 0;
    bool visible_ = false;
};

// Holds the link for a single command. Members are built in declaration order, so broadcaster
// exists before channel takes it by reference. They are destroyed in reverse, so the channel
// closes before the demo unit it may be using.
struct Session {
#ifdef TARVIX_DEMO_UNIT
    std::unique_ptr<sim::Emulator> demo;
#endif
    Broadcaster broadcaster;
    // Relies on broadcaster being declared above it, since the channel is built with a reference
    // to it.
    std::unique_ptr<SerialChannel> channel = std::make_unique<SerialChannel>(broadcaster);
    Table table;
    // Set by identifyCompatible and stored alongside each backup.
    QString firmwareText; // of the unit last identified

    // Returns false after showing the window's "try again" text when the port does not open; no
    // exception leaves this method.
    bool open(const QString &port)
    {
        QString path = port;
#ifdef TARVIX_DEMO_UNIT
        if (port == QLatin1String("demo")) {
            // For "demo" an emulated unit is started and the channel opens the emulator's slave
            // path; demo keeps the emulator alive for the session's life.
            demo = sim::startDemoUnit();
            path = QString::fromStdString(demo->slavePath());
        }
#endif
        // The window's words for a port that does not open.
        try {
            channel->reopen(path);
            return true;
        } catch (const std::exception &e) {
            showMessage(device::tryAgainText(e));
            return false;
        }
    }

    // Identification as the window does it: only id 6 is worked with; the
    // table is read in the same sequence when asked.
    // into: where the table goes (the session's table when none).
    bool identifyCompatible(bool print, bool readTable = false, Table *into = nullptr)
    {
        try {
            // The second connect option asks for the table to be read in the same sequence, into
            // the given table or else the session's own.
            const device::Unit unit = device::connect(*channel, into ? *into : table, {false, readTable});
            const DeviceInfo &info = unit.info;
            firmwareText = info.firmwareText;
            // The details are printed even for an incompatible unit, so "identify" shows what
            // answered while still exiting with 1.
            if (print) {
                std::printf("device id: %d\nfirmware: %s\n", info.deviceId, info.firmwareText.toUtf8().constData());
                if (!info.hardwareText.isEmpty())
                    std::printf("hardware: %s\n", info.hardwareText.toUtf8().constData());
                if (!info.oscillatorText.isEmpty())
                    std::printf("oscillator: %s\n", info.oscillatorText.toUtf8().constData());
            }
            // Success needs a compatible unit and, when a table was asked for, a table that was
            // actually read.
            return unit.compatible && (!readTable || unit.tableRead);
        } catch (const std::exception &e) {
            // Every connection error becomes the window's message and a false result, so main
            // never sees an exception from here.
            showMessage(device::tryAgainText(e));
            return false;
        }
    }
};

// Records the live stream through the same reader and log as the window,
// then saves the log file. The unit's table is not touched.
int recordLog(Session &s, const QString &file, int seconds, int sensorType, const QString &recordings)
{
    // A new calibration object; none is loaded from the unit or from a file here.
    TpsCalibration tps;
    Log log(tps, *s.channel, s.broadcaster);
    log.setUpView(nullptr, nullptr);
    // Kept as it arrives, whatever becomes of the run.
    log.setRecordingsFolder(recordings);
    // Prints the path each time the log reports a kept recording, flushing at once so a script
    // reading stdout sees it immediately.
    QObject::connect(&log, &Log::recordingKept, [](const QString &path) {
        std::printf("recording kept in %s\n", QDir::toNativeSeparators(path).toLocal8Bit().constData());
        std::fflush(stdout);
    });
    log.setSensorType(sensorType);
    StartSettings settings;
    log.setStartSettings(settings);
    // Recording starts the way it does in the window: every subscriber handles the start record,
    // sensor type included, before broadcast returns.
    MsgStartLiveData start(sensorType);
    s.broadcaster.broadcast(start);
    // The end of the stream (device silent, unplugged, too many bad frames)
    // arrives as a queued stop; the loop ends early then.
    QElapsedTimer clock;
    clock.start();
    // Ends at the deadline or when the stream stops, whichever comes first. The seconds are
    // widened to qint64 so the millisecond product cannot overflow an int; 30 seconds gives 30000
    // ms.
    while (clock.elapsed() < qint64(seconds) * 1000 && log.recording()) {
        // No event loop is running, so incoming data and the queued stop are handled only here;
        // each pass handles events for up to 50 ms, then sleeps 20 ms.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    // Taken before the stop record is sent, so reaching the deadline normally is not counted as an
    // early end.
    const bool endedEarly = !log.recording();
    if (endedEarly)
        showMessage(QStringLiteral("Live data stopped: ") +
                    (log.lastStopReason().isEmpty() ? QStringLiteral("the stream ended") : log.lastStopReason()));
    // The stop record is broadcast even after an early end. The processEvents after shutdown
    // delivers anything still queued before the counts are printed.
    MsgStopLiveData stop;
    s.broadcaster.broadcast(stop);
    log.shutdown();
    QCoreApplication::processEvents();
    std::printf("records recorded: %d\nbad frames skipped: %d\n", log.count(), log.lastStreamBadFrames());
    // With zero records nothing is saved and the run fails, even when the full time elapsed.
    if (log.count() == 0) {
        showMessage(QStringLiteral("No live data received; nothing saved."));
        return 1;
    }
    if (!log.saveToFile(file))
        return 1;
    // A log saved after an early end still exits with 1, so a script can tell a partial recording
    // from a complete one.
    return endedEarly ? 1 : 0;
}

// Converts a log file to CSV; needs no unit.
int exportCsv(const QStringList &files, int sensorType)
{
    // -1 means bad arguments, which main turns into usage (exit status 2); 1 means the load or the
    // write failed.
    if (files.isEmpty() || files.size() > 2)
        return -1;
    // The log's constructor needs a channel and a broadcaster; these are never opened, so no port
    // is needed.
    Broadcaster broadcaster;
    SerialChannel channel(broadcaster);
    TpsCalibration tps;
    Log log(tps, channel, broadcaster);
    log.setUpView(nullptr, nullptr);
    // A log does not store its sensor; O2 is read as the window reads it.
    log.setSensorType(sensorType);
    if (!log.loadFromFile(files[0]))
        return 1;
    // The second name when it is given, otherwise the name logcsv::csvNameFor derives from the log
    // file's name.
    const QString out = files.size() == 2 ? files[1] : logcsv::csvNameFor(files[0]);
    if (!logcsv::exportCsv(log, out))
        return 1;
    std::printf("records written: %d\n", log.count());
    return 0;
}

// The ports with what is known of them and whether they can be used.
int listPorts()
{
    // Prints one tab-separated line per port: the path, its description (or "serial port"), then
    // "ok" or the reason it cannot be used. Exits with 0 even when no port is found.
    for (const ports::Port &port : ports::list()) {
        const QString reason = ports::reasonText(ports::check(port.path), true);
        std::printf("%s\t%s\t%s\n", port.path.toLocal8Bit().constData(),
                    (port.description.isEmpty() ? QStringLiteral("serial port") : port.description).toUtf8().constData(),
                    (reason.isEmpty() ? QStringLiteral("ok") : reason).toUtf8().constData());
    }
#ifdef TARVIX_DEMO_UNIT
    // In demo builds this line is always printed, after the real ports.
    std::printf("demo\tthe built-in emulated unit (--port demo)\tok\n");
#endif
    return 0;
}

// The unit's table as found, kept before anything is changed. A backup that
// cannot be written stops nothing. Returns its path, "" when it failed.
QString keepBackup(const QString &folder, const Table &table, const QString &firmwareText)
{
    // The table's image and the firmware text go to backup::save in the given folder. A failure is
    // reported on stderr but never stops the command.
    const backup::Result saved = backup::save(folder, table.imageBytes(1), firmwareText);
    if (saved.ok)
        std::printf("backup: %s\n", QDir::toNativeSeparators(saved.path).toLocal8Bit().constData());
    else
        std::fprintf(stderr, "backup failed: %s\n", saved.error.toLocal8Bit().constData());
    // Only flash uses the returned path, to name the backup in its closing note; read and write
    // ignore it.
    return saved.ok ? saved.path : QString();
}

// A file about to be stored in a unit must be a table: a text file or a cut
// one would otherwise become the unit's characteristic. Checked before
// anything is connected or backed up; --force takes any size the format reads.
bool checkTableFile(const QString &file, bool force)
{
    const QFileInfo info(file);
    // A missing path or a directory is refused whatever --force says.
    if (!info.isFile()) {
        showMessage(file + QStringLiteral("Tab file load error"));
        return false;
    }
    // --force skips only the size test.
    if (force || tbl::isTableFileSize(info.size()))
        return true;
    // Example: a 300-byte file is refused with a message naming 300 bytes, before any port is
    // opened.
    showMessage(QStringLiteral("%1 holds %2 bytes: it is not a table file (a table holds 392 bytes, older files 256 "
                               "or 512). Nothing was sent. --force sends it all the same.")
                    .arg(file)
                    .arg(info.size()));
    return false;
}

// Exit status 2 marks a command line that could not be run, apart from 1 for a job that failed.
int usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    // No windows are created, but the channel and the log still rely on Qt events, which are
    // handled through processEvents.
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString port;
    bool recovery = false;
    bool keepBackups = true;
    bool force = false;
    // The platform's generic data location with tarvix/backups appended, for example under
    // ~/.local/share on Linux.
    QString backups = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                      QStringLiteral("/tarvix/backups");
    // -1 until --seconds is given; "log" refuses any value of 0 or below.
    int seconds = -1;
    int sensorType = o2::kDefaultType;
    QStringList positional;
    // Options may appear anywhere on the line. An option that needs a value but comes last fails
    // its size test, falls through to the "--" check and ends in usage.
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--port") && i + 1 < args.size())
            port = args[++i];
        else if (args[i] == QLatin1String("--recovery"))
            recovery = true;
        else if (args[i] == QLatin1String("--no-backup"))
            keepBackups = false;
        else if (args[i] == QLatin1String("--force"))
            force = true;
        else if (args[i] == QLatin1String("--backups") && i + 1 < args.size())
            backups = args[++i];
        else if (args[i] == QLatin1String("--seconds") && i + 1 < args.size())
            seconds = args[++i].toInt();
        else if (args[i] == QLatin1String("--sensor") && i + 1 < args.size()) {
            bool ok = false;
            sensorType = args[++i].toInt(&ok);
            // A sensor type that is not a number, or is outside 0..kTypeCount-1, stops the run at
            // once.
            if (!ok || sensorType < 0 || sensorType >= o2::kTypeCount)
                return usage();
        }
        else if (args[i] == QLatin1String("--help") || args[i] == QLatin1String("-h"))
            return verbHelp(positional.isEmpty() ? QString() : positional.front());
        else if (args[i] == QLatin1String("--version"))
            return std::printf("tarvix-cli %s\n", TARVIX_VERSION), 0;
        else if (args[i].startsWith(QLatin1String("--")))
            return usage();
        else
            positional.append(args[i]);
    }
    // export-csv is handled before the port check because it needs no unit. It gets its own sink
    // so load and write errors reach stderr; its argument count is checked inside exportCsv.
    if (!positional.isEmpty() && positional.front() == QLatin1String("export-csv")) {
        StderrSink sink;
        ScopedMessageSink installed(&sink);
        const int status = exportCsv(positional.mid(1), sensorType);
        return status < 0 ? usage() : status;
    }
    // "ports" works only when it stands alone; "ports x" is reported below as an unknown command.
    if (positional.size() == 1 && positional.front() == QLatin1String("ports"))
        return listPorts();
    static const QStringList known = {QStringLiteral("identify"),    QStringLiteral("read"),
                                      QStringLiteral("write"),       QStringLiteral("quick-write"),
                                      QStringLiteral("flash"),       QStringLiteral("log")};
    // export-csv and ports are left out of this list because they were handled above.
    if (!positional.isEmpty() && !known.contains(positional.front())) {
        std::fprintf(stderr, "unknown command: %s\n", positional.front().toLocal8Bit().constData());
        return usage();
    }
    if (positional.isEmpty() || port.isEmpty())
        return usage();
    const QString command = positional.takeFirst();
    const bool needsFile = command != QLatin1String("identify");
    // "identify" takes no file and every other command takes exactly one. Example: "read" with no
    // file has needsFile true and 0 positionals, which gives usage.
    if (needsFile != (positional.size() == 1) || positional.size() > 1)
        return usage();
    const QString file = needsFile ? positional.front() : QString();

    StderrSink sink;
    ScopedMessageSink installed(&sink);
    // A file that cannot be what the command needs is refused before the
    // unit is touched.
    if (command == QLatin1String("flash") && firmware::readFile(file) != firmware::Outcome::Success)
        return 1;
    if ((command == QLatin1String("write") || command == QLatin1String("quick-write")) && !checkTableFile(file, force))
        return 1;
    Session s;
    // open has already shown the reason for a failure.
    if (!s.open(port))
        return 1;

    if (command == QLatin1String("identify"))
        return s.identifyCompatible(true) ? 0 : 1;

    if (command == QLatin1String("log")) {
        // The duration is checked only after the port is open, so a missing --seconds is reported
        // after connecting.
        if (seconds <= 0)
            return usage();
        // Beside the backups folder: ~/.local/share/tarvix/recordings.
        return recordLog(s, file, seconds, sensorType,
                         QFileInfo(backups).absoluteDir().filePath(QStringLiteral("recordings")));
    }

    if (command == QLatin1String("flash")) {
        // The closing message names this unit's table, read and kept just
        // now. A unit in its boot loader cannot say which it is: nothing is
        // named rather than a guess.
        QString before;
        // --recovery skips this step because a unit in its boot loader cannot answer; before stays
        // empty, and no table is named in the closing note.
        if (!recovery && keepBackups) {
            Table found;
            try {
                const device::Unit unit = device::connect(*s.channel, found, {false, true, true});
                // A backup is kept only when the unit is compatible and its table was read. Any
                // connect exception is ignored, because the update reports its own outcome.
                if (unit.compatible && unit.tableRead)
                    before = keepBackup(backups, found, unit.info.firmwareText);
            } catch (const std::exception &) {
                // No answer: the update itself tells what happened.
            }
        }
        // The update reports progress as a percentage, so the default 0..100 range is used as is;
        // hideProgress ends the terminal line before the exit.
        LineProgress progress;
        progress.setCaption(QStringLiteral("Firmware"));
        progress.showProgress();
        const auto outcome = firmware::update(
            *s.channel, file, recovery, [&](int percent) { progress.setPosition(percent); },
            backup::firmwareNote(before));
        progress.hideProgress();
        return outcome == firmware::Outcome::Success ? 0 : 1;
    }

    if (command == QLatin1String("read")) {
        // Reads the table into s.table; the backup and the saved file both come from that same
        // reading.
        if (!s.identifyCompatible(false, true))
            return 1;
        if (keepBackups)
            keepBackup(backups, s.table, s.firmwareText);
        if (!tbl::saveTabFile(s.table, file, 1))
            return 1;
        std::printf("read the unit's table into %s\n", file.toLocal8Bit().constData());
        return 0;
    }

    if (command == QLatin1String("write") || command == QLatin1String("quick-write")) {
        if (keepBackups) {
            // The unit's table as found, read before the file is sent over it.
            Table found;
            // Read into a separate table so s.table can then be loaded from the file; a failure
            // here stops the run before anything is sent.
            if (!s.identifyCompatible(false, true, &found))
                return 1;
            keepBackup(backups, found, s.firmwareText);
        }
        // Loading comes after the backup, so the unit's table is kept even when the file then
        // fails to load.
        if (!tbl::loadTabFile(s.table, file, 1))
            return 1;
        // Identifies again without reading the table. When --no-backup was given, this is the only
        // check that the unit is compatible before anything is sent.
        if (!s.identifyCompatible(false))
            return 1;
        if (command == QLatin1String("quick-write")) {
            if (transfer::quickWrite(s.table, *s.channel) != transfer::Outcome::Done)
                return 1;
            std::printf("sent %s to the unit's working memory (not stored: lost when it is switched off)\n",
                        file.toLocal8Bit().constData());
            return 0;
        }
        LineProgress progress;
        // Any outcome other than Done exits with 1, so the success line is printed only after a
        // complete transfer.
        if (transfer::fullWrite(s.table, *s.channel, progress) != transfer::Outcome::Done)
            return 1;
        std::printf("wrote %s to the unit and verified it\n", file.toLocal8Bit().constData());
        return 0;
    }
    // Every command in the known list returns above; this handles any command that reaches here
    // with no branch of its own.
    return usage();
}
