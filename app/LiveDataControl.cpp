/*
 * Connects live data to the window: it turns Start, Stop and pedal calibration into commands on
 * the log and the link, and routes the broadcast live messages to the controls, the dashboard and
 * the correction window model. Start gathers settings from the setup and dashboard pages into one
 * StartCommand and runs it inside a single change of the correction window model. Stopping by any
 * path first releases autocorrection, and the kMsgStopLiveData case restores the menu. Each table
 * edit from the live tick runs under a TableEdit and one model change. quietCorrection_ and
 * unitCorrection_ link releaseAutocorrection, the model's signals and sendLiveCorrection.
 */
#include "app/LiveDataControl.h"

#include <algorithm>
#include <vector>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>

#include "app/WindowParts.h"
#include "link/MessageSink.h"
#include "link/Protocol.h"
#include "link/SerialChannel.h"
#include "log/Autotune.h"
#include "log/LiveCommands.h"
#include "log/Log.h"
#include "table/Table.h"
#include "table/TableCommon.h"
#include "throttle/CorrectionWindow.h"
#include "throttle/TpsCalibration.h"
#include "ui/AutotuningSetupPage.h"
#include "ui/ChartDashboard.h"
#include "ui/CorrectionGroup.h"
#include "ui/DashboardPage.h"
#include "ui/DashboardView.h"
#include "ui/FirmwarePage.h"
#include "ui/LogPage.h"
#include "ui/PortBar.h"
#include "ui/StatusLine.h"
#include "ui/Widgets.h"

LiveDataControl::LiveDataControl(WindowParts &parts, QObject *parent) : QObject(parent), parts_(parts)
{
    setObjectName(QStringLiteral("LiveDataControl"));
}

void LiveDataControl::handleMessage(Message &message)
{
    const MenuCommands &a = parts_.actions;
    switch (message.id) {
    case kMsgStartLiveData:
        parts_.status->clear(); // a previous stream's end is old news
        a.read->setEnabled(false);
        a.write->setEnabled(false);
        a.start->setEnabled(false);
        parts_.dashboard->ComboBoxO2->setEnabled(false);
        // A loaded log would mix with the live records.
        a.logOpen->setEnabled(false);
        a.stop->setEnabled(true);
        break;
    case kMsgStopLiveData:
        // Whatever stops the stream (a stream that ends by itself, a port
        // choice) leaves the unit without autocorrection first.
        releaseAutocorrection(true);
        parts_.status->clear();
        a.stop->setEnabled(false);
        a.read->setEnabled(true);
        a.write->setEnabled(true);
        a.start->setEnabled(true);
        parts_.dashboard->ComboBoxO2->setEnabled(true);
        a.logOpen->setEnabled(true);
        // The chart and the autotune indicator go back to their idle look with reason 0, so a
        // stopped stream shows no state left from its last tick.
        setDashboardColour(ChartDashboard::kIdleColour);
        parts_.dashboardView->showAutotuneState(autotune::kIdleColour, 0);
        break;
    case kMsgDashData:
        parts_.dashboardView->showRecord(static_cast<MsgDashData &>(message));
        break;
    case kMsgAutocorrection:
        handleAutocorrectionRequest(static_cast<MsgAutocorrection &>(message));
        break;
    case kMsgSmoothing:
        handleSmoothingRequest(static_cast<MsgSmoothing &>(message));
        break;
    case kMsgCorrectionWindow:
        handleCorrectionWindowRequest(static_cast<MsgCorrectionWindow &>(message));
        break;
    default:
        break;
    }
}

void LiveDataControl::start()
{
    const AutotuningSetupPage &options = *parts_.autotuning;
    StartCommand command;
    // A choice that is blank or only whitespace counts as no port at all.
    command.portSelected = !parts_.portBar->ComComboBox1->currentText().trimmed().isEmpty();
    command.sensorType = parts_.dashboard->ComboBoxO2->currentIndex();
    StartSettings &settings = command.settings;
    settings.maxMafSpread = options.UpDown1->value();
    settings.descending = parts_.correction->SpeedButtonToyota->isChecked();
    settings.autocorrection = parts_.correction->SpeedButtonAutocorr->isChecked();
    settings.forcedIdleRpm = tbl::parseLeadingInt(options.MaskEditForcedIdleRpm->text());
    settings.forcedIdleTps = tbl::parseLeadingInt(options.MaskEditForcedIdleTps->text());
    settings.trackBarB = barValue(options.TrackBarB);
    settings.trackBarT = barValue(options.TrackBarT);
    settings.trackBarRefO2 = barValue(parts_.dashboard->TrackBarRefO2);
    Table &table = *parts_.table;
    // Held across the whole start command, so whatever it changes in the table is one edit.
    const TableEdit edit(table);
    parts_.corr->change([&](CorrectionWindowState &w) {
        runStartCommand(command, *parts_.log, table, w, *parts_.broadcaster,
                        [this] { parts_.dashboardView->resetTrackers(); });
    });
    // linkStateChanged must be assigned before start or stop runs: calling an empty std::function
    // throws std::bad_function_call.
    linkStateChanged();
}

void LiveDataControl::stop()
{
    // Not quiet: the port is still open here, so a failed send of the correction 0 is reported.
    // The broadcast that follows also reaches this object's own kMsgStopLiveData case, which
    // restores the menu.
    releaseAutocorrection(false);
    MsgStopLiveData stop;
    parts_.broadcaster->broadcast(stop);
    linkStateChanged();
}

void LiveDataControl::stopCommand()
{
    // A blank choice only shows the message; nothing is stopped and nothing is waited for.
    if (parts_.portBar->ComComboBox1->currentText().trimmed().isEmpty()) {
        showMessage(QString::fromUtf8("Please choose right COM port\n\n Пожалуйста выберите правильный COM порт"));
        return;
    }
    stop();
    // Waiting after the stop lets the Read command that follows have the port without a reader
    // still on it.
    parts_.log->waitForReaders();
}

void LiveDataControl::endLiveData()
{
    if (parts_.log->recording())
        stop();
    // A reader still finishing its frame would read in the middle of what follows.
    parts_.log->waitForReaders();
}

void LiveDataControl::releaseAutocorrection(bool quiet)
{
    CorrectionWindow &corr = *parts_.corr;
    // Without autocorrection on there is nothing to release, and the log limit is not locked
    // either.
    if (!corr.autocorrection())
        return;
    StopOutcome outcome;
    // A stream that ended on a lost port has had its message; the correction
    // 0 that cannot reach the unit any more needs no second one.
    quietCorrection_ = quiet;
    corr.change([&](CorrectionWindowState &w) { outcome = releaseAutocorrectionForStop(*parts_.log, w); });
    // The flag is set only while the change runs, so only a correction sent during it goes
    // unreported; later sends report again.
    quietCorrection_ = false;
    if (outcome.lockLogLimit)
        parts_.logPage->lockLimit();
}

void LiveDataControl::setDashboardColour(int colour)
{
    // The chart is null until the dashboard views are built, so an early call changes nothing.
    if (parts_.dashboardChart)
        parts_.dashboardChart->setDashboardColour(colour);
}

void LiveDataControl::bindCorrectionWindow()
{
    CorrectionWindow *corr = parts_.corr;
    // What the unit works with follows the model: the window command with
    // every move, the live correction with every change outside the
    // auxiliary modes, and 0 whenever the correction goes back to 0.
    connect(corr, &CorrectionWindow::windowMoved, this, [this] {
        SerialChannel &channel = *parts_.channel;
        if (channel.isConnected())
            runReported(channel, [&channel] { proto::correctionWindowCommand(channel); });
    });
    connect(corr, &CorrectionWindow::correctionChanged, this, [this](int value, bool live) {
        if (live)
            parts_.log->setCorrectionValue(value);
        // Example: autocorrection is released, the model sends 0 with live false and the unit last
        // got 5, so 0 is sent. If the unit already holds 0, nothing is sent. A live 3 is both
        // logged and sent.
        if (live || (value == 0 && unitCorrection_ != 0))
            sendLiveCorrection(value);
    });
    connect(corr, &CorrectionWindow::autocorrectionChanged, this, [this](bool down) {
        parts_.log->setAutocorrection(down, parts_.autotuning->CheckBoxWotCorr->isChecked());
        if (!down)
            parts_.corr->setCorrection(0);
    });
    // Whatever replaced the image, the point modes show the point it holds.
    parts_.table->observe([corr](TableChange change) {
        if (change == TableChange::Image)
            corr->followImage();
    });
}

void LiveDataControl::sendLiveCorrection(int value)
{
    SerialChannel &channel = *parts_.channel;
    if (!channel.isConnected())
        return;
    // Quiet path: a std::exception is swallowed and unitCorrection_ keeps its old value, so a
    // later 0 is still seen as a change and sent again.
    if (quietCorrection_) {
        try {
            proto::liveCorrection(channel, value);
            unitCorrection_ = value;
        } catch (const std::exception &) {
        }
        return;
    }
    // unitCorrection_ changes only when runReported reports success, so it always holds what the
    // unit is known to have received.
    if (runReported(channel, [&channel, value] { proto::liveCorrection(channel, value); }))
        unitCorrection_ = value;
}

void LiveDataControl::applyCorrection()
{
    Table &table = *parts_.table;
    const TableEdit edit(table);
    const CorrectionTarget target = parts_.corr->target();
    parts_.corr->change([&](CorrectionWindowState &w) {
        // The table target applies the window to the table. IAT and ECT apply w.correction as a
        // temperature correction, but only when the table has temperature corrections; otherwise
        // nothing is applied.
        if (target == CorrectionTarget::Table)
            table.applyToTable(w);
        else if (table.temperatureCorrections())
            table.applyTemperatureCorrection(target == CorrectionTarget::IAT ? TempTarget::IAT : TempTarget::ECT,
                                             w.correction, w);
    });
}

void LiveDataControl::clearCorrectionWindow()
{
    Table &table = *parts_.table;
    const TableEdit edit(table);
    parts_.corr->change([&table](CorrectionWindowState &w) { table.clearCorrectionWindowCommand(w); });
}

void LiveDataControl::followDescending()
{
    const bool down = parts_.correction->SpeedButtonToyota->isChecked();
    parts_.table->setDescending(down);
    parts_.compare->setDescending(down);
    parts_.log->setDescending(down);
}

void LiveDataControl::handleAutocorrectionRequest(const MsgAutocorrection &request)
{
    // A commit of the loop is one edit: one snapshot, one quick write.
    Table &table = *parts_.table;
    const TableEdit edit(table);
    autotune::RequestOutcome outcome;
    const autotune::Limits limits = parts_.autotuning->limits();
    parts_.corr->change(
        [&](CorrectionWindowState &w) { outcome = autotune::applyAutocorrectionRequest(request, table, w, limits); });
    // Only a request that produced a colour changes the chart and the autotune indicator; the
    // request's reason is shown with it.
    if (outcome.colour) {
        setDashboardColour(*outcome.colour);
        parts_.dashboardView->showAutotuneState(*outcome.colour, request.reason);
    }
}

void LiveDataControl::handleSmoothingRequest(const MsgSmoothing &request)
{
    Table &table = *parts_.table;
    const TableEdit edit(table);
    parts_.corr->change([&](CorrectionWindowState &w) { autotune::applySmoothingRequest(request, table, w); });
}

void LiveDataControl::handleCorrectionWindowRequest(const MsgCorrectionWindow &request)
{
    // The window moves first, so a clear in the same request empties the set at the new position.
    parts_.corr->moveTo(request.position);
    if (request.clearSet()) {
        Table &table = *parts_.table;
        parts_.corr->change([&table](CorrectionWindowState &w) { table.clearCorrectionWindowCommand(w); });
    }
}

void LiveDataControl::calibratePedal()
{
    // With no open port the calibration does nothing and shows no message.
    if (!parts_.channel->isPortOpen())
        return;
    // The stream records while the two messages wait for OK. The pedal's travel between them is
    // what the log holds when stop runs.
    start();
    showMessage(QString::fromUtf8("Release accelerator pedal fully, then press OK\n\n"
                                  "Поностью отпустите педаль акселератора и нажмите OK"));
    showMessage(QString::fromUtf8("Depress accelerator pedal down to the floor , then press OK\n"
                                  "To reset calibration to 0-255 values don't tuch accelerator pedal and press OK\n\n"
                                  "Выжмите педаль акселератора до пола и нажмите ОК\n"
                                  "Для сброса калибровок в значения0-255 не трогайте педаль акселератора и нажмите ОК"));
    stop();
    // A unit that sent nothing leaves the earlier recording in the log: it
    // calibrates nothing, the range goes back to 0..255.
    Log &log = *parts_.log;
    std::vector<int> samples;
    // If the unit sent nothing, the log still holds an earlier recording. holdsLastStream then
    // fails, samples stays empty and the range resets.
    if (log.holdsLastStream()) {
        samples.reserve(size_t(log.count()));
        for (int i = 0; i < log.count(); ++i)
            samples.push_back(log.value(ColTps, i));
    }
    TpsCalibration &calibration = *parts_.tpsCalibration;
    // The calibration is replaced as a whole, then the firmware page shows the new values.
    calibration = pedalCalibration(samples);
    parts_.firmware->showCalibration();
    // The run ends with what it found: a range, or why the range went back to 0..255.
    const QString low = QString::number(calibration.tpsMin), high = QString::number(calibration.tpsMax);
    if (samples.empty())
        parts_.showStatus(QStringLiteral("Pedal calibration: no live data came; the range is reset to 0..255"),
                          QString::fromUtf8("Калибровка педали: данные не пришли; диапазон сброшен на 0..255"));
    else if (*std::max_element(samples.begin(), samples.end()) - *std::min_element(samples.begin(), samples.end())
             < kLeastPedalSpan)
        parts_.showStatus(
            QStringLiteral("Pedal calibration: the pedal moved less than %1 codes; the range is reset to 0..255")
                .arg(kLeastPedalSpan),
            QString::fromUtf8("Калибровка педали: педаль сдвинулась меньше чем на %1 единиц; "
                              "диапазон сброшен на 0..255")
                .arg(kLeastPedalSpan));
    else
        parts_.showStatus(QStringLiteral("Pedal calibrated: 0 % at TPS %1, 100 % at TPS %2").arg(low, high),
                          QString::fromUtf8("Педаль откалибрована: 0 % при ДПДЗ %1, 100 % при ДПДЗ %2").arg(low, high));
}
