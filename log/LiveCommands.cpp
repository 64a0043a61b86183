/*
 * Runs the Start and Stop commands: Start checks the port, resets the trackers, readies the table,
 * hands the correction and settings to the log, then broadcasts the start of live data. Stop first
 * turns autocorrection off, then broadcasts the stop.
 */
#include "log/LiveCommands.h"

#include "link/MessageSink.h"
#include "table/Table.h"

bool runStartCommand(const StartCommand &command, Log &log, Table &table, CorrectionWindowState &w,
                     Broadcaster &broadcaster, const std::function<void()> &resetTrackers)
{
    if (!command.portSelected) {
        showMessage(QString::fromUtf8("Please choose right COM port\n\n Пожалуйста выберите правильный COM порт"));
        return false;
    }
    if (resetTrackers)
        resetTrackers();
    table.recordingStarted(w);
    // Taken after recordingStarted, so the log gets whatever correction that call leaves in w.
    log.setCorrectionValue(w.correction);
    log.setStartSettings(command.settings);
    MsgStartLiveData start(command.sensorType);
    broadcaster.broadcast(start);
    return true;
}

StopOutcome releaseAutocorrectionForStop(Log &log, CorrectionWindowState &w)
{
    StopOutcome out;
    if (w.autocorrDown) {
        w.autocorrDown = false;
        w.autocorrReleased = true;
        log.setAutocorrection(false, log.settings().wotSmoothing);
        // Zeroed in both the window state and the log so the two agree.
        w.correction = 0;
        log.setCorrectionValue(0);
        out.autocorrReleased = true;
        out.lockLogLimit = true;
    }
    return out;
}

StopOutcome runStopCommand(Log &log, CorrectionWindowState &w, Broadcaster &broadcaster)
{
    // Released before the broadcast, so autocorrection is already off when the log handles the
    // stop.
    const StopOutcome out = releaseAutocorrectionForStop(log, w);
    MsgStopLiveData stop;
    broadcaster.broadcast(stop);
    return out;
}
