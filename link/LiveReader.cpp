/*
 * Reads fixed-size frames on its own thread, checks each one and updates four multiplexed slot
 * values shared by every reader. It hands frames, and the stream's start and end, to a FrameSink.
 * Each read first takes the channel's portIdle flag and gives it back at once, so other code can
 * use the port between frames. terminate sets a flag and aborts the pending read; run tests that
 * flag after every read. The first frame only shows that the unit streams: it is neither checked
 * nor decoded.
 */
#include "link/LiveReader.h"

#include <chrono>
#include <exception>
#include <thread>

#include <QThread>

#include "link/SerialChannel.h"

namespace {

// Shared by every stream of the program's run. Only one reader processes
// frames at a time; the atomics keep an old reader's last frame harmless.
std::array<std::atomic<int>, 4> g_slots{};

// Each slot is loaded on its own with relaxed order, so the copy is four separate reads, not one
// snapshot taken together.
std::array<int, 4> loadSlots()
{
    std::array<int, 4> s{};
    for (int i = 0; i < 4; ++i)
        s[i] = g_slots[i].load(std::memory_order_relaxed);
    return s;
}

} // namespace

QString streamEndReason(const StreamEnd &end)
{
    switch (end.cause) {
    case StreamEnd::Silent:
        return QStringLiteral("the unit sent nothing for 1 s");
    case StreamEnd::BadFrames:
        return QStringLiteral("%1 bad frames in a row").arg(LiveReader::kMaxBadFrames);
    case StreamEnd::PortError:
        break;
    }
    // PortError has no fixed text: a lost port gets a fixed phrase, and any other error gets its
    // own message.
    return end.portLost ? QStringLiteral("the port was lost") : end.errorText;
}

std::array<int, 4> LiveReader::slotValues()
{
    return loadSlots();
}

std::array<int, 4> LiveReader::withFrameSlot(std::array<int, 4> mux, const proto::LiveFrame &frame)
{
    // frame.slot comes from decodeFrame's two-bit mask, so the index is always 0 to 3.
    mux[size_t(frame.slot)] = frame.slotValue;
    return mux;
}

LiveReader::LiveReader(SerialChannel &channel, FrameSink &sink, std::uint64_t stream)
    : channel_(channel), sink_(sink), stream_(stream)
{
    // The thread starts here, and run() uses channel_, sink_ and stream_, which the initializer
    // list has already set.
    thread_ = QThread::create([this] { run(); });
    thread_->setObjectName(QStringLiteral("LogThread")); // the native thread takes this name
    thread_->start(QThread::HighPriority);
}

LiveReader::~LiveReader()
{
    // Order matters: the thread is stopped and joined before the QThread is deleted, since Qt does
    // not allow deleting a running thread.
    terminate();
    wait();
    delete thread_;
}

void LiveReader::terminate()
{
    terminated_.store(true);
    // A frame read of a silent unit would hold the reader for up to a second.
    channel_.abortRead();
}

void LiveReader::wait()
{
    thread_->wait();
}

bool LiveReader::takePort()
{
    std::atomic<bool> &idle = channel_.portIdle;
    for (;;) {
        // compare_exchange_weak may fail even while the flag is true; the loop then simply tries
        // again after 1 ms.
        bool expected = true;
        if (idle.compare_exchange_weak(expected, false))
            return true;
        if (terminated_.load())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void LiveReader::ended(StreamEnd::Cause cause, bool sendStop)
{
    StreamEnd end;
    end.cause = cause;
    end.sendStop = sendStop;
    sink_.streamEnded(stream_, end);
}

void LiveReader::ended(StreamEnd::Cause cause, const std::exception &error, bool sendStop)
{
    StreamEnd end;
    end.cause = cause;
    end.errorText = portErrorText(error);
    end.portLost = portLost(error);
    end.sendStop = sendStop;
    sink_.streamEnded(stream_, end);
}

void LiveReader::run()
{
    std::atomic<bool> &idle = channel_.portIdle;
    std::uint8_t frame[proto::kFrameSize];

    // The first frame only confirms that the unit streams.
    try {
        if (!takePort()) {
            finished_.store(true);
            return;
        }
        const int got = channel_.read(frame, proto::kFrameSize);
        // The flag is handed back before any check, so other users of the port are never left
        // waiting on a reader that is leaving.
        idle.store(true);
        if (terminated_.load()) {
            finished_.store(true);
            return;
        }
        if (got < proto::kFrameSize) {
            ended(StreamEnd::Silent);
            finished_.store(true);
            return;
        }
    } catch (const std::exception &e) {
        idle.store(true);
        // The message only: the window stays running until the user stops it.
        if (!terminated_.load())
            ended(StreamEnd::PortError, e, false);
        finished_.store(true);
        return;
    }
    sink_.streamConfirmed(stream_);

    int badInRow = 0;
    bool holding = false; // this reader holds the port-idle flag
    while (!terminated_.load()) {
        try {
            if (!takePort())
                break;
            holding = true;
            const int got = channel_.read(frame, proto::kFrameSize);
            idle.store(true);
            holding = false;
            if (terminated_.load())
                break;
            if (got < proto::kFrameSize) {
                ended(StreamEnd::Silent);
                break;
            }
            // Tested only after a complete read, so the stream ends on the read that follows the
            // 200th bad frame in a row.
            if (badInRow >= kMaxBadFrames) {
                ended(StreamEnd::BadFrames);
                break;
            }
            if (!proto::frameCheckOk(frame)) {
                ++badInRow;
                bad_.fetch_add(1, std::memory_order_relaxed);
                // Slide one byte so the reads fall into step with the frames again.
                std::uint8_t skipped = 0;
                // The extra byte is discarded, so the next 10-byte read starts one byte later
                // until it meets a frame boundary.
                channel_.read(&skipped, 1);
                continue;
            }
            badInRow = 0;
            const proto::LiveFrame f = proto::decodeFrame(frame);
            // The sink gets the slots with this frame's value already in place, computed from the
            // shared values before they are updated.
            const std::array<int, 4> mux = withFrameSlot(loadSlots(), f);
            g_slots[size_t(f.slot)].store(f.slotValue, std::memory_order_relaxed);
            sink_.frameReceived(f, mux, stream_);
            good_.fetch_add(1, std::memory_order_relaxed);
        } catch (const std::exception &e) {
            if (holding)
                idle.store(true);
            if (!terminated_.load())
                ended(StreamEnd::PortError, e);
            break;
        }
    }
    finished_.store(true);
}
