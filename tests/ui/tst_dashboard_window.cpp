// The dashboard as the main window wires it: controls found by name on their
// pages, dashboard records and autotuning colours reaching the view and the
// chart, a press on the chart moving the correction window; and the cue files.
#include <QtTest>

#include <QGroupBox>
#include <QLabel>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>

#include "app/SoundEffectPlayer.h"
#include "app/MainWindow.h"
#include "app/WindowTestHelpers.h"
#include "link/MessageSink.h"
#include "log/SoundPlayer.h"
#include "sim/Emulator.h"
#include "table/TableCommon.h"
#include "ui/ChartDashboard.h"
#include "ui/DashboardView.h"
#include "ui/Gauge.h"

// Each slot builds its own MainWindow. initTestCase moves the working directory into a temporary
// folder that is removed together with workDir_, so relative paths used during the run resolve
// inside it. init calls startAfresh before every slot.
class TestDashboardWindow : public QObject {
    Q_OBJECT
    QTemporaryDir workDir_;

private slots:
    // QDir::setCurrent returns false when the folder cannot be entered, and QVERIFY then fails at
    // once instead of letting the slots run elsewhere.
    void initTestCase() { QVERIFY(QDir::setCurrent(workDir_.path())); }
    void init() { startAfresh(); }

    void controlsByNameOnTheirPages()
    {
        // The sink collects messages while scoped is alive, and the slot ends by requiring it
        // empty, so building the window must report nothing.
        RecordingSink sink;
        ScopedMessageSink scoped(&sink);
        MainWindow form;
        // The chart is looked up by object name under the dashboard page, and must be the same
        // object that part<ChartDashboard> hands back.
        auto *chart = control<QWidget>(form, "DashboardTabSheet")->findChild<ChartDashboard *>(QStringLiteral("ChartDashboard"));
        QVERIFY(chart);
        QCOMPARE(chart, part<ChartDashboard>(form));
        for (const char *name : {"GaugeO2", "GaugeAuxOut", "GaugeMarker", "GaugeRpm", "GaugeTps"})
            QVERIFY2(control<QWidget>(form, "DashboardTabSheet")->findChild<Gauge *>(QLatin1String(name)), name);
        for (const char *name : {"LabelO2Val", "LabelRpmDash", "LabelTpsDash", "LabelMaxMaf", "LabelMaxOut", "ECTLabel",
                                 "LabelAuxOutValue", "IdleSwOnImage", "IdleSwOffImage", "FullSwOnImage",
                                 "FullSwOffImage", "EngineCold", "EngineHot"})
            QVERIFY2(control<QWidget>(form, "DashboardTabSheet")->findChild<QLabel *>(QLatin1String(name)), name);
        // A second set of gauges lives in GroupBox5 on TabSheet1 under its own names, so they are
        // looked up there and not on the dashboard page.
        auto *factory = control<QWidget>(form, "TabSheet1")->findChild<QGroupBox *>(QStringLiteral("GroupBox5"));
        QVERIFY(factory);
        for (const char *name : {"GaugeO2_1", "GaugeConv", "GaugeMaf_1", "GaugeTps_1"})
            QVERIFY2(factory->findChild<Gauge *>(QLatin1String(name)), name);
        // A freshly built window's chart starts in the idle dashboard colour.
        QCOMPARE(chart->dashboardColour(), MainWindow::kIdleDashboardColour);
        QVERIFY(sink.messages.isEmpty());
    }

    void dashboardRecordReachesTheView()
    {
        MainWindow form;
        // Only converter, maf and rpm are set; the other fields keep their defaults.
        MsgDashData record;
        record.converter = 255;
        record.maf = 77;
        record.rpm = 2500;
        form.broadcaster()->broadcast(record);
        // One broadcast reaches both places: rpm shows as a bare number in the view, and maf 77
        // shows in the label and as the main table's max MAF position.
        QCOMPARE(part<DashboardView>(form)->LabelRpmDash->text(), QStringLiteral("2500"));
        QCOMPARE(part<DashboardView>(form)->LabelMaxMaf->text(), QStringLiteral("MaxMaf=77"));
        QCOMPARE(form.mainTable()->maxMafPosition(), 77);
        // No sensor record read yet: angle 0; the reference voltage is 5 V.
        QCOMPARE(part<ChartDashboard>(form)->xAxis->label(), QString::fromUtf8("α= 0°  MainOut=5V"));
    }

    // Colours come as ints with red in the low byte. 255 gives (255,0,0), 8421504 = 0x808080 gives
    // grey 128, 15780518 = 0xF0CAA6 gives (0xA6,0xCA,0xF0), and 0x123456 gives (0x56,0x34,0x12).
    void stateColourBecomesTheGradient_data()
    {
        QTest::addColumn<bool>("manualBorders");
        QTest::addColumn<int>("colour");
        QTest::addColumn<QColor>("middle");
        QTest::addColumn<QStringList>("played");
        QTest::newRow("pulsation") << false << 255 << QColor(255, 0, 0) << QStringList{"puls.wav"};
        QTest::newRow("ready") << false << 8421504 << QColor(128, 128, 128) << QStringList{"ready.wav"};
        QTest::newRow("forced idle") << false << 15780518 << QColor(0xA6, 0xCA, 0xF0) << QStringList{"forcedidle.wav"};
        QTest::newRow("other colour: no cue") << false << 0x123456 << QColor(0x56, 0x34, 0x12) << QStringList{};
        // With manual borders down, the state colour does not reach the chart: the middle stays at
        // the idle (237,240,108) and no cue plays.
        QTest::newRow("manual borders down: colour kept") << true << 255 << QColor(237, 240, 108) << QStringList{};
    }
    void stateColourBecomesTheGradient()
    {
        QFETCH(bool, manualBorders);
        QFETCH(int, colour);
        QFETCH(QColor, middle);
        QFETCH(QStringList, played);
        // sounds records the names of the cues it is asked to play, for as long as installed keeps
        // it in place.
        RecordingSoundPlayer sounds;
        ScopedSoundPlayer installed(&sounds);
        MainWindow form;
        if (manualBorders)
            control<QToolButton>(form, "SpeedButtonManualBorders")->click();
        MsgAutocorrection request;
        // The window 40..60 goes out with the colour in a single autocorrection request.
        request.windowStart = 40;
        request.windowEnd = 60;
        request.stateColour = colour;
        form.broadcaster()->broadcast(request);
        QCOMPARE(part<ChartDashboard>(form)->middleColour(), middle);
        // Cues never interrupt one still playing (no "!").
        QCOMPARE(sounds.played, played);
        // Stop live data brings the idle colour back.
        MsgStopLiveData stop;
        form.broadcaster()->broadcast(stop);
        QCOMPARE(part<ChartDashboard>(form)->middleColour(), QColor(237, 240, 108));
    }

    void pressOnTheChartMovesTheWindow()
    {
        MainWindow form;
        // Every slot is first set to its own index, so the curve at input 120 has the value 120.
        // The learned list is cleared before min, max and kick are set and the list is rebuilt.
        Table &table = *form.mainTable();
        // Learned: 0, 10, 200, 240; none within 9 codes of 120.
        for (int i = 0; i < 256; ++i)
            table.setSlot(i, i);
        for (int k = 0; k < tbl::kLearnedListSize; ++k)
            table.setSlot(tbl::kSlotLearnedList + k, 0);
        table.setSlot(tbl::kSlotMin, 10);
        table.setSlot(tbl::kSlotMax, 240);
        table.setSlot(tbl::kSlotKick, 200);
        table.rebuildLearned();
        table.refresh();
        // The chart must be on screen and exposed, and replotted, before inputPixel and valuePixel
        // map codes to real pixels.
        control<QTabWidget>(form, "MainPageControl")->setCurrentWidget(control<QWidget>(form, "DashboardTabSheet"));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        ChartDashboard *chart = part<ChartDashboard>(form);
        chart->replot();
        const QPoint pos(qRound(chart->inputPixel(120)), qRound(chart->valuePixel(120)));
        QTest::mousePress(chart, Qt::LeftButton, {}, pos);
        // A press away from learned points grabs the chart and moves both ends of the window to
        // 120, which the sliders and the table show alike.
        QVERIFY(chart->grabbed());
        QCOMPARE(control<QSlider>(form, "TrackBarMafNach")->value(), 120);
        QCOMPARE(control<QSlider>(form, "TrackBarMafKon")->value(), 120);
        QCOMPARE(table.correctionWindowStart(), 120);
        // The release ends the grab, so nothing stays held when the window is destroyed.
        QTest::mouseRelease(chart, Qt::LeftButton, {}, pos);
    }

    void dragOnTheChartReachesTheUnit()
    {
        RecordingSink sink;
        ScopedMessageSink scoped(&sink);
        MainWindow form;
        // The demo unit is chosen through the port list. Waiting up to 2 s for its first read lets
        // the table hold the unit's data before the chart is used.
        form.choosePort(QString::fromLatin1(MainWindow::kDemoUnitEntry));
        sim::Emulator *unit = form.demoUnit();
        QVERIFY(unit && unit->waitForEvent("read", 2000));
        control<QTabWidget>(form, "MainPageControl")->setCurrentWidget(control<QWidget>(form, "DashboardTabSheet"));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        ChartDashboard *chart = part<ChartDashboard>(form);
        chart->replot();
        Table &table = *form.mainTable();
        // The drag starts on the learned point nearest code 128, and the test fails if there is
        // none.
        const std::optional<int> n = chart->nearestLearned(128);
        QVERIFY(n);
        const int before = table.slot(*n);
        // The value moves 40 toward the middle so it stays within 0..255: 200 becomes 160, and 50
        // becomes 90.
        const int after = before > 127 ? before - 40 : before + 40;
        // The drag is purely vertical, at the learned point's input column.
        const QPoint press(qRound(chart->inputPixel(*n)), qRound(chart->valuePixel(before)));
        const QPoint to(press.x(), qRound(chart->valuePixel(after)));
        // The unit's log is cleared just before the press, so the quick-write waited for below
        // follows this drag.
        unit->clearLog();
        QTest::mousePress(chart, Qt::LeftButton, {}, press);
        QVERIFY(chart->grabbed());
        QTest::mouseMove(chart, to);
        QTest::mouseRelease(chart, Qt::LeftButton, {}, to);
        // A difference of 1 is allowed for pixel rounding. The index checked is n, raised to
        // learnedStart when it lies below it.
        QVERIFY(std::abs(table.slot(std::max(*n, table.learnedStart())) - after) <= 1);
        QVERIFY(unit->waitForEvent("quick-write", 2000));
        QVERIFY(sink.messages.isEmpty());
        part<ChartDashboard>(form)->setFocus(); // the port chooser keeps no focus while the window goes
    }

    void cueFilesArePresentAndSmall()
    {
        // Each language needs 25 cues: five named ones plus the numbers 1 to 20.
        const QStringList names = {"puls", "corr", "training", "ready", "forcedidle"};
        for (const char *language : {"En", "Ru"}) {
            QStringList files;
            for (const QString &n : names)
                files << n + ".wav";
            for (int i = 1; i <= 20; ++i)
                files << QString::number(i) + ".wav";
            for (const QString &file : files) {
                QFile wav(QStringLiteral(TARVIX_SOURCE_DIR "/Sound/") + QLatin1String(language) + '/' + file);
                QVERIFY2(wav.open(QIODevice::ReadOnly), qPrintable(wav.fileName()));
                // These fields sit in the standard 44-byte WAV header: "RIFF" at 0 and "WAVE" at
                // 8. Byte 22 is the low byte of the channel count and byte 34 the low byte of bits
                // per sample.
                const QByteArray head = wav.read(44);
                QVERIFY2(head.startsWith("RIFF") && head.mid(8, 4) == "WAVE", qPrintable(wav.fileName()));
                QCOMPARE(quint8(head[22]), quint8(1));  // mono
                QCOMPARE(quint8(head[34]), quint8(16)); // 16-bit
                QVERIFY(wav.size() < 200000);
            }
        }
    }

    // A cue whose file is missing starts nothing; one that is there starts.
    void missingCueFilePlaysNothing()
    {
        // The lambda captures folder by reference, so each later assignment changes where the
        // player looks.
        QString folder = QStringLiteral("NoSuchFolder/");
        SoundEffectPlayer player([&folder] { return folder; });
        player.play(QStringLiteral("ready.wav"), false);
        player.play(QStringLiteral("20.wav"), true);
        QCOMPARE(player.playing(), QString());
        folder = QStringLiteral(TARVIX_SOURCE_DIR "/Sound/En/");
        player.play(QStringLiteral("ready.wav"), true);
        QCOMPARE(QFileInfo(player.playing()).canonicalFilePath(),
                 QFileInfo(QStringLiteral(TARVIX_SOURCE_DIR "/Sound/En/ready.wav")).canonicalFilePath());
        folder = QStringLiteral("NoSuchFolder/");
        player.play(QStringLiteral("corr.wav"), true);
        QVERIFY(player.playing().endsWith(QStringLiteral("ready.wav"))); // nothing new started
    }
};

// QTEST_MAIN supplies main, and the moc include is needed because the Q_OBJECT class is declared
// in this .cpp.
QTEST_MAIN(TestDashboardWindow)
#include "tst_dashboard_window.moc"
