// Throttle sensor settings without a window: presets, the panel's value
// texts, the window start in the point modes, the auxiliary pair, the
// calibration record bytes and the pedal calibration.
#include <QtTest>

#include "throttle/CorrectionWindow.h"

#include "table/Table.h"
#include "throttle/SensorRecord.h"
#include "throttle/ThrottleSettings.h"
#include "throttle/TpsCalibration.h"

namespace {
// Output = input on all 256 points, Min 10, Kick 128, Max 255.
void ramp(Table &t)
{
    // Each point's output is set to its own index, so the table passes input straight through; the
    // three limit slots are then given fixed values that later expectations rely on: Min 10, Kick
    // 128, Max 255.
    for (int i = 0; i < 256; ++i)
        t.setSlot(i, i);
    t.setSlot(tbl::kSlotMin, 10);
    t.setSlot(tbl::kSlotKick, 128);
    t.setSlot(tbl::kSlotMax, 255);
}
} // namespace

class TestThrottleSettings : public QObject {
    Q_OBJECT
private slots:
    void presets_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("direction"); // -1: unchanged
        QTest::addColumn<int>("calSide");
        QTest::addColumn<int>("invert");    // -1: unchanged, else both boxes
        QTest::addColumn<int>("angle");
        // Index -1 selects no preset, so every optional field stays empty and reads as -1, while
        // the angle still comes back as 90.
        QTest::newRow("none selected") << -1 << -1 << -1 << -1 << 90;
        QTest::newRow("Pajero/Delica 4M40") << 0 << 0 << 1 << 0 << 45;
        QTest::newRow("Pajero/Delica 4M40 EFI") << 1 << 0 << 1 << 0 << 60;
        QTest::newRow("Mazda WL-T") << 2 << 1 << 1 << 0 << 45;
        QTest::newRow("Isuzu") << 3 << 0 << 1 << 0 << 45;
        QTest::newRow("Nissan") << 4 << 0 << 1 << 1 << 45;
        QTest::newRow("Korvel") << 5 << 0 << 0 << 0 << 90;
    }
    void presets()
    {
        QFETCH(int, index);
        QFETCH(int, direction);
        QFETCH(int, calSide);
        QFETCH(int, invert);
        QFETCH(int, angle);
        // Empty optionals are turned into -1 so that a data row can state "left unchanged" in a
        // plain int column.
        const kma::Preset p = kma::preset(index);
        QCOMPARE(p.direction.value_or(-1), direction);
        QCOMPARE(p.calSide.value_or(-1), calSide);
        // Both invert flags are checked against the same column, so a preset must set both or
        // neither, and both to the same value.
        QCOMPARE(p.invertIdle.has_value() ? int(*p.invertIdle) : -1, invert);
        QCOMPARE(p.invertFull.has_value() ? int(*p.invertFull) : -1, invert);
        QCOMPARE(p.angle, angle);
        // Six names, matching the six preset rows with indices 0 to 5.
        QCOMPARE(kma::sensorTypeNames().size(), 6);
    }

    // Voltages of the main output at the points through the reference
    // voltage; the auxiliary pair always on the 5 V scale.
    void panelValues()
    {
        // Worked numbers on the 5 V reference: 40 gives 40 * 5 / 255 = 0.784, shown as "0.78V"; 10
        // gives 0.196, shown as "0.2V"; 255 gives "5V". So the texts keep two decimals and drop
        // trailing zeros.
        Table t;
        ramp(t);
        t.setSlot(tbl::kSlotIdleSwitch, 40);
        t.setSlot(tbl::kSlotFullSwitch, 200);
        // auxMin is read from the second slot of the auxiliary block and auxMax from the fourth;
        // the first and third slots do not show up in these texts.
        t.setSlot(tbl::kSlotAuxFirst + 1, 128);
        t.setSlot(tbl::kSlotAuxFirst + 3, 255);
        kma::PanelValues v = kma::panelValues(t);
        QCOMPARE(v.idleSwitch, QStringLiteral("0.78V"));
        QCOMPARE(v.fullSwitch, QStringLiteral("3.92V"));
        QCOMPARE(v.max, QStringLiteral("5V"));
        QCOMPARE(v.kick, QStringLiteral("2.51V"));
        QCOMPARE(v.min, QStringLiteral("0.2V"));
        QCOMPARE(v.auxMin, QStringLiteral("2.51V"));
        QCOMPARE(v.auxMax, QStringLiteral("5V"));
        QCOMPARE(v.ref, QStringLiteral("Ref: 5V"));
        // Halving the reference halves the main output's texts, but auxMax stays at 5V because the
        // auxiliary pair ignores the reference.
        t.setReferenceVoltage(2.5f);
        v = kma::panelValues(t);
        QCOMPARE(v.max, QStringLiteral("2.5V"));
        QCOMPARE(v.auxMax, QStringLiteral("5V"));
        QCOMPARE(kma::smoothingLabel(80), QStringLiteral("TPS signal smoothing: 80"));
        // The second argument selects the Russian wording of the same label.
        QCOMPARE(kma::smoothingLabel(80, true), QString::fromUtf8("Сглаживание  сигнала датчика: 80"));
    }

    void windowStartByMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("moved");    // where the track bar was moved
        QTest::addColumn<int>("shown");    // where the window stands then
        QTest::addColumn<QList<int>>("after"); // 264, 265, 267, 268, 273, 274, 275, 276 after
        // The values written into the watched slots before the move; a row that expects these back
        // asserts that its mode wrote nothing there.
        const QList<int> untouched{30, 30, 220, 220, 20, 100, 180, 200};
        QTest::newRow("main: nothing written") << int(EditMain) << 40 << 40 << untouched;
        QTest::newRow("idle switch at 40") << int(EditIdleSw) << 40 << 40 << QList<int>{40, 40, 220, 220, 20, 100, 180, 200};
        QTest::newRow("full switch at 150") << int(EditFullSw) << 150 << 150 << QList<int>{30, 30, 150, 150, 20, 100, 180, 200};
        // Aux min writes only the first slot of its pair, 273; 274 keeps 100.
        QTest::newRow("aux min at 50") << int(EditAuxMin) << 50 << 50 << QList<int>{30, 30, 220, 220, 50, 100, 180, 200};
        // Aux min may not pass the current aux max in 275 (180), so a move to 190 is clamped to
        // 180 and 180 is written.
        QTest::newRow("aux min above the upper end") << int(EditAuxMin) << 190 << 180
                                                     << QList<int>{30, 30, 220, 220, 180, 100, 180, 200};
        // The reverse case: aux max may not fall below the aux min in 273 (20), so 5 becomes 20.
        QTest::newRow("aux max below the lower end") << int(EditAuxMax) << 5 << 20
                                                     << QList<int>{30, 30, 220, 220, 20, 100, 20, 200};
        // With ramp's Kick at 128, Max cannot go below Kick and Min cannot go above it. Kick
        // itself is held at or above Min (10).
        QTest::newRow("max held at Kick") << int(EditMax) << 100 << 128 << untouched;
        QTest::newRow("min held at Kick") << int(EditMin) << 140 << 128 << untouched;
        QTest::newRow("kick held between Min and Max") << int(EditKick) << 5 << 10 << untouched;
    }
    void windowStartByMode()
    {
        QFETCH(int, mode);
        QFETCH(int, moved);
        QFETCH(int, shown);
        QFETCH(QList<int>, after);
        Table t;
        ramp(t);
        const int slotList[8] = {264, 265, 267, 268, 273, 274, 275, 276};
        const int before[8] = {30, 30, 220, 220, 20, 100, 180, 200};
        for (int k = 0; k < 8; ++k)
            t.setSlot(slotList[k], before[k]);
        CorrectionWindowState w;
        w.editMode = mode;
        // The raw position is set first, and windowStartMoved then clamps it in place and writes
        // the table for the current mode.
        w.setWindowStart(moved);
        kma::windowStartMoved(t, w);
        QCOMPARE(w.windowStart, shown);
        // In a point mode the window shrinks to a single point, so its end has to follow the
        // clamped start. Main mode is not checked for this.
        if (mode != EditMain)
            QCOMPARE(w.windowEnd, shown);
        for (int k = 0; k < 8; ++k)
            QCOMPARE(t.slot(slotList[k]), after[k]);
        // Every mode in the enum range from EditIdleSw through EditKick must report a window
        // position for the table.
        if (mode >= EditIdleSw && mode <= EditKick)
            QCOMPARE(kma::modeWindowPosition(t, mode).has_value(), true);
    }

    // Kick mode holds the window start between Min and Max, also on an image
    // (a file, a unit) whose Min lies above its Max; the image is not touched.
    void kickWindowBetweenMinAndMax_data()
    {
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("moved");
        // Where Min lies above Max, the test does not fix the exact point; the range check below
        // covers every row.
        QTest::addColumn<int>("shown"); // -1: anywhere between the two
        QTest::newRow("inside") << 10 << 200 << 120 << 120;
        QTest::newRow("below Min") << 10 << 200 << 5 << 10;
        QTest::newRow("above Max") << 10 << 200 << 250 << 200;
        QTest::newRow("Min equals Max") << 90 << 90 << 200 << 90;
        QTest::newRow("Min above Max, start below both") << 200 << 50 << 10 << -1;
        QTest::newRow("Min above Max, start between") << 200 << 50 << 120 << -1;
        QTest::newRow("Min above Max, start above both") << 200 << 50 << 250 << -1;
        QTest::newRow("Min above Max, start at 255") << 200 << 50 << 255 << -1;
        // Extreme bounds: Min at the top, Max near the bottom and the start at 0.
        QTest::newRow("Min above Max, start at 0") << 255 << 1 << 0 << -1;
    }
    void kickWindowBetweenMinAndMax()
    {
        QFETCH(int, min);
        QFETCH(int, max);
        QFETCH(int, moved);
        QFETCH(int, shown);
        Table t;
        ramp(t);
        t.setSlot(tbl::kSlotMin, min);
        t.setSlot(tbl::kSlotMax, max);
        t.setSlot(tbl::kSlotKick, 100);
        // A copy taken before the move, so that the last check proves the clamp only moves the
        // window and never rewrites Min, Max or Kick.
        const TableImage before = t.image(1);
        CorrectionWindowState w;
        w.editMode = EditKick;
        w.setWindowStart(moved);
        kma::windowStartMoved(t, w);
        if (shown >= 0)
            QCOMPARE(w.windowStart, shown);
        // std::min and std::max make the bound check work whichever of Min and Max is larger.
        QVERIFY2(w.windowStart >= std::min(min, max) && w.windowStart <= std::max(min, max),
                 qPrintable(QString::number(w.windowStart)));
        QCOMPARE(w.windowEnd, w.windowStart);
        QVERIFY(t.image(1) == before);
    }

    void auxiliaryOutputFromTheSnapshot()
    {
        Table t;
        t.setSlot(273, 20);
        t.setSlot(274, 250);
        t.setSlot(275, 180);
        t.setSlot(276, 3);
        // The snapshot is taken once. Each correction is added to the snapshot's value, not to the
        // slot's current value, so corrections do not pile up.
        const kma::AuxSnapshot snap = kma::auxSnapshot(t);
        kma::auxCorrection(t, EditAuxMin, snap, 9); // 259 is limited to 255
        // Aux-min corrections land in the second slot, 274, not in 273.
        QCOMPARE(t.slot(274), 255);
        kma::auxCorrection(t, EditAuxMax, snap, -7); // -4 is limited to 0; 274 back to its snapshot
        QCOMPARE(t.slot(276), 0);
        // Correcting in aux-max mode puts the aux-min slot back to its snapshot value, so only one
        // correction is in force at a time.
        QCOMPARE(t.slot(274), 250);
        // The first and third slots are never touched by a correction.
        QCOMPARE(t.slot(273), 20);
        QCOMPARE(t.slot(275), 180);
    }

    // Choosing an auxiliary mode with manual borders already down: the live
    // correction left from the mode before goes back to 0 while that mode is
    // still in force (the unit is told), and the auxiliary pair is kept as
    // it was, so a later correction moves it from there.
    void auxiliaryModeStartsFromZero()
    {
        Table t;
        const int pair[4] = {20, 150, 180, 60};
        for (int k = 0; k < 4; ++k)
            t.setSlot(tbl::kSlotAuxFirst + k, pair[k]);
        CorrectionWindow w(t);
        w.setManualBorders(true);
        w.setEditMode(EditMain);
        // Set before the handlers are connected, so this change is not recorded in told.
        w.setCorrection(6);
        QStringList told;
        // Collects the signals in the order they are emitted, so the comparison below checks the
        // order as well as the content.
        QObject::connect(&w, &CorrectionWindow::correctionChanged, [&](int value, bool live) {
            told << QStringLiteral("correction %1 %2").arg(value).arg(live ? "live" : "pair");
        });
        QObject::connect(&w, &CorrectionWindow::editModeChanged, [&](int mode) {
            told << QStringLiteral("mode %1").arg(mode);
        });
        w.setEditMode(EditAuxMin);
        // The reset to 0 is reported as live and comes before the mode change, while the old mode
        // is still in force.
        QCOMPARE(told, (QStringList{"correction 0 live", QStringLiteral("mode %1").arg(EditAuxMin)}));
        QCOMPARE(w.correction(), 0);
        for (int k = 0; k < 4; ++k)
            QCOMPARE(t.slot(tbl::kSlotAuxFirst + k), pair[k]);
        w.setCorrection(4);
        // 150 + 4 = 154. The correction starts from the pair as kept, not from 150 + 6, and only
        // the second slot of the pair moves.
        QCOMPARE(t.slot(tbl::kSlotAuxFirst + 1), 154);
        QCOMPARE(t.slot(tbl::kSlotAuxFirst + 3), 60);
    }

    void calibrationRecordBytes_data()
    {
        QTest::addColumn<int>("point");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("max angle") << kma::kCalibrateAtMax << QByteArray("\x55\x87\x01\x03\xB5", 5);
        // The two rows differ only in the point field passed to the encoder.
        QTest::newRow("min angle") << kma::kCalibrateAtMin << QByteArray("\x55\x87\x01\x00\x33", 5);
    }
    void calibrationRecordBytes()
    {
        QFETCH(int, point);
        QFETCH(QByteArray, bytes);
        const auto b = kma::encodeRecord({85, 0, 1, point});
        // The first five bytes of the encoded record are compared byte for byte with the expected
        // record.
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(b.data()), 5), bytes);
    }

    void pedalCalibration_data()
    {
        QTest::addColumn<QList<int>>("samples");
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::newRow("pedal moved 35 to 220") << QList<int>{60, 35, 90, 220, 140} << 35 << 220;
        // A span of 69 - 50 = 19 is below the minimum of 20, so the result falls back to the full
        // 0 to 255 range.
        QTest::newRow("span of 19 resets") << QList<int>{50, 69} << 0 << 255;
        QTest::newRow("span of 20 counts") << QList<int>{50, 70} << 50 << 70;
        // An empty recording gives the same full-range fallback.
        QTest::newRow("nothing recorded") << QList<int>{} << 0 << 255;
    }
    void pedalCalibration()
    {
        QFETCH(QList<int>, samples);
        QFETCH(int, min);
        QFETCH(int, max);
        // The leading :: calls the free function, because inside the class the bare name refers to
        // this test slot.
        TpsCalibration c = ::pedalCalibration(std::vector<int>(samples.begin(), samples.end()));
        QCOMPARE(int(c.tpsMin), min);
        QCOMPARE(int(c.tpsMax), max);
        if (min == 35)
            QCOMPARE(c.percent(127), 50); // 49.73
    }
};

// Runs every private slot, each data-driven one once per row, without creating an application
// object.
QTEST_APPLESS_MAIN(TestThrottleSettings)
#include "tst_throttle_settings.moc"
