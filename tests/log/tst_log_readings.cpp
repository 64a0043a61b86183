// What a log's records read as: each series in its unit at a record whose
// columns all hold different values, the statistics of stretches against a
// direct count (inside a block, across blocks, after records or the table
// change), and the clock texts of the time axis at three zoom levels.
#include <QtTest>

#include <cmath>
#include <random>

#include "link/SerialChannel.h"
#include "link/Broadcaster.h"
#include "log/LogReadings.h"
#include "log/Log.h"
#include "table/Table.h"
#include "throttle/TpsCalibration.h"

namespace {
// Members are initialised in declaration order, so the broadcaster exists before the channel and
// the log that are handed it, and the calibration exists before the log.
struct Rig {
    Broadcaster broadcaster;
    SerialChannel channel{broadcaster};
    TpsCalibration tps{28, 228};
    Table table;
    Log log{tps, channel, broadcaster};
    Rig()
    {
        table.setUpTableView(nullptr, true, false, nullptr);
        // Slot i holds 255 - i, so point 51 reads 204 and slot 255 starts at 0; the Tab row and
        // the table edit in the statistics test rely on these values.
        for (int i = 0; i < 256; ++i)
            table.setSlot(i, 255 - i);
        log.setUpView(nullptr, &table);
    }
};
} // namespace

class TestLogReadings : public QObject {
    Q_OBJECT
private slots:
    // Most rows use sensor type 2 and a 0-5 V scale of 5/255 per count: MAF 51 gives 1.00 V, O2 77
    // gives 1.5098 and so 1.51 V, ECT 25 gives 0.49 V. TPS is (128 - 28) / (228 - 28) = 50 % of
    // the rig's calibration.
    void unitsAtARecord_data()
    {
        QTest::addColumn<int>("sensorType");
        QTest::addColumn<int>("series");
        QTest::addColumn<QString>("text");
        // Record 1: every column its own value (see below).
        QTest::newRow("MAF 51 = 1 V") << 2 << int(logread::Maf) << "1.00V";
        QTest::newRow("TPS 128 of 28..228 = 50 %") << 2 << int(logread::Tps) << "50%";
        QTest::newRow("Converter 102 = 2 V") << 2 << int(logread::Converter) << "2.00V";
        QTest::newRow("Tab: point 51 holds 204 = 4 V") << 2 << int(logread::Tab) << "4.00V";
        QTest::newRow("Marker") << 2 << int(logread::Marker) << "128";
        QTest::newRow("Enrichment") << 2 << int(logread::Enrichment) << "0";
        QTest::newRow("RPM: period 1000 = 1500 rpm") << 2 << int(logread::Rpm) << "1500 rpm";
        QTest::newRow("O2 77 on 0-5 V = 1.51 V") << 2 << int(logread::O2) << "1.51V";
        // A wide-band type shows the stored value in tenths, so 147 reads 14.7 AFR; type 0 still
        // reads the raw 77 as a voltage.
        QTest::newRow("O2 147 on a wide band = 14.7") << 1 << int(logread::O2) << "14.7 AFR";
        QTest::newRow("O2 on 0-1 V is a voltage") << 0 << int(logread::O2) << "1.51V";
        QTest::newRow("Corr") << 2 << int(logread::Corr) << "-9";
        QTest::newRow("IAT 204 = 4 V") << 2 << int(logread::Iat) << "4.00V";
        QTest::newRow("ECT 25 = 0.49 V") << 2 << int(logread::Ect) << "0.49V";
        QTest::newRow("O2SM 200 = 3.92 V") << 2 << int(logread::O2SM) << "3.92V";
        QTest::newRow("LogCorr") << 2 << int(logread::LogCorr) << "-34";
    }
    void unitsAtARecord()
    {
        QFETCH(int, sensorType);
        QFETCH(int, series);
        QFETCH(QString, text);
        // A comma-decimal locale must not reach the numbers.
        QLocale::setDefault(QLocale(QLocale::German));
        Rig rig;
        rig.log.setSensorType(sensorType);
        // An empty record goes first, so the record under test is index 1.
        QVERIFY(rig.log.addRecord(LogRecord{}));
        LogRecord r{};
        r[ColConverter] = 102;
        r[ColMarker] = 128;
        r[ColAuxOut] = 3;
        r[ColMaf] = 51;
        r[ColTps] = 128;
        r[ColRpmPeriod] = 1000;
        // Only the wide-band row stores 147; the others keep 77 so the O2 voltages match the rows
        // above.
        r[ColO2] = sensorType == 1 ? 147 : 77;
        r[ColCorr] = -9;
        r[ColIat] = 204;
        r[ColEct] = 25;
        r[ColO2SM] = 200;
        r[ColLogCorr] = -34;
        QVERIFY(rig.log.addRecord(r));
        const logread::LogReader reader(rig.log);
        // value() reads the series at record 1 and text() formats it with the series' unit.
        QCOMPARE(reader.text(series, reader.value(series, 1)), text);
        // The C locale is put back so later tests format with a dot.
        QLocale::setDefault(QLocale::c());
    }

    // Rows mark out stretches of record indices; 1024 to 2047 is taken as one whole block, and
    // 20000 lies past the last record, 9999.
    void statisticsAgainstADirectCount_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::newRow("one record") << 1500 << 1500;
        QTest::newRow("inside a block") << 1030 << 1900;
        QTest::newRow("a block exactly") << 1024 << 2047;
        QTest::newRow("across blocks") << 1000 << 7000;
        QTest::newRow("the whole log") << 0 << 9999;
        QTest::newRow("past the end") << 9000 << 20000;
    }
    void statisticsAgainstADirectCount()
    {
        QFETCH(int, first);
        QFETCH(int, last);
        Rig rig;
        // A fixed seed gives the same 10000 records on every run.
        std::mt19937 random(7);
        for (int i = 0; i < 10000; ++i) {
            LogRecord r{};
            for (int c = 0; c < kLogColumns; ++c)
                r[c] = int(random() % 256);
            // The RPM period stays between 300 and 20299, never zero, and Corr spans -255 to 255,
            // overriding the 0..255 filled above.
            r[ColRpmPeriod] = 300 + int(random() % 20000);
            r[ColCorr] = int(random() % 511) - 255;
            QVERIFY(rig.log.addRecord(r));
        }
        // One LogStatistics serves all four checks while a new reader is built for each, so
        // whatever the statistics keep between compute calls must follow every edit.
        logread::LogStatistics statistics;
        auto check = [&](const char *when) {
            const logread::LogReader reader(rig.log);
            const auto stats = statistics.compute(reader, first, last);
            // last is clamped to the final record: the past-the-end row counts 9000 to 9999, 1000
            // records.
            const int to = std::min(last, rig.log.count() - 1);
            for (int s = 0; s < logread::kSeries; ++s) {
                // The starting bounds lie beyond every series value; each row has first <= to, so
                // the loop always runs.
                double lo = 1e9, hi = -1e9, sum = 0;
                for (int i = first; i <= to; ++i) {
                    const double v = reader.value(s, i);
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                    sum += v;
                }
                const QByteArray what = QByteArray(when) + " " + logread::seriesName(s).toLatin1();
                // With a 1e-9 tolerance the figures must equal the direct count, not merely come
                // close to it.
                QVERIFY2(std::abs(stats[size_t(s)].min - lo) < 1e-9, what);
                QVERIFY2(std::abs(stats[size_t(s)].max - hi) < 1e-9, what);
                QVERIFY2(std::abs(stats[size_t(s)].mean - sum / (to - first + 1)) < 1e-9, what);
            }
        };
        check("first");
        // Records rewritten in place, the main table and the pedal
        // calibration changed: figures kept from before would be stale.
        for (int i = first; i <= std::min(last, 9999); i += 97)
            rig.log.setValue(ColMaf, i, 255);
        check("after an edit of the records");
        // Slot 255 goes from 0 to 17, which moves any series read through the table.
        rig.table.setSlot(255, 17);
        check("after an edit of the table");
        // The rig's calibration object is assigned in place, narrowing the range to 100..140.
        rig.tps = TpsCalibration{100, 140};
        check("after a pedal calibration");
    }

    // The step picks the precision: half-hour steps give h:mm:ss, whole seconds give m:ss, 100 ms
    // gives tenths and 10 ms gives hundredths.
    void clockTexts_data()
    {
        QTest::addColumn<double>("ms");
        QTest::addColumn<double>("step");
        QTest::addColumn<QString>("label");
        // Zoomed out over two hours, over a minute, into a second, into a tenth.
        QTest::newRow("hours") << 3600000.0 << 1800000.0 << "1:00:00";
        QTest::newRow("hours, past one") << 5400000.0 << 1800000.0 << "1:30:00";
        QTest::newRow("minutes") << 67000.0 << 5000.0 << "1:07";
        // At one-second precision, 59996 ms rounds to 60 s and carries into the minute, giving
        // 1:00 rather than 0:60.
        QTest::newRow("a minute's edge rounds up") << 59996.0 << 1000.0 << "1:00";
        QTest::newRow("tenths") << 67500.0 << 100.0 << "1:07.5";
        QTest::newRow("hundredths") << 67530.0 << 10.0 << "1:07.53";
        QTest::newRow("start") << 0.0 << 200.0 << "0:00.0";
    }
    void clockTexts()
    {
        QFETCH(double, ms);
        QFETCH(double, step);
        QFETCH(QString, label);
        QCOMPARE(logread::axisLabel(ms, step), label);
    }

    // Each step is at least the span over five, taken up to a round value: 7200000 / 5 = 1440000
    // becomes 1800000, 12000 becomes 15000, 180 becomes 200 and 18 becomes 20.
    void stepsAndRecordTimes()
    {
        QCOMPARE(logread::axisStep(2 * 3600000.0, 5), 1800000.0);
        QCOMPARE(logread::axisStep(60000.0, 5), 15000.0);
        QCOMPARE(logread::axisStep(900.0, 5), 200.0);
        QCOMPARE(logread::axisStep(90.0, 5), 20.0);
        // clockText counts hundredths of a second: 6753 is 67.53 s, shown as 1:07.53, and 24 x
        // 360000 - 1 is the last hundredth before 24 hours, 23:59:59.99.
        QCOMPARE(logread::clockText(0), QStringLiteral("0:00.00"));
        QCOMPARE(logread::clockText(6753), QStringLiteral("1:07.53"));
        QCOMPARE(logread::clockText(24 * 360000 - 1), QStringLiteral("23:59:59.99"));
    }
};

QTEST_GUILESS_MAIN(TestLogReadings)
#include "tst_log_readings.moc"
