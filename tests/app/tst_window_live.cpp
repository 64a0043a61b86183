// The main window's side of live data: Start and Stop against a unit, the
// autotuning and correction-window requests, the oxygen sensor's set points
// and the O2 target grid.
#include <QtTest>

#include <algorithm>
#include <functional>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include "app/MainWindow.h"
#include "ui/LogPage.h"
#include "app/WindowTestHelpers.h"
#include "link/MessageSink.h"
#include "link/TableTransfer.h"
#include "log/Autotune.h"
#include "log/Log.h"
#include "log/SoundPlayer.h"
#include "sim/Emulator.h"
#include "table/TableCommon.h"
#include "table/Table.h"

namespace {
// Exact text expected when Start is pressed with no port chosen; the test compares it as a whole
// one-element list, so any change to the wording on either side fails it.
const QString kPortMessage = QString::fromUtf8("Please choose right COM port\n\n Пожалуйста выберите правильный COM порт");
// The only message expected after the port vanishes mid-stream, in either row; a second message or
// any other wording fails the whole-list comparison.
const QString kPortLostMessage =
    QString::fromUtf8("The COM port was lost: the adapter was unplugged or the unit lost power.\n"
                      "Plug it in again and press Reconnect.\n\n"
                      "COM порт потерян: адаптер отключён или пропало питание.\n"
                      "Подключите его снова и нажмите «Переподключить».");

// Counts the stop-live-data broadcasts (subscribed after the window's own objects).
struct StopCounter : Subscriber {
    // Counts only the stop-live-data id and ignores every other broadcast, so the count reflects
    // how many times live data was told to stop.
    void handleMessage(Message &message) override
    {
        if (message.id == kMsgStopLiveData)
            ++stops;
    }
    // Reset by the test after identification, because the table read during identification also
    // broadcasts a stop.
    int stops = 0;
};

// A rising table with Min 0, Max and Kick 255, so that corrections are not
// cut off by the learned-point bookkeeping.
void rampTable(Table &table)
{
    // Slot i holds i, so slot 45 reads 45 and slot 100 reads 100; the autocorrection and window
    // tests compare against these values.
    for (int i = 0; i < 256; ++i)
        table.setSlot(i, i);
    // The Min, Max and Kick slots are written after the ramp loop; with Min 0 and Max 255 the
    // whole 0..255 range counts as inside the table's limits.
    table.setSlot(tbl::kSlotMax, 255);
    table.setSlot(tbl::kSlotMin, 0);
    table.setSlot(tbl::kSlotKick, 255);
    // Called last, once every slot is written, so the learned-point bookkeeping works from the
    // finished table.
    table.rebuildLearned();
}

// Counts the quick writes the table asks for (and still lets them through).
void countQuickWrites(Table &table, int &counter)
{
    // The existing hook is copied into the new lambda so that whatever it did still runs after the
    // count is taken.
    std::function<void()> previous = table.quickWriteHook;
    // The counter is captured by reference so that the caller's local variable shows the count; it
    // must stay alive for as long as the table may fire the hook.
    table.quickWriteHook = [&counter, previous] {
        ++counter;
        // With no earlier hook, only the count happens.
        if (previous)
            previous();
    };
}

} // namespace

// Drives a real MainWindow against emulated units or direct broadcasts, then reads the widgets,
// the log settings and the table to check that each request landed where it should.
class TestWindowLive : public QObject {
    Q_OBJECT
    QTemporaryDir workDir_;

private slots:
    // The window keeps its history in the working folder.
    void initTestCase() { QVERIFY(QDir::setCurrent(workDir_.path())); }
    // QtTest calls init before every test function and every data row, so each one begins from the
    // helpers' fresh state.
    void init() { startAfresh(); }

    // Every recording is on disk as it arrives, in the log file format,
    // whether or not the user saves it; the status line names the file.
    void recordingKeptWithoutASave()
    {
        // Records every message the window would show; most tests end by requiring it to be empty.
        RecordingSink sink;
        ScopedMessageSink scoped(&sink);
        // The folder is cleared first so that the kept file found afterwards can only come from
        // this run.
        QDir(QStringLiteral("recordings")).removeRecursively();
        sim::Emulator unit;
        // The emulator's start returns the port path that the window opens as if it were a serial
        // device.
        const QString path = QString::fromStdString(unit.start());
        MainWindow form;
        QVERIFY(chooseAndIdentify(form, path, unit));
        control<QAction>(form, "ActionStart")->trigger();
        // Waits up to 10 s for more than 50 records, so that there is a real stream to compare
        // against.
        QVERIFY(QTest::qWaitFor([&] { return form.log()->count() > 50; }, 10000));
        const QString kept = form.log()->keptRecording();
        // The current folder is the temporary work folder set in initTestCase, so the kept file
        // must sit under its recordings subfolder.
        QVERIFY(kept.startsWith(QDir::current().filePath("recordings/")));
        // The status line names the file relative to the work folder, with the platform's own
        // separators.
        QCOMPARE(form.statusBar()->currentMessage(),
                 "Recording kept in " + QDir::toNativeSeparators("recordings/" + QFileInfo(kept).fileName()));
        // Live data is stopped before saving so the record count stays fixed while both files and
        // the size check are read.
        part<LiveDataControl>(form)->stop();
        QVERIFY(form.log()->saveToFile(QStringLiteral("saved.log")));
        QFile keptFile(kept), savedFile(QStringLiteral("saved.log"));
        QVERIFY(keptFile.open(QIODevice::ReadOnly) && savedFile.open(QIODevice::ReadOnly));
        const QByteArray k = keptFile.readAll(), v = savedFile.readAll();
        // A 15-byte header plus 15 bytes per record: for example, 60 records make 15 + 900 = 915
        // bytes.
        QCOMPARE(k.size(), 15 + 15 * form.log()->count());
        QCOMPARE(k.size(), v.size());
        // Both files must start with the same 15-byte header.
        QCOMPARE(k.left(15), v.left(15));
        // Byte for byte but the columns computed after the stream (O2SM, LogCorr).
        for (int i = 15; i < k.size(); i += 15)
            QCOMPARE(k.mid(i, 12), v.mid(i, 12));
        // Keeping the recording and saving it must not raise any message.
        QVERIFY(sink.messages.isEmpty());
    }

    // Checks the design-time state of every live-data control and how the log is wired into the
    // window, before anything is pressed.
    void createdWithLiveControls()
    {
        RecordingSink sink;
        ScopedMessageSink scoped(&sink);
        MainWindow form;
        // The log is the third subscriber and knows the main table.
        QCOMPARE(form.broadcaster()->subscribers().size(), std::size_t(3));
        QCOMPARE(form.broadcaster()->subscribers().at(2), static_cast<Subscriber *>(form.log()));
        QCOMPARE(form.log()->table(), form.mainTable());
        // The calibration is compared by address, so the log must share the window's object rather
        // than hold a copy.
        QCOMPARE(&form.log()->tpsCalibration(), &form.tpsCalibration());
        // Five sensor types; index 2 is the 0-5V signal, the same order that sensorTypeChange_data
        // lists.
        QCOMPARE(control<QComboBox>(form, "ComboBoxO2")->count(), 5);
        QCOMPARE(control<QComboBox>(form, "ComboBoxO2")->currentIndex(), 2);
        QCOMPARE(control<QComboBox>(form, "ComboBoxO2")->currentText(), QStringLiteral("0-5V Signal"));
        // The set points keep their design positions; their labels follow.
        QCOMPARE(control<QSlider>(form, "TrackBarRefO2")->value(), 127);
        QCOMPARE(control<QLabel>(form, "LabelRefO2")->text(), QStringLiteral("2.50V"));
        QCOMPARE(control<QLineEdit>(form, "MaskEditO2REF")->text(), QStringLiteral("30"));
        QCOMPARE(form.log()->settings().o2RefLive, 128);
        // Autotuning options at their design positions reach the log.
        QCOMPARE(control<QSpinBox>(form, "UpDown1")->value(), 10);
        QCOMPARE(control<QLineEdit>(form, "MaskEditForcedIdleRpm")->text(), QStringLiteral("1200"));
        QCOMPARE(control<QLineEdit>(form, "MaskEditForcedIdleTps")->text(), QStringLiteral("2"));
        // TrackBarB at 1000 gives fastWindow 1001 − 1000 = 1, and TrackBarT at 1000 gives
        // fineWindow 1010 − 1000 = 10, which are the same offsets autotuningOptionsReachTheLog
        // uses.
        QCOMPARE(control<QSlider>(form, "TrackBarB")->value(), 1000);
        QCOMPARE(control<QSlider>(form, "TrackBarT")->value(), 1000);
        QCOMPARE(form.log()->settings().fastWindow, 1);
        QCOMPARE(form.log()->settings().fineWindow, 10);
        QVERIFY(control<QCheckBox>(form, "CheckBoxWotCorr")->isHidden());
        QVERIFY(!control<QCheckBox>(form, "CheckBoxWotCorr")->isChecked());
        // The autotuning options page exists but its tab is hidden.
        const int tab = control<QTabWidget>(form, "PageControl1")->indexOf(control<QWidget>(form, "TabSheetAutotuningSetup"));
        QVERIFY(tab >= 0);
        QVERIFY(!control<QTabWidget>(form, "PageControl1")->isTabVisible(tab));
        // Correction window, correction and speed buttons.
        QCOMPARE(control<QSlider>(form, "TrackBarMafNach")->value(), 0);
        QCOMPARE(control<QSlider>(form, "TrackBarMafKon")->value(), 255);
        QCOMPARE(control<QLabel>(form, "LabelPulsations")->text(), QStringLiteral("255"));
        // The correction box allows ±255, the range that the later sentinel-style checks rely on.
        QCOMPARE(control<QSpinBox>(form, "UpDownCorrection")->minimum(), -255);
        QCOMPARE(control<QSpinBox>(form, "UpDownCorrection")->maximum(), 255);
        QVERIFY(control<QToolButton>(form, "SpeedButtonAplToTable")->isChecked());
        QVERIFY(!control<QToolButton>(form, "SpeedButtonManualBorders")->isChecked());
        // Autotuning is offered with automatic borders too, and is off.
        QVERIFY(!control<QToolButton>(form, "SpeedButtonAutocorr")->isHidden());
        QVERIFY(!control<QToolButton>(form, "SpeedButtonAutocorr")->isChecked());
        // The tool buttons carry the Start and Stop actions themselves, so enabling or disabling
        // an action also changes its button.
        QCOMPARE(control<QToolButton>(form, "Button2")->defaultAction(), control<QAction>(form, "ActionStart"));
        QCOMPARE(control<QToolButton>(form, "Button6")->defaultAction(), control<QAction>(form, "ActionStop"));
        // The MAF limit is locked at start.
        QVERIFY(part<LogPage>(form)->limitLock()->isChecked());
        QVERIFY(!part<LogPage>(form)->limitBar()->isEnabled());
        // The default dashboard colour, which the window returns to after Stop and keeps whenever
        // a request is ignored.
        QCOMPARE(part<ChartDashboard>(form)->dashboardColour(), 7139565);
        QVERIFY(sink.messages.isEmpty());
    }

    // Each row runs Start and Stop once against the window's own demo unit; the second row unlocks
    // the MAF limit so that Stop's relocking can be seen.
    void startAndStopAgainstTheDemoUnit_data()
    {
        QTest::addColumn<bool>("autotuning");
        QTest::newRow("autotuning off") << false;
        QTest::newRow("autotuning on: released and MAF limit locked at Stop") << true;
    }
    // Covers the whole Start and Stop cycle: the controls that lock while running, the values read
    // only at Start, the window steering that begins after enough records, and what Stop restores.
    void startAndStopAgainstTheDemoUnit()
    {
        QFETCH(bool, autotuning);
        RecordingSink sink;
        ScopedMessageSink scoped(&sink);
        RecordingSoundPlayer sounds;
        ScopedSoundPlayer soundsInstalled(&sounds);
        MainWindow form;
        // Choosing the demo entry makes the window build its own emulator, which demoUnit then
        // returns; no separate unit is started here.
        form.choosePort(QString::fromLatin1(MainWindow::kDemoUnitEntry));
        sim::Emulator *unit = form.demoUnit();
        // Choosing the unit makes the window read from it; this waits for that read to finish
        // before going on.
        QVERIFY(unit && unit->waitForEvent("read", 2000));
        if (autotuning) {
            // Autotuning is switched on here with the manual borders pressed, matching the
            // manual-border branch that the live tick follows below.
            control<QToolButton>(form, "SpeedButtonManualBorders")->click();
            QVERIFY(!control<QToolButton>(form, "SpeedButtonAutocorr")->isHidden());
            control<QToolButton>(form, "SpeedButtonAutocorr")->click();
            QVERIFY(form.log()->settings().autocorrection);
            // The limit is unlocked so that the assertions after Stop show Stop locking it again.
            part<LogPage>(form)->limitLock()->click();
            QVERIFY(part<LogPage>(form)->limitBar()->isEnabled());
        }
        // A correction of 7 before Start; Start must bring it back to 0 in both the box and the
        // log.
        control<QSpinBox>(form, "UpDownCorrection")->setValue(7);
        // The forced-idle boxes are read at Start only.
        control<QLineEdit>(form, "MaskEditForcedIdleRpm")->setText(QStringLiteral("1500"));
        control<QLineEdit>(form, "MaskEditForcedIdleTps")->setText(QStringLiteral("4"));
        // The log still holds the design value 1200 after the box is edited, because the box is
        // only read at Start.
        QCOMPARE(form.log()->settings().forcedIdleRpm, 1200);
        // The unit's event log is cleared so that the events checked next all come from Start.
        unit->clearLog();

        control<QAction>(form, "ActionStart")->trigger();
        // While running, Start, the converter read and the sensor choice are all locked, and Stop
        // is enabled.
        QVERIFY(!control<QAction>(form, "ActionStart")->isEnabled());
        QVERIFY(control<QAction>(form, "ActionStop")->isEnabled());
        QVERIFY(!control<QAction>(form, "ActionReadCoverter")->isEnabled());
        QVERIFY(!control<QComboBox>(form, "ComboBoxO2")->isEnabled());
        QVERIFY(form.log()->recording());
        // Sensor type 2 is the combo's default 0-5V entry, passed to the log at Start.
        QCOMPARE(form.log()->sensorType(), 2);
        QCOMPARE(control<QSpinBox>(form, "UpDownCorrection")->value(), 0);
        QCOMPARE(form.log()->correctionValue(), 0);
        QCOMPARE(form.log()->settings().forcedIdleRpm, 1500);
        QCOMPARE(form.log()->settings().forcedIdleTps, 4);
        QCOMPARE(form.log()->settings().o2RefLive, 128);
        QCOMPARE(form.log()->settings().autocorrection, autotuning);
        // The unit must see the stream begin within 2 s.
        QVERIFY(unit->waitForEvent("stream-start", 2000));
        // Start keeps the curve as it is: no table is sent.
        const auto events = unit->events();
        // Start must not send any quick write: the curve on the unit stays exactly as it is.
        QVERIFY(std::find(events.begin(), events.end(), std::string("quick-write")) == events.end());
        QTRY_VERIFY_WITH_TIMEOUT(form.log()->count() > 30, 5000);
        // From 121 records on, the live tick's requests steer the window: over
        // the air-flow band with automatic borders, to a learned point with
        // manual borders and autotuning on.
        if (autotuning)
            QTRY_VERIFY_WITH_TIMEOUT(control<QSlider>(form, "TrackBarMafNach")->value() > 0, 5000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(control<QSlider>(form, "TrackBarMafNach")->value() > 0 && control<QSlider>(form, "TrackBarMafKon")->value() < 255, 5000);
        // The window steering checked above starts only after at least this many records.
        QVERIFY(form.log()->count() >= Log::kAutotuneMinRecords);
        // With autotuning the window closes onto a single learned point, so start equals end; with
        // automatic borders it spans a band, so start is below end.
        QVERIFY(autotuning ? control<QSlider>(form, "TrackBarMafNach")->value() == control<QSlider>(form, "TrackBarMafKon")->value()
                           : control<QSlider>(form, "TrackBarMafNach")->value() < control<QSlider>(form, "TrackBarMafKon")->value());
        // The table's correction window follows the slider, so both hold the same start.
        QCOMPARE(form.mainTable()->correctionWindowStart(), control<QSlider>(form, "TrackBarMafNach")->value());
        // In both rows the correction box is still 0 at this point.
        QCOMPARE(control<QSpinBox>(form, "UpDownCorrection")->value(), 0);

        // Stop must restore the stopped state and keep the data that was recorded.
        control<QAction>(form, "ActionStop")->trigger();
        QVERIFY(control<QAction>(form, "ActionStart")->isEnabled());
        QVERIFY(!control<QAction>(form, "ActionStop")->isEnabled());
        QVERIFY(control<QAction>(form, "ActionReadCoverter")->isEnabled());
        QVERIFY(control<QComboBox>(form, "ComboBoxO2")->isEnabled());
        QVERIFY(!form.log()->recording());
        QVERIFY(form.log()->hasData());
        QCOMPARE(part<ChartDashboard>(form)->dashboardColour(), 7139565);
        QVERIFY(unit->waitForEvent("stream-stop", 2000));
        // Stop switches autotuning off, even in the row that switched it on.
        QVERIFY(!control<QToolButton>(form, "SpeedButtonAutocorr")->isChecked());
        QVERIFY(!form.log()->settings().autocorrection);
        // Stop relocks the MAF limit and disables its bar, whether or not it was unlocked before
        // Start.
        QCOMPARE(part<LogPage>(form)->limitLock()->isChecked(), true);
        QCOMPARE(part<LogPage>(form)->limitBar()->isEnabled(), false);
        QVERIFY(sink.messages.isEmpty());
    }

    // Without a chosen port, Start only shows the port message and leaves every control as it was.
    void startWithoutAPortShowsTheMessage()
    {
        RecordingSink sink;
        ScopedMessageSink scoped(&sink);
        MainWindow form;
        // Any quick write to the table would show up here; Start must send none.
        int writes = 0;
        countQuickWrites(*form.mainTable(), writes);
        control<QAction>(form, "ActionStart")->trigger();
        // Exactly one message is shown, the port choice request.
        QCOMPARE(sink.messages, QStringList{kPortMessage});
        QVERIFY(control<QAction>(form, "ActionStart")->isEnabled());
        QVERIFY(control<QComboBox>(form, "ComboBoxO2")->isEnabled());
        QVERIFY(!form.log()->recording());
        QCOMPARE(writes, 0);
    }

    // Unplugged while live data runs, with autotuning sending corrections
    // and the stream's reader both failing on the lost port: one message,
    // that the port was lost, and the window back in the stopped state.
    void unplugMidStreamReturnsToStopped_data()
    {
        QTest::addColumn<bool>("autotuning");
        QTest::newRow("plain stream") << false;
        QTest::newRow("autotuning sends corrections") << true;
    }
    // The unit hangs up after a set number of frames; the window must then stop once, show one
    // message and clear the correction before that message appears.
    void unplugMidStreamReturnsToStopped()
    {
        QFETCH(bool, autotuning);
        // The message box runs an event loop of its own: by the time it
        // shows, live data must have stopped and the correction be back at 0.
        struct StateAtMessage : RecordingSink {
            // Records the text, then runs the probe while the message is still current, which
            // captures the window's state at the moment the box would show.
            void showMessage(const QString &text) override
            {
                RecordingSink::showMessage(text);
                if (atMessage)
                    atMessage();
            }
            std::function<void()> atMessage;
        } sink;
        ScopedMessageSink scoped(&sink);
        // Built from the demo configuration with a warm engine model, so that corrections can
        // start straight away.
        sim::Config config = sim::demoConfig();
        auto engine = std::make_shared<sim::EngineModel>(sim::demoEngine());
        engine->warmUpFrames = 0; // warm: the loop corrects from its first request
        config.engine = engine;
        // The autotuning row gets 400 frames before the hang-up instead of 60, leaving time for
        // the correction events checked at the end.
        config.hangupAfterFrames = autotuning ? 400 : 60;
        sim::Emulator unit(config);
        // Loads the demo image into the unit's RAM before the port opens.
        unit.setRam(sim::demoImage());
        const QString path = QString::fromStdString(unit.start());
        // Declared before the form and subscribed after it, so it counts broadcasts after the
        // window's own subscribers have handled them.
        StopCounter counter;
        MainWindow form;
        form.broadcaster()->subscribe(&counter);
        QVERIFY(chooseAndIdentify(form, path, unit));
        counter.stops = 0; // the table read stops live data too
        // Starts true so that, if the probe never runs, the later check that recording had stopped
        // fails.
        bool recordingAtMessage = true;
        // Starts outside the correction box's ±255 range so that, if the probe never runs, the
        // comparison with 0 fails.
        int correctionAtMessage = -1000;
        sink.atMessage = [&] {
            recordingAtMessage = form.log()->recording();
            correctionAtMessage = control<QSpinBox>(form, "UpDownCorrection")->value();
        };
        // Autotuning is switched on with automatic borders, which createdWithLiveControls shows
        // the window offers.
        if (autotuning)
            control<QToolButton>(form, "SpeedButtonAutocorr")->click();
        control<QAction>(form, "ActionStart")->trigger();
        QVERIFY(!control<QAction>(form, "ActionStart")->isEnabled());
        // Start being enabled again marks the return to the stopped state; the hang-up may take up
        // to 10 s to arrive.
        QTRY_VERIFY_WITH_TIMEOUT(control<QAction>(form, "ActionStart")->isEnabled(), 10000);
        QVERIFY(!control<QAction>(form, "ActionStop")->isEnabled());
        QVERIFY(control<QComboBox>(form, "ComboBoxO2")->isEnabled());
        QVERIFY(!form.log()->recording());
        QVERIFY(form.log()->hasData());
        // The reader and the correction sender both fail on the lost port, yet live data must be
        // stopped only once.
        QCOMPARE(counter.stops, 1);
        QCOMPARE(sink.messages, QStringList{kPortLostMessage});
        QVERIFY(!recordingAtMessage);
        QCOMPARE(correctionAtMessage, 0);
        QVERIFY(form.statusBar()->currentMessage().contains(QStringLiteral("the port was lost")));
        // A 300 ms wait, then the counts are checked again, so that a late failure cannot add a
        // second stop or a second message.
        QTest::qWait(300);
        QCOMPARE(counter.stops, 1);
        QCOMPARE(sink.messages.size(), 1);
        if (autotuning) { // the loop was sending corrections when the port went
            const std::vector<std::string> events = unit.events();
            // rfind with position 0 matches only at the start, so this looks for any event that
            // begins with "correction ".
            QVERIFY(std::any_of(events.begin(), events.end(),
                                [](const std::string &e) { return e.rfind("correction ", 0) == 0; }));
        }
    }

    // Closing the window during live data must end the stream on the unit and release the channel
    // without any message.
    void closingWhileRunningStopsTheStreamFirst()
    {
        RecordingSink sink;
        ScopedMessageSink scoped(&sink);
        sim::Emulator unit;
        const QString path = QString::fromStdString(unit.start());
        {
            MainWindow form;
            QVERIFY(chooseAndIdentify(form, path, unit));
            control<QAction>(form, "ActionStart")->trigger();
            QTRY_VERIFY_WITH_TIMEOUT(form.log()->count() > 10, 5000);
            // Cleared so that the stream-stop event looked for after the block can only come from
            // the close.
            unit.clearLog();
            form.close();
            QVERIFY(!form.log()->recording());
            // After close the window holds no channel.
            QVERIFY(!form.channel());
        }
        QVERIFY(unit.waitForEvent("stream-stop", 2000));
        QVERIFY(sink.messages.isEmpty());
    }

    // Closing with the manual borders pressed must raise them and send a correction of 0 while the
    // port is still open.
    void closingRaisesManualBordersBeforeReleasingThePort()
    {
        RecordingSink sink;
        ScopedMessageSink scoped(&sink);
        sim::Emulator unit;
        const QString path = QString::fromStdString(unit.start());
        {
            MainWindow form;
            QVERIFY(chooseAndIdentify(form, path, unit));
            control<QToolButton>(form, "SpeedButtonManualBorders")->click();
            QVERIFY(control<QToolButton>(form, "SpeedButtonManualBorders")->isChecked());
            // Pressing the borders sends a correction 0 of its own; the one
            // this test is after comes with the close.
            control<QSpinBox>(form, "UpDownCorrection")->setValue(7);
            // The correction of 7 must reach the unit before the log is cleared, so the next
            // correction event can only come from the close.
            QVERIFY(unit.waitForEvent("correction 7", 5000));
            unit.clearLog();
            form.close();
            // The close itself raises the manual-borders button.
            QVERIFY(!control<QToolButton>(form, "SpeedButtonManualBorders")->isChecked());
        }
        // Raising the borders put the unit's live correction back to 0.
        QVERIFY(unit.waitForEvent("correction 0", 2000));
        QVERIFY(sink.messages.isEmpty());
    }

    // Columns: the request's commit and discard flags and state colour, then the correction, slot
    // 45, the quick-write count and the cues expected afterwards.
    void autocorrectionRequestWithManualBordersUp_data()
    {
        QTest::addColumn<int>("commit");
        QTest::addColumn<int>("discard");
        QTest::addColumn<int>("colour");
        QTest::addColumn<int>("correction");
        QTest::addColumn<int>("point45");
        QTest::addColumn<int>("quickWrites");
        QTest::addColumn<QStringList>("played");
        // The correction starts at 3, the step is +1, point 45 outputs 45.
        QTest::newRow("step (fast phase)") << 0 << 0 << autotune::kFastColour << 4 << 45 << 0
                                           << QStringList{"corr.wav"};
        QTest::newRow("step (fine phase)") << 0 << 0 << autotune::kFineColour << 4 << 45 << 0
                                           << QStringList{"training.wav"};
        // A discard clears the correction to 0 and leaves slot 45 at 45.
        QTest::newRow("discard (forced idle)") << 0 << 1 << autotune::kForcedIdleColour << 0 << 45 << 0
                                               << QStringList{"forcedidle.wav"};
        QTest::newRow("discard (band too wide)") << 0 << 1 << autotune::kPulsationColour << 0 << 45 << 0
                                                 << QStringList{"puls.wav"};
        // A store's cue interrupts whatever plays: its state lasts one tick.
        QTest::newRow("commit") << 1 << 0 << autotune::kReadyColour << 0 << 49 << 1 << QStringList{"!ready.wav"};
        // With both flags set, the commit's result is expected: slot 49, one write and the ready
        // cue.
        QTest::newRow("commit wins over discard") << 1 << 1 << autotune::kReadyColour << 0 << 49 << 1
                                                  << QStringList{"!ready.wav"};
        // An idle colour still applies the step, giving 4, but plays no cue.
        QTest::newRow("idle: no cue") << 0 << 0 << autotune::kIdleColour << 4 << 45 << 0 << QStringList{};
        // 0x100 has a low byte of zero, so neither flag counts and the row behaves like a fast
        // step.
        QTest::newRow("flags read from their low byte") << 0x100 << 0x100 << autotune::kFastColour << 4 << 45 << 0
                                                        << QStringList{"corr.wav"};
    }
    // Broadcasts one autocorrection request with the manual borders up and checks that the window,
    // box, log, table and sounds all follow it.
    void autocorrectionRequestWithManualBordersUp()
    {
        QFETCH(int, commit);
        QFETCH(int, discard);
        QFETCH(int, colour);
        QFETCH(int, correction);
        QFETCH(int, point45);
        QFETCH(int, quickWrites);
        QFETCH(QStringList, played);
        RecordingSoundPlayer sounds;
        ScopedSoundPlayer soundsInstalled(&sounds);
        MainWindow form;
        Table &table = *form.mainTable();
        // rampTable makes slot 45 read 45, so a stored correction shows up as a changed value.
        rampTable(table);
        int writes = 0;
        countQuickWrites(table, writes);
        // The starting correction of 3, to which each row's expectations are relative.
        control<QSpinBox>(form, "UpDownCorrection")->setValue(3);

        MsgAutocorrection request;
        request.windowStart = 40;
        request.windowEnd = 50;
        request.step = 1;
        request.commit = std::uint32_t(commit);
        request.discard = std::uint32_t(discard);
        request.stateColour = colour;
        form.broadcaster()->broadcast(request);

        // With the borders up, the sliders take the request's window; the width label reads 50 −
        // 40 = 10.
        QCOMPARE(control<QSlider>(form, "TrackBarMafNach")->value(), 40);
        QCOMPARE(control<QSlider>(form, "TrackBarMafKon")->value(), 50);
        QCOMPARE(control<QLabel>(form, "LabelMafNach")->text(), QStringLiteral("40"));
        QCOMPARE(control<QLabel>(form, "LabelMafKon")->text(), QStringLiteral("50"));
        QCOMPARE(control<QLabel>(form, "LabelPulsations")->text(), QStringLiteral("10"));
        // The box, the panel, the log and the table must all hold the same correction.
        QCOMPARE(control<QSpinBox>(form, "UpDownCorrection")->value(), correction);
        QCOMPARE(control<QLabel>(form, "CorrPanel")->text(), QString::number(correction));
        QCOMPARE(form.log()->correctionValue(), correction);
        QCOMPARE(table.correctionValue(), correction);
        QCOMPARE(table.correctionWindowStart(), 40);
        QCOMPARE(table.correctionWindowEnd(), 50);
        QCOMPARE(table.slot(45), point45);
        QCOMPARE(writes, quickWrites);
        // The dashboard takes the request's state colour.
        QCOMPARE(part<ChartDashboard>(form)->dashboardColour(), colour);
        QCOMPARE(sounds.played, played);
    }

    // With the manual borders down, an autotuning request moves the window onto one learned point
    // found from end − 2; with autotuning off, nothing moves. A position of −1 marks rows where
    // the sliders keep their defaults of 0 and 255.
    void autocorrectionRequestWithManualBordersDown_data()
    {
        QTest::addColumn<bool>("autotuning");
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("position");
        // end 62 starts the search at 60, and point 60 is learned, so both sliders go to 60.
        QTest::newRow("autotuning on: first learned point from end - 2") << true << 62 << 60;
        // end 90 starts the search at 88, and there is no learned point from there up, so both
        // sliders go to 255.
        QTest::newRow("autotuning on: none learned above") << true << 90 << 255;
        QTest::newRow("autotuning off: nothing") << false << 62 << -1;
    }
    // Apart from the window position, the request is ignored: no correction change, no stored
    // value, no colour and no cue.
    void autocorrectionRequestWithManualBordersDown()
    {
        QFETCH(bool, autotuning);
        QFETCH(int, end);
        QFETCH(int, position);
        RecordingSoundPlayer sounds;
        ScopedSoundPlayer soundsInstalled(&sounds);
        MainWindow form;
        Table &table = *form.mainTable();
        rampTable(table);
        // Marks point 60 as learned, the only learned point above 30 in this table.
        table.learnedValues()[60] = 60;
        control<QToolButton>(form, "SpeedButtonManualBorders")->click();
        if (autotuning)
            control<QToolButton>(form, "SpeedButtonAutocorr")->click();
        control<QSpinBox>(form, "UpDownCorrection")->setValue(5);

        MsgAutocorrection request;
        request.windowStart = 30;
        request.windowEnd = end;
        request.step = 1;
        // Even with commit set, nothing is stored; slot 40 below still reads 40.
        request.commit = 1;
        request.stateColour = autotune::kReadyColour;
        form.broadcaster()->broadcast(request);

        // −1 maps to the defaults, 0 for the start and 255 for the end.
        QCOMPARE(control<QSlider>(form, "TrackBarMafNach")->value(), position < 0 ? 0 : position);
        QCOMPARE(control<QSlider>(form, "TrackBarMafKon")->value(), position < 0 ? 255 : position);
        // Nothing else of the request is used.
        QCOMPARE(control<QSpinBox>(form, "UpDownCorrection")->value(), 5);
        QCOMPARE(table.slot(40), 40);
        QCOMPARE(part<ChartDashboard>(form)->dashboardColour(), 7139565);
        QVERIFY(sounds.played.isEmpty());
    }

    // 255 changes nothing; any other value goes into the smoothing box, clears the correction and
    // sends one quick write. In the given rows 21 is silent, while 20 and 1 play an interrupting
    // countdown cue.
    void smoothingRequest_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("correction");
        QTest::addColumn<int>("quickWrites");
        QTest::addColumn<QStringList>("played");
        QTest::newRow("255: no change") << 255 << "" << 6 << 0 << QStringList{};
        QTest::newRow("21: box and quick write, no sound") << 21 << "21" << 0 << 1 << QStringList{};
        QTest::newRow("20: also the countdown cue, interrupting") << 20 << "20" << 0 << 1
                                                                  << QStringList{"!20.wav"};
        QTest::newRow("1") << 1 << "1" << 0 << 1 << QStringList{"!1.wav"};
    }
    // Sends one smoothing request and checks the smoothing box, the correction in the box and the
    // log, the write count and the cues.
    void smoothingRequest()
    {
        QFETCH(int, value);
        QFETCH(QString, box);
        QFETCH(int, correction);
        QFETCH(int, quickWrites);
        QFETCH(QStringList, played);
        RecordingSoundPlayer sounds;
        ScopedSoundPlayer soundsInstalled(&sounds);
        MainWindow form;
        auto *smoothMaf = form.findChild<QLineEdit *>(QStringLiteral("MaskEditSmoothMaf"));
        QVERIFY(smoothMaf);
        // Saved so that the no-change row can require the box to keep its original text.
        const QString before = smoothMaf->text();
        int writes = 0;
        countQuickWrites(*form.mainTable(), writes);
        // A correction of 6, which only the 255 row keeps.
        control<QSpinBox>(form, "UpDownCorrection")->setValue(6);

        MsgSmoothing request(value);
        form.broadcaster()->broadcast(request);

        // An empty box column means the text must not change.
        QCOMPARE(smoothMaf->text(), box.isEmpty() ? before : box);
        QCOMPARE(control<QSpinBox>(form, "UpDownCorrection")->value(), correction);
        QCOMPARE(form.log()->correctionValue(), correction);
        QCOMPARE(writes, quickWrites);
        QCOMPARE(sounds.played, played);
    }

    // Point 100 is learned and listed; the request moves the window to one position and may clear
    // learned points inside it.
    void correctionWindowRequest_data()
    {
        QTest::addColumn<bool>("clear");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("learned100");
        // Point 100 is learned and in the learned-point list.
        QTest::newRow("move only") << false << 100 << 100;
        QTest::newRow("move and clear the window") << true << 100 << 0;
        QTest::newRow("clear elsewhere leaves 100") << true << 120 << 100;
        // Position 0 is the table's Min in rampTable, and there the clear is refused, so point 100
        // survives.
        QTest::newRow("move, clear refused at Min") << true << 0 << 100;
    }
    // Sends one correction-window request and checks the sliders and the table's window, the
    // learned point at 100 and that the correction is left alone.
    void correctionWindowRequest()
    {
        QFETCH(bool, clear);
        QFETCH(int, position);
        QFETCH(int, learned100);
        MainWindow form;
        Table &table = *form.mainTable();
        rampTable(table);
        table.learnedValues()[100] = 100;
        // addLearnedPoint must accept point 100 so that the list holds it before the request
        // arrives.
        QVERIFY(table.addLearnedPoint(100));
        control<QSpinBox>(form, "UpDownCorrection")->setValue(2);

        MsgCorrectionWindow request(clear, position);
        form.broadcaster()->broadcast(request);

        // Both sliders sit on the position, so the width label reads 0.
        QCOMPARE(control<QSlider>(form, "TrackBarMafNach")->value(), position);
        QCOMPARE(control<QSlider>(form, "TrackBarMafKon")->value(), position);
        QCOMPARE(control<QLabel>(form, "LabelPulsations")->text(), QStringLiteral("0"));
        QCOMPARE(table.correctionWindowStart(), position);
        QCOMPARE(table.correctionWindowEnd(), position);
        QCOMPARE(table.learnedValues()[100], learned100);
        QCOMPARE(table.slot(281) == 100, learned100 == 100); // the list entry goes with it
        // Clearing removes only the learned mark; the slot value itself stays at 100 in every row.
        QCOMPARE(table.slot(100), 100);
        QCOMPARE(control<QSpinBox>(form, "UpDownCorrection")->value(), 2);
    }

    // The start never exceeds the end: moving one slider past the other drags the other along,
    // while moves that keep the order leave it alone.
    void windowTrackBarsKeepTheirOrder()
    {
        MainWindow form;
        control<QSlider>(form, "TrackBarMafKon")->setValue(80);
        control<QSlider>(form, "TrackBarMafNach")->setValue(100); // drags the end along
        QCOMPARE(control<QSlider>(form, "TrackBarMafKon")->value(), 100);
        control<QSlider>(form, "TrackBarMafKon")->setValue(60); // drags the start along
        QCOMPARE(control<QSlider>(form, "TrackBarMafNach")->value(), 60);
        control<QSlider>(form, "TrackBarMafKon")->setValue(90);
        QCOMPARE(control<QSlider>(form, "TrackBarMafNach")->value(), 60);
        // 90 − 60 = 30, and the table takes the same 60..90 window.
        QCOMPARE(control<QLabel>(form, "LabelPulsations")->text(), QStringLiteral("30"));
        QCOMPARE(form.mainTable()->correctionWindowStart(), 60);
        QCOMPARE(form.mainTable()->correctionWindowEnd(), 90);
    }

    // Pressing or raising the manual borders clears the correction; raising them also switches
    // autotuning off. The descending button reaches both tables and the log.
    void manualBordersAndDescendingButtons()
    {
        MainWindow form;
        control<QSpinBox>(form, "UpDownCorrection")->setValue(9);
        control<QToolButton>(form, "SpeedButtonManualBorders")->click();
        QVERIFY(!control<QToolButton>(form, "SpeedButtonAutocorr")->isHidden());
        // Pressing the borders took the correction from 9 to 0.
        QCOMPARE(control<QSpinBox>(form, "UpDownCorrection")->value(), 0);
        control<QToolButton>(form, "SpeedButtonAutocorr")->click();
        QVERIFY(form.log()->settings().autocorrection);
        control<QSpinBox>(form, "UpDownCorrection")->setValue(4);
        control<QToolButton>(form, "SpeedButtonManualBorders")->click(); // up again: autotuning off, still offered
        QVERIFY(!control<QToolButton>(form, "SpeedButtonAutocorr")->isHidden());
        QVERIFY(!control<QToolButton>(form, "SpeedButtonAutocorr")->isChecked());
        QVERIFY(!form.log()->settings().autocorrection);
        // Raising the borders took the correction from 4 to 0, in the box and in the log.
        QCOMPARE(control<QSpinBox>(form, "UpDownCorrection")->value(), 0);
        QCOMPARE(form.log()->correctionValue(), 0);

        control<QToolButton>(form, "SpeedButtonToyota")->click();
        QVERIFY(form.mainTable()->descending());
        QVERIFY(form.compareTable()->descending());
        QVERIFY(form.log()->settings().descending);
        control<QToolButton>(form, "SpeedButtonToyota")->click();
        QVERIFY(!form.mainTable()->descending());
        QVERIFY(!form.log()->settings().descending);
    }

    // For each sensor type, the reference equals the maximum minus the position: 51 − 25 = 26 for
    // 0-1V, 255 − 127 = 128 for 0-5V, and 255 − 108 = 147 for the air-fuel sensors, labelled 14.7.
    void sensorTypeChange_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("reference");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("percent");
        QTest::newRow("0-1V Signal") << 0 << 51 << 25 << 26 << "0.51V" << " ";
        QTest::newRow("Innovate MTX-L") << 1 << 255 << 108 << 147 << "14.7" << "0%";
        QTest::newRow("0-5V Signal") << 2 << 255 << 127 << 128 << "2.50V" << " ";
        QTest::newRow("AEM 30-4110") << 3 << 255 << 108 << 147 << "14.7" << "0%";
        QTest::newRow("AEM 30-0300") << 4 << 255 << 108 << 147 << "14.7" << "0%";
    }
    // Switching the sensor resets both set-point sliders, the reference edit and its labels, and
    // hands the log the new type and reference.
    void sensorTypeChange()
    {
        QFETCH(int, type);
        QFETCH(int, maximum);
        QFETCH(int, position);
        QFETCH(int, reference);
        QFETCH(QString, label);
        QFETCH(QString, percent);
        MainWindow form;
        // 999 is written first so that the rewrite of the edit on a sensor change can be seen.
        control<QLineEdit>(form, "MaskEditO2REF")->setText(QStringLiteral("999"));
        // From another type, so that the change handler runs for every row.
        control<QComboBox>(form, "ComboBoxO2")->setCurrentIndex(type == 0 ? 1 : 0);
        control<QComboBox>(form, "ComboBoxO2")->setCurrentIndex(type);
        QCOMPARE(control<QSlider>(form, "TrackBarRefO2")->maximum(), maximum);
        QCOMPARE(control<QSlider>(form, "TrackBarRefO2")->value(), position);
        QCOMPARE(control<QSlider>(form, "TrackBarLogO2Target")->maximum(), maximum);
        QCOMPARE(control<QSlider>(form, "TrackBarLogO2Target")->value(), position);
        // The edit is rewritten with the new reference.
        QCOMPARE(control<QLineEdit>(form, "MaskEditO2REF")->text(), QString::number(reference));
        QCOMPARE(control<QLabel>(form, "LabelRefO2")->text(), label);
        QCOMPARE(control<QLabel>(form, "LabelRefO2FromDashInPercent")->text(), percent);
        // The live reference and the log target both take the same value after a change.
        QCOMPARE(form.log()->settings().o2RefLive, reference);
        QCOMPARE(form.log()->settings().o2Target, reference);
        QCOMPARE(form.log()->sensorType(), type);
    }

    // The log target may not be leaner than the reference: on an air-fuel sensor, higher means
    // leaner.
    void o2TargetStaysOnTheRichSide()
    {
        MainWindow form;
        control<QComboBox>(form, "ComboBoxO2")->setCurrentIndex(4); // air-fuel ratio: leaner is higher
        control<QSlider>(form, "TrackBarLogO2Target")->setValue(255 - 160); // 16.0, leaner than 14.7
        // 16.0 is leaner than 14.7, so the target is pulled back to position 108, which is 255 −
        // 147.
        QCOMPARE(control<QSlider>(form, "TrackBarLogO2Target")->value(), 108);
        QCOMPARE(control<QLabel>(form, "LabelRefO2Log")->text(), QStringLiteral("14.7"));
        QCOMPARE(form.log()->settings().o2Target, 147);
        // A reference of 14.0 at position 115 is richer still, so the target follows it to 115.
        control<QSlider>(form, "TrackBarRefO2")->setValue(255 - 140); // reference 14.0 pulls the target along
        QCOMPARE(control<QSlider>(form, "TrackBarLogO2Target")->value(), 255 - 140);
        // 14.7 and 14.0 are 7 tenths apart, which shows as 5%.
        QCOMPARE(control<QLabel>(form, "LabelLogMixtuePercent")->text(), QStringLiteral("5%"));
        QCOMPARE(control<QLineEdit>(form, "MaskEditO2REF")->text(), QStringLiteral("147")); // only a sensor change rewrites it
    }

    // The reference edit accepts digits only: one message for each rejected key, no message for
    // editing keys, and a tooltip set when the mouse enters.
    void o2RefEditTakesDigitsAndEnterOnly()
    {
        RecordingSink sink;
        ScopedMessageSink scoped(&sink);
        MainWindow form;
        control<QLineEdit>(form, "MaskEditO2REF")->clear();
        QTest::keyClicks(control<QLineEdit>(form, "MaskEditO2REF"), QStringLiteral("1x4"));
        QTest::keyClick(control<QLineEdit>(form, "MaskEditO2REF"), Qt::Key_Return);
        // The x is rejected and Return adds nothing, so "1x4" leaves "14".
        QCOMPARE(control<QLineEdit>(form, "MaskEditO2REF")->text(), QStringLiteral("14"));
        QCOMPARE(sink.messages, QStringList{QString::fromUtf8("Ай-ай-ай, это не циферка! This is not digit!!!")});
        QTest::keyClick(control<QLineEdit>(form, "MaskEditO2REF"), Qt::Key_Left);
        QTest::keyClick(control<QLineEdit>(form, "MaskEditO2REF"), Qt::Key_Delete);
        // Left then Delete removes the 4 without a message, since the message count stays at one.
        QCOMPARE(control<QLineEdit>(form, "MaskEditO2REF")->text(), QStringLiteral("1"));
        QCOMPARE(sink.messages.size(), 1);
        // Its hint is the value for the selected sensor, set when the mouse enters.
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(control<QLineEdit>(form, "MaskEditO2REF"), &enter);
        // With the 0-5V sensor selected, the value 1 is shown as 0.02 V.
        QCOMPARE(control<QLineEdit>(form, "MaskEditO2REF")->toolTip(), QStringLiteral("0.02 V"));
    }

    // An 11 × 11 grid: column 0 and row 10 are the axes, and row 10, column 0 is a grey corner
    // that cannot be edited. The fill button writes the reference into the value cells only, and
    // the tooltip shows the current cell's value for the selected sensor.
    void o2TargetGrid()
    {
        MainWindow form;
        QTableWidget *grid = control<QTableWidget>(form, "StringGridO2Table");
        QCOMPARE(grid->rowCount(), 11);
        QCOMPARE(grid->columnCount(), 11);
        QVERIFY(!(grid->item(10, 0)->flags() & Qt::ItemIsEditable));
        QVERIFY(grid->item(10, 1)->flags() & Qt::ItemIsEditable);
        QVERIFY(grid->item(3, 0)->flags() & Qt::ItemIsEditable);
        QCOMPARE(grid->item(10, 0)->background().color(), QColor(128, 128, 128));
        // Cells on the same axis share a colour, and the two axes use different colours.
        QCOMPARE(grid->item(3, 0)->background().color(), grid->item(9, 0)->background().color());
        QCOMPARE(grid->item(10, 5)->background().color(), grid->item(10, 10)->background().color());
        QVERIFY(grid->item(3, 0)->background().color() != grid->item(10, 5)->background().color());
        // Value cells have no background brush.
        QCOMPARE(grid->item(3, 5)->background().style(), Qt::NoBrush);

        grid->item(10, 4)->setText(QStringLiteral("3000"));
        // The fill takes the digits of "14x" as 14.
        control<QLineEdit>(form, "MaskEditO2REF")->setText(QStringLiteral("14x"));
        control<QPushButton>(form, "ButtonFillLoadTableWithO2RefValue")->click();
        for (int row = 0; row < 10; ++row)
            for (int col = 1; col < 11; ++col)
                QCOMPARE(grid->item(row, col)->text(), QStringLiteral("14"));
        // The axis cells keep their contents: 3000 stays, and the empty cell stays empty.
        QCOMPARE(grid->item(10, 4)->text(), QStringLiteral("3000"));
        QCOMPARE(grid->item(4, 0)->text(), QString());

        // Hints: a value cell shows its value for the sensor, an axis cell none.
        control<QComboBox>(form, "ComboBoxO2")->setCurrentIndex(1);
        grid->item(2, 3)->setText(QStringLiteral("147"));
        grid->setCurrentCell(2, 3);
        // With the MTX-L sensor, the value 147 shows as 14.70 AFR.
        QCOMPARE(grid->toolTip(), QStringLiteral("14.70 AFR"));
        grid->setCurrentCell(10, 3);
        QCOMPARE(grid->toolTip(), QString());
        control<QComboBox>(form, "ComboBoxO2")->setCurrentIndex(2);
        grid->setCurrentCell(5, 5);
        // Cell (5, 5) still holds the 14 from the fill, shown as 0.27 V for the 0-5V sensor.
        QCOMPARE(grid->toolTip(), QStringLiteral("0.27 V"));
    }

    // While the lock is on, the bar is ignored; once unlocked, a position of 55 becomes a limit of
    // 255 − 55 = 200 in the log, its label and the table.
    void logLimitFollowsTheLock()
    {
        MainWindow form;
        part<LogPage>(form)->limitBar()->setValue(155); // locked: nothing taken
        QCOMPARE(form.log()->settings().mafLimit, 0);
        part<LogPage>(form)->limitLock()->click();
        QVERIFY(part<LogPage>(form)->limitBar()->isEnabled());
        part<LogPage>(form)->limitBar()->setValue(55);
        QCOMPARE(form.log()->settings().mafLimit, 200);
        QCOMPARE(form.findChild<QLabel *>(QStringLiteral("Label30"))->text(), QStringLiteral("200"));
        QCOMPARE(form.mainTable()->maxMafPosition(), 200);
    }

    // Spread passes straight through, and the window sliders are inverted: 1001 − 801 = 200 for
    // the fast window and 1010 − 510 = 500 for the fine window. Each period is a tenth of its
    // window, giving 20 and 50.
    void autotuningOptionsReachTheLog()
    {
        MainWindow form;
        control<QSpinBox>(form, "UpDown1")->setValue(25);
        QCOMPARE(form.log()->settings().maxMafSpread, 25);
        control<QSlider>(form, "TrackBarB")->setValue(1001 - 200);
        QCOMPARE(form.log()->settings().fastWindow, 200);
        QCOMPARE(form.log()->settings().fastPeriod, 20);
        QCOMPARE(control<QLabel>(form, "LabelTrackBarB")->text(), QStringLiteral("200"));
        control<QSlider>(form, "TrackBarT")->setValue(1010 - 500);
        QCOMPARE(form.log()->settings().fineWindow, 500);
        QCOMPARE(form.log()->settings().finePeriod, 50);
    }
};

// Builds the application object QtTest needs, then runs every slot, with each data row run
// separately.
QTEST_MAIN(TestWindowLive)
#include "tst_window_live.moc"
