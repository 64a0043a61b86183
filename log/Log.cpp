#include "log/Log.h"
#include "link/Numbers.h"

#include <algorithm>
#include <cmath>

#include <QMetaObject>
#include <QTimer>

#include "link/DeviceInfo.h"
#include "link/LiveReader.h"
#include "link/MessageSink.h"
#include "link/Protocol.h"
#include "link/SerialChannel.h"
#include "log/Autotune.h"
#include "log/OxygenSensor.h"
#include "table/Table.h"
#include "throttle/TpsCalibration.h"

// ---------------------------------------------------------------- Log

Log::Log(TpsCalibration &tps, SerialChannel &channel, Broadcaster &broadcaster, QObject *parent)
    : QObject(parent), tps_(tps), channel_(channel), broadcaster_(broadcaster)
{
    timer_ = new QTimer(this);
    timer_->setInterval(kTickMs);
    connect(timer_, &QTimer::timeout, this, &Log::liveTick);
    broadcaster.subscribe(this);
}

Log::~Log()
{
    shutdown();
}

void Log::shutdown()
{
    timer_->stop();
    {
        std::lock_guard<std::mutex> lock(appendMutex_);
        acceptingStream_ = 0;
    }
    currentStream_ = 0;
    recording_ = false;
    stopped_ = true;
    if (reader_) {
        reader_->terminate();
        retired_.push_back(std::move(reader_));
    }
    reapReaders(true);
    settleIncoming();
    endKeeping();
}

void Log::setUpView(LogChartView *chart, Table *mainTable)
{
    chart_ = chart;
    table_ = mainTable;
}

void Log::handleMessage(Message &message)
{
    if (message.id == kMsgStartLiveData)
        startRecording(static_cast<MsgStartLiveData &>(message).sensorType);
    else if (message.id == kMsgStopLiveData)
        stopRecording();
}

LogRecord Log::record(int i) const
{
    LogRecord r{};
    for (int c = 0; c < kLogColumns; ++c)
        r[std::size_t(c)] = columns_->at(c, i);
    return r;
}

int Log::columnLength(int column) const
{
    if ((column == ColAuxSlot2 || column == ColAuxSlot3) && !auxSlotsPresent_)
        return 0;
    return count();
}

bool Log::clear()
{
    if (recording_)
        return false;
    std::lock_guard<std::mutex> lock(appendMutex_);
    acceptingStream_ = 0;
    columns_->clear();
    ++revision_;
    auxSlotsPresent_ = false;
    holdsLastStream_ = false;
    return true;
}

bool Log::addRecord(const LogRecord &record)
{
    if (recording_)
        return false;
    std::lock_guard<std::mutex> lock(appendMutex_);
    holdsLastStream_ = false;
    return columns_->append(record);
}

bool Log::appendRecord(const LogRecord &record, std::uint64_t stream)
{
    std::lock_guard<std::mutex> lock(appendMutex_);
    if (stream == 0 || stream != acceptingStream_)
        return false;
    if (!incoming_)
        return columns_->append(record);
    const bool appended = incoming_->append(record);
    // The first record: the Log's thread may now show the new recording.
    if (appended && incoming_->count() == 1)
        QMetaObject::invokeMethod(this, [this] { adoptIncoming(); }, Qt::QueuedConnection);
    return appended;
}

namespace {
QString keepingFailedText(const QString &why)
{
    return QString::fromUtf8("The recording can no longer be kept on disk: %1\nLive data go on; save the log before "
                             "you close the window.\n\nЗапись больше не сохраняется на диск: %1\nДанные продолжают "
                             "поступать; сохраните лог до закрытия окна.")
        .arg(why);
}
} // namespace

void Log::adoptIncoming()
{
    std::unique_ptr<LogColumns> previous;
    {
        std::lock_guard<std::mutex> lock(appendMutex_);
        if (!incoming_ || incoming_->count() == 0)
            return;
        previous = std::move(columns_);
        columns_ = std::move(incoming_);
        ++revision_;
        auxSlotsPresent_ = true;
        holdsLastStream_ = true;
    }
    // A recording of this run carries no header bytes of a file loaded before.
    headerA = 0;
    headerB = 0;
    // The previous recording (up to a day of records) is freed outside the lock.
    previous.reset();
    // The new recording is kept from its first record on.
    kept_ = 0;
    sourceFile_.clear();
    if (keeper_.begin(fileHeader())) {
        sourceFile_ = keeper_.path();
        keepRecords();
        emit recordingKept(keeper_.path());
    } else if (!keeper_.folder().isEmpty()) {
        showMessage(keepingFailedText(keeper_.error()));
    }
}

void Log::keepRecords()
{
    if (!keeper_.active())
        return;
    const int n = count();
    if (n <= kept_)
        return;
    QByteArray bytes(qint64(n - kept_) * kFileRecordSize, '\0');
    encodeFileRecords(kept_, n, bytes.data());
    kept_ = n;
    if (!keeper_.append(bytes))
        showMessage(keepingFailedText(keeper_.error()));
}

void Log::endKeeping()
{
    keepRecords();
    keeper_.end();
}

bool Log::settleIncoming()
{
    adoptIncoming();
    std::unique_ptr<LogColumns> unused;
    {
        std::lock_guard<std::mutex> lock(appendMutex_);
        if (!incoming_)
            return true;
        unused = std::move(incoming_);
    }
    // Not a single record: the previous recording stays, and with it its chart.
    hasData_.store(hadDataBefore_);
    return false;
}

LogRecord Log::frameRecord(const proto::LiveFrame &f, const std::array<int, 4> &mux, int sensorType,
                            int marker, int correction)
{
    LogRecord r{};
    r[ColConverter] = f.converter;
    r[ColMarker] = marker;
    r[ColAuxOut] = f.auxOut;
    r[ColMaf] = f.maf;
    r[ColTps] = f.tps;
    r[ColRpmPeriod] = f.period;
    r[ColO2] = o2::recordingValue(f.o2, sensorType);
    r[ColCorr] = correction;
    r[ColIat] = mux[0];
    r[ColEct] = mux[1];
    r[ColAuxSlot2] = mux[2];
    r[ColAuxSlot3] = mux[3];
    r[ColO2SM] = 0;
    r[ColLogCorr] = 0;
    return r;
}

void Log::frameReceived(const proto::LiveFrame &frame, const std::array<int, 4> &mux, std::uint64_t stream)
{
    // sensorType_ does not change while a recording runs.
    appendRecord(frameRecord(frame, mux, streamSensorType_.load(std::memory_order_relaxed), marker() ? 128 : 0,
                             correctionValue()),
                 stream);
}

void Log::streamConfirmed(std::uint64_t stream)
{
    std::lock_guard<std::mutex> lock(appendMutex_);
    if (stream != 0 && stream == acceptingStream_)
        hasData_.store(true);
}

void Log::streamEnded(std::uint64_t stream, const StreamEnd &end)
{
    // Queued to this object's thread; dropped if the Log is gone by then.
    QMetaObject::invokeMethod(
        this, [this, stream, end] { onStreamEnded(stream, end); }, Qt::QueuedConnection);
}

void Log::onStreamEnded(std::uint64_t stream, const StreamEnd &end)
{
    // A stream already stopped (Stop pressed, a new start) has ended for
    // that reason, not for this one.
    // The stop comes before the message: a message box runs its own event
    // loop, and the live tick must not go on correcting from the last data
    // while the user reads it.
    const bool stop = end.sendStop && recording_ && stream == currentStream_;
    if (stop) {
        lastStopReason_ = streamEndReason(end);
        MsgStopLiveData message;
        broadcaster_.broadcast(message);
    }
    if (!end.errorText.isEmpty())
        channel_.reportPortMessage(end.errorText, end.portLost);
    if (stop)
        emit streamStopped(lastStopReason_);
}

void Log::setStartSettings(const StartSettings &s)
{
    settings_.maxMafSpread = s.maxMafSpread;
    settings_.descending = s.descending;
    settings_.autocorrection = s.autocorrection;
    settings_.forcedIdleRpm = s.forcedIdleRpm;
    settings_.forcedIdleTps = s.forcedIdleTps;
    setTrackBarB(s.trackBarB);
    setTrackBarT(s.trackBarT);
    settings_.o2RefLive = s.trackBarRefO2;
}

void Log::setO2Reference(int v)
{
    settings_.o2RefLive = v;
    settings_.o2RefLearn = v;
    redraw();
}

void Log::setO2Target(int v)
{
    settings_.o2Target = v;
    redraw();
}

void Log::setMafLimit(int v)
{
    settings_.mafLimit = v;
    redraw();
}

void Log::setTrackBarB(int b)
{
    settings_.fastWindow = b;
    settings_.fastPeriod = b / 10;
}

void Log::setTrackBarT(int t)
{
    settings_.fineWindow = t;
    settings_.finePeriod = t / 10;
}

void Log::setForcedIdle(int rpm, int tpsPercent)
{
    settings_.forcedIdleRpm = rpm;
    settings_.forcedIdleTps = tpsPercent;
}

void Log::setAutocorrection(bool on, bool wotSmoothing)
{
    settings_.autocorrection = on;
    settings_.wotSmoothing = wotSmoothing;
}

int Log::tpsPercent(int i)
{
    return tps_.percent(value(ColTps, i));
}

int Log::rpm(int i) const
{
    return proto::rpmFromPeriod(value(ColRpmPeriod, i));
}

int Log::lastStreamBadFrames() const
{
    return reader_ ? reader_->badFrames() : lastBadFrames_;
}

void Log::reapReaders(bool wait)
{
    for (auto it = retired_.begin(); it != retired_.end();) {
        if (wait || (*it)->isFinished()) {
            (*it)->wait();
            it = retired_.erase(it);
        } else {
            ++it;
        }
    }
}

// ---------------------------------------------------------------- start / stop

void Log::startRecording(int sensorType)
{
    reapReaders(false);
    sensorType_ = sensorType;
    if (reader_) { // a start without a stop: the old stream ends here
        reader_->terminate();
        retired_.push_back(std::move(reader_));
    }
    const std::uint64_t stream = ++streamCounter_;
    {
        std::lock_guard<std::mutex> lock(appendMutex_);
        // The records held stay until the new stream's first record.
        if (!incoming_)
            hadDataBefore_ = hasData_.load();
        incoming_ = std::make_unique<LogColumns>();
        holdsLastStream_ = false;
        acceptingStream_ = stream;
        hasData_.store(false);
    }
    currentStream_ = stream;
    recording_ = true;
    lastBadFrames_ = 0;
    // The new records count from 0; samples gathered for autotuning belong
    // to the old ones.
    autotune_.gatheredUpTo = -1;
    autotune_.cells.fill({});
    lastStopReason_.clear();
    streamSensorType_.store(sensorType);
    try {
        proto::streamStart(channel_);
    } catch (const std::exception &e) {
        // No stream without a port: the message, then back to the stopped
        // state once everyone has handled this start.
        channel_.reportPortError(e);
        stopped_ = false;
        const QString reason = portLost(e) ? QStringLiteral("the port was lost")
                                           : QStringLiteral("the port did not open");
        QMetaObject::invokeMethod(
            this,
            [this, stream, reason] {
                if (!recording_ || stream != currentStream_)
                    return;
                lastStopReason_ = reason;
                MsgStopLiveData stop;
                broadcaster_.broadcast(stop);
                emit streamStopped(reason);
            },
            Qt::QueuedConnection);
        return;
    }
    reader_ = std::make_unique<LiveReader>(channel_, *this, stream);
    previousTpsPercent = 0;
    timer_->start();
    stopped_ = false;
    smoothingCountdown = 21;
}

void Log::stopRecording()
{
    // A stop while nothing records (Stop after the stream ended, the
    // read-converter command) changes nothing, so the view stays as it is.
    if (!recording_)
        return;
    timer_->stop();
    {
        std::lock_guard<std::mutex> lock(appendMutex_);
        acceptingStream_ = 0;
    }
    currentStream_ = 0;
    if (reader_) {
        reader_->terminate();
        lastBadFrames_ = reader_->badFrames();
        retired_.push_back(std::move(reader_));
    }
    stopped_ = true;
    try {
        proto::streamStop(channel_);
    } catch (const std::exception &) {
        // The port is gone (the reader has said so); the stop itself must finish.
    }
    recording_ = false;
    const bool received = settleIncoming();
    // The reader has ended: every record it appended is kept.
    endKeeping();
    if (!received || !hasData_.load())
        return;
    prepareView();
    computeO2SM();
    setDecimation(count() - 2);
    rebuild(decimationStep_);
    stopped_ = true;
    pushFullView();
}

