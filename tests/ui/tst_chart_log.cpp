// The log chart over a real Log: decimation, the view history with zoom,
// undo zoom, pan and the wheel, editing the "Tab" curve, hints and the
// series buttons.
#include <QtTest>

#include <QTemporaryDir>
#include <QToolButton>

#include "link/SerialChannel.h"
#include "link/Broadcaster.h"
#include "log/Log.h"
#include "table/Table.h"
#include "throttle/TpsCalibration.h"
#include "ui/ChartLog.h"
#include "ui/LogReadout.h"

namespace {
struct Fixture {
    Broadcaster broadcaster;
    SerialChannel channel{broadcaster};
    TpsCalibration tps;
    Table table;
    Log log{tps, channel, broadcaster};
    ChartLog chart;
    QTemporaryDir dir;

    // n records, MAF rising from 0 to 255 and again, loaded as from a file.
    // Varied: every column takes its own course (see varied()).
    explicit Fixture(int n, bool varied = false)
    {
        table.setUpTableView(nullptr, true, false, nullptr);
        for (int i = 0; i < 256; ++i)
            table.setSlot(i, i);
        log.setUpView(chart.bindLog(log), &table);
        for (int i = 0; i < n; ++i) {
            LogRecord r{};
            r[ColMaf] = i % 256;
            r[ColO2] = 100 + i % 7;
            r[ColConverter] = 50;
            if (varied) {
                r[ColTps] = (i * 3) % 256;
                r[ColConverter] = (i * 5) % 256;
                r[ColO2] = (i * 7) % 256;
                r[ColRpmPeriod] = 1000 + i;
                r[ColCorr] = i % 50 - 25;
                r[ColIat] = (i * 11) % 256;
                r[ColEct] = (i * 13) % 256;
            }
            // One spike between the drawn points of the full view.
            if (varied && i == 1001)
                r[ColCorr] = 200;
            log.addRecord(r);
        }
        const QString file = dir.filePath(QStringLiteral("run.log"));
        if (n > 0) {
            log.saveToFile(file);
            log.loadFromFile(file);
        }
        chart.resize(760, 520);
        chart.show();
        chart.replot();
    }
    int drawn() const { return chart.series(ChartLog::Maf)->data()->size(); }
    QPoint at(int record, double value) const
    {
        return QPoint(qRound(chart.inputPixel(record * 10.0)), qRound(chart.valuePixel(value)));
    }
    // A move with a button held, delivered as the window system does.
    void moveHolding(const QPoint &pos, Qt::MouseButtons held)
    {
        QMouseEvent e(QEvent::MouseMove, pos, chart.mapToGlobal(pos), Qt::NoButton, held, Qt::NoModifier);
        QApplication::sendEvent(&chart, &e);
    }
    void wheel(const QPoint &pos, int delta)
    {
        QWheelEvent e(pos, chart.mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(&chart, &e);
    }
};
} // namespace

class TestChartLog : public QObject {
    Q_OBJECT
private slots:
    void drawnFrom118Records_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<bool>("drawn");
        QTest::newRow("117") << 117 << false;
        QTest::newRow("118") << 118 << true;
    }
    void drawnFrom118Records()
    {
        QFETCH(int, records);
        QFETCH(bool, drawn);
        Fixture f(records);
        QCOMPARE(f.drawn() > 0, drawn);
    }

    void fullViewDecimationAndAxes()
    {
        Fixture f(50000);
        QCOMPARE(f.log.decimationStep(), 116);
        QCOMPARE(f.log.resolutionText(), QStringLiteral("1.16s"));
        QCOMPARE(f.chart.seriesCount(), 17);
        // Every 116th record from the first visible one, one step beyond each end at most.
        const auto data = f.chart.series(ChartLog::Maf)->data();
        QCOMPARE(data->at(1)->key - data->at(0)->key, 1160.0);
        QCOMPARE(f.chart.xAxis->range().lower, 0.0);
        QCOMPARE(f.chart.xAxis->range().upper, f.log.visibleLast() * 10.0);
        QCOMPARE(f.chart.yAxis->range(), QCPRange(-30, 300));
        // The "Tab" curve is the table's point for each record's MAF code.
        QCOMPARE(f.chart.series(ChartLog::Tab)->data()->at(3)->value, double(f.table.slot((3 * 116) % 256)));
        // Horizontal lines: two points across the drawn records.
        QCOMPARE(f.chart.series(ChartLog::MaxMafInLog)->data()->size(), 2);
        QCOMPARE(f.chart.series(ChartLog::MaxMafInLog)->data()->at(0)->value, 255.0);
    }

    // Zooming into 1000 records gives step 2; undo zoom returns to the full
    // view once and then does nothing.
    void zoomHistory()
    {
        Fixture f(50000);
        QCOMPARE(f.log.viewHistory().size(), size_t(1));
        f.chart.zoomToRecords(10000, 11000);
        QCOMPARE(f.log.decimationStep(), 2);
        QCOMPARE(f.log.resolutionText(), QStringLiteral("0.02s"));
        QCOMPARE(f.log.viewHistory().size(), size_t(2));
        QCOMPARE(f.chart.series(ChartLog::Maf)->data()->at(0)->key, (10000 - 2) * 10.0);
        f.chart.undoZoom();
        QCOMPARE(f.log.viewHistory().size(), size_t(1));
        QCOMPARE(f.log.decimationStep(), 116);
        QCOMPARE(f.log.visibleFirst(), 0);
        QCOMPARE(f.chart.xAxis->range().upper, (50000 - 1) * 10.0);
        const QCPRange before = f.chart.xAxis->range();
        f.chart.undoZoom();
        QCOMPARE(f.log.viewHistory().size(), size_t(1));
        QCOMPARE(f.chart.xAxis->range(), before);
    }

    void zoomByMouseAndPan()
    {
        Fixture f(20000);
        // A rectangle dragged right and down zooms and records the view.
        QTest::mousePress(&f.chart, Qt::LeftButton, {}, f.at(5000, 280));
        QTest::mouseMove(&f.chart, f.at(9000, 150));
        QTest::mouseRelease(&f.chart, Qt::LeftButton, {}, f.at(9000, 150));
        QTRY_COMPARE(f.log.viewHistory().size(), size_t(2));
        QVERIFY(qAbs(f.log.visibleFirst() - 5000) < 60);
        QVERIFY(qAbs(f.log.visibleLast() - 9000) < 60);
        f.chart.zoomToRecords(6000, 7000);
        QCOMPARE(f.log.viewHistory().size(), size_t(3));
        const ZoomEntry middle = f.log.viewHistory()[1];

        // The other button pans: the view moves, and the view undo zoom goes
        // back to is re-centred on it with its width kept.
        const QPoint from = f.at(6500, 200); // inside the zoomed value range
        QTest::mousePress(&f.chart, Qt::RightButton, {}, from);
        f.moveHolding(from - QPoint(100, 0), Qt::RightButton);
        f.moveHolding(from - QPoint(200, 0), Qt::RightButton);
        QTest::mouseRelease(&f.chart, Qt::RightButton, {}, from - QPoint(200, 0));
        QVERIFY(f.log.visibleFirst() > 6100);
        const ZoomEntry recentred = f.log.viewHistory()[1];
        QCOMPARE(recentred.last - recentred.first, middle.last - middle.first);
        QVERIFY(qAbs((recentred.first + recentred.last) / 2 - (f.log.visibleFirst() + f.log.visibleLast()) / 2) <= 1);
        f.chart.undoZoom();
        QCOMPARE(f.log.visibleFirst(), recentred.first);
        QCOMPARE(f.log.visibleLast(), recentred.last);
    }

    // The wheel zooms the time axis around the pointer; undo zoom steps back.
    void wheelZoomsAroundThePointer()
    {
        Fixture f(20000);
        const QPoint pos = f.at(15000, 100);
        const double timeUnder = f.chart.xAxis->pixelToCoord(pos.x());
        const double span = f.chart.xAxis->range().size();
        f.wheel(pos, 120);
        QVERIFY(qAbs(f.chart.xAxis->range().size() - span * ChartLog::kWheelFactor) < 1);
        QVERIFY(qAbs(f.chart.xAxis->pixelToCoord(pos.x()) - timeUnder) < 10);
        QCOMPARE(f.log.viewHistory().size(), size_t(2));
        QCOMPARE(f.log.decimationStep(), (f.log.visibleLast() - f.log.visibleFirst()) / 430);
        f.wheel(pos, -120);
        QVERIFY(f.chart.xAxis->range().size() > span * 0.99);
        f.chart.undoZoom();
        f.chart.undoZoom();
        QCOMPARE(f.log.viewHistory().size(), size_t(1));
        QCOMPARE(f.chart.xAxis->range().upper, (20000 - 1) * 10.0); // the full view holds every record
    }

    // A press with Alt (the "+Alt" button) sets the table's point for the
    // record's MAF code, but only above the MAF limit.
    void editTabCurve_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<bool>("edited");
        QTest::newRow("above the limit") << 100 << true;
        QTest::newRow("at the limit") << 200 << false;
    }
    void editTabCurve()
    {
        QFETCH(int, limit);
        QFETCH(bool, edited);
        Fixture f(2000);
        f.log.setMafLimit(limit);
        f.chart.zoomToRecords(1000, 1300); // step 1: every record drawn
        f.chart.altButton()->setChecked(true);
        QSignalSpy spy(&f.chart, &ChartLog::tableEdited);
        // Record 1224 holds MAF 200 (1224 % 256).
        QTest::mouseClick(&f.chart, Qt::LeftButton, {}, f.at(1224, 90));
        QCOMPARE(f.table.slot(200), edited ? 90 : 200);
        QCOMPARE(spy.count(), edited ? 1 : 0);
        QCOMPARE(f.log.viewHistory().size(), size_t(2)); // an edit is no zoom
        // Without Alt, a press 4 px off the curve edits as well, 6 px off zooms.
        f.chart.altButton()->setChecked(false);
        f.table.setSlot(200, 200);
        f.log.redraw();
        const QPoint onCurve = f.at(1224, 200);
        QTest::mouseClick(&f.chart, Qt::LeftButton, {}, onCurve + QPoint(0, 4));
        QCOMPARE(f.table.slot(200) != 200, edited);
        f.table.setSlot(200, 200);
        f.log.redraw();
        QTest::mouseClick(&f.chart, Qt::LeftButton, {}, onCurve + QPoint(0, 6));
        QCOMPARE(f.table.slot(200), 200);
    }

    // "+Shift" (or Shift held) makes the edited points anchors that the
    // points between them follow; without it each edit stands alone.
    void shiftEditsAnchors_data()
    {
        QTest::addColumn<int>("shift"); // 0 none, 1 the "+Shift" button, 2 the Shift key
        QTest::newRow("no Shift") << 0;
        QTest::newRow("+Shift button") << 1;
        QTest::newRow("Shift key") << 2;
    }
    void shiftEditsAnchors()
    {
        QFETCH(int, shift);
        Fixture f(2000);
        f.log.setMafLimit(100);
        f.chart.zoomToRecords(1000, 1300);
        f.chart.altButton()->setChecked(true);
        f.chart.shiftButton()->setChecked(shift == 1);
        const Qt::KeyboardModifiers mods = shift == 2 ? Qt::ShiftModifier : Qt::NoModifier;
        // Records 1214 and 1234 hold MAF 190 and 210.
        QTest::mouseClick(&f.chart, Qt::LeftButton, mods, f.at(1214, 150));
        QTest::mouseClick(&f.chart, Qt::LeftButton, mods, f.at(1234, 170));
        QCOMPARE(f.table.slot(190), 150);
        QCOMPARE(f.table.slot(210), 170);
        QCOMPARE(f.table.slot(200), shift ? 160 : 200);
        QCOMPARE(f.table.slot(189), 189); // outside the anchors nothing moves
        QCOMPARE(f.table.slot(211), 211);
    }

    void seriesButtonsAndHint()
    {
        Fixture f(2000);
        QVERIFY(!f.chart.series(ChartLog::Tps)->visible());
        QVERIFY(!f.chart.toggleButton(ChartLog::Tps)->isChecked());
        QVERIFY(f.chart.toggleButton(ChartLog::Rpm)->isChecked());
        QCOMPARE(f.chart.toggleButton(ChartLog::Rpm)->text(), QStringLiteral("RPM/100"));
        QCOMPARE(f.chart.markersButton()->text(), QStringLiteral("*****"));
        // The buttons stay in view wherever the pointer is, each with its line's colour.
        LogReadout readout(&f.chart);
        readout.show();
        QTest::mouseMove(&f.chart, QPoint(f.chart.width() / 2, f.chart.height() / 2));
        for (int s = 0; s < ChartLog::kToggled; ++s) {
            QToolButton *b = f.chart.toggleButton(s);
            QVERIFY(b->isVisible());
            const QImage icon = b->icon().pixmap(14, 14).toImage();
            QCOMPARE(QColor(icon.pixel(7, 7)), f.chart.seriesColour(s));
        }
        f.chart.toggleButton(ChartLog::Tps)->click();
        QVERIFY(f.chart.series(ChartLog::Tps)->visible());
        f.chart.toggleButton(ChartLog::Converter)->click();
        QVERIFY(!f.chart.series(ChartLog::Converter)->visible());

        f.chart.zoomToRecords(1000, 1300);
        QTest::mouseMove(&f.chart, f.at(1224, 200));
        QCOMPARE(f.chart.hint(), QStringLiteral("MAF=200\nO2=%1\n0:12.24 (0.01s)").arg(100 + 1224 % 7));
        // Leaving the chart takes the hint away.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&f.chart, &leave);
        QVERIFY(f.chart.hint().isEmpty());
        // A press tells the value of the point under it (the O2 series here).
        const int o2 = 100 + 1224 % 7;
        QTest::mousePress(&f.chart, Qt::RightButton, {}, f.at(1224, o2));
        QCOMPARE(f.chart.hint(), QStringLiteral("%1  0.01s").arg(o2));
        QTest::mouseRelease(&f.chart, Qt::RightButton, {}, f.at(1224, o2));
    }

    // The readout reads the record under the pointer (not a drawn neighbour),
    // a click sets the second cursor and the differences appear, the keys
    // step record by record, Esc takes the second cursor away.
    void readoutFollowsTheCursors()
    {
        Fixture f(2000, true);
        LogReadout readout(&f.chart);
        readout.show();
        f.chart.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.chart));
        f.chart.zoomToRecords(1000, 1300);
        QTest::mouseMove(&f.chart, f.at(1224, 100));
        QCOMPARE(f.chart.cursor(), 1224);
        using R = LogReadout;
        QCOMPARE(readout.text(R::kTimeRow, R::Cursor), QStringLiteral("0:12.24"));
        // Record 1224: MAF 200, Converter 232, period 2224, Corr -1, O2 120 (0-1 V sensor).
        QCOMPARE(readout.text(ChartLog::Maf, R::Cursor), QStringLiteral("3.92"));
        QCOMPARE(readout.unit(ChartLog::Maf), QStringLiteral("V"));
        QCOMPARE(readout.unit(ChartLog::Rpm), QStringLiteral("rpm"));
        QCOMPARE(readout.unit(ChartLog::Corr), QString());
        QCOMPARE(readout.text(ChartLog::Converter, R::Cursor), QStringLiteral("4.55"));
        QCOMPARE(readout.text(ChartLog::Rpm, R::Cursor), QStringLiteral("674"));
        QCOMPARE(readout.text(ChartLog::Corr, R::Cursor), QStringLiteral("-1"));
        QCOMPARE(readout.text(ChartLog::O2, R::Cursor), QStringLiteral("2.35"));
        QCOMPARE(readout.text(ChartLog::Iat, R::Cursor), QStringLiteral("2.98")); // 152
        QVERIFY(readout.text(ChartLog::Tps, R::Cursor).isEmpty()); // hidden series
        QVERIFY(readout.cellLabel(ChartLog::Maf, R::Cursor)->styleSheet().contains(f.chart.seriesColour(ChartLog::Maf).name()));
        QVERIFY(!readout.cellLabel(ChartLog::Maf, R::Second)->isVisible());

        // A click at record 1250 (MAF 226, Corr -25).
        QTest::mouseClick(&f.chart, Qt::LeftButton, {}, f.at(1250, 250));
        QCOMPARE(f.chart.secondCursor(), 1250);
        QVERIFY(readout.cellLabel(ChartLog::Maf, R::Second)->isVisible());
        QCOMPARE(readout.text(R::kTimeRow, R::Second), QStringLiteral("0:12.50"));
        QCOMPARE(readout.text(R::kTimeRow, R::Difference), QStringLiteral("0:00.26"));
        QCOMPARE(readout.text(ChartLog::Maf, R::Second), QStringLiteral("4.43"));
        QCOMPARE(readout.text(ChartLog::Maf, R::Difference), QStringLiteral("0.51"));
        QCOMPARE(readout.text(ChartLog::Corr, R::Difference), QStringLiteral("-24"));
        QCOMPARE(f.chart.xAxis->range().lower, 10000.0); // a click is no zoom

        // Keys go to the focused chart, as after a click on it.
        QCOMPARE(QApplication::focusWidget(), &f.chart);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QCOMPARE(f.chart.cursor(), 1225);
        QCOMPARE(readout.text(R::kTimeRow, R::Cursor), QStringLiteral("0:12.25"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::ShiftModifier);
        QCOMPARE(f.chart.cursor(), 1215);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        QCOMPARE(f.chart.cursor(), f.log.visibleLast());
        // Stepping past the view's edge takes the view along.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QCOMPARE(f.chart.cursor(), 1301);
        QVERIFY(f.chart.xAxis->range().upper >= 13010.0);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(f.chart.secondCursor(), -1);
        QVERIFY(!readout.cellLabel(ChartLog::Maf, R::Second)->isVisible());
    }

    // Minimum, maximum and mean over the records in view, not over the
    // drawn points: the full view draws every fourth record and misses the
    // spike of record 1001.
    void statisticsOfTheView()
    {
        Fixture f(2000, true);
        LogReadout readout(&f.chart);
        using R = LogReadout;
        QVERIFY(f.log.decimationStep() > 1);
        QCOMPARE(readout.text(ChartLog::Corr, R::Max), QStringLiteral("200"));
        bool drawn = false;
        for (auto it = f.chart.series(ChartLog::Corr)->data()->constBegin();
             it != f.chart.series(ChartLog::Corr)->data()->constEnd(); ++it)
            drawn = drawn || it->value == 200;
        QVERIFY(!drawn);
        QCOMPARE(readout.text(R::kTimeRow, R::Min), QStringLiteral("0:00.00"));
        QCOMPARE(readout.text(R::kTimeRow, R::Max), QStringLiteral("0:19.98"));

        // Zoomed: records 1100..1149, counted here directly.
        f.chart.zoomToRecords(1100, 1149);
        QCOMPARE(f.log.visibleFirst(), 1100);
        QCOMPARE(f.log.visibleLast(), 1149);
        int lo = 255, hi = 0;
        double sum = 0;
        for (int i = 1100; i <= 1149; ++i) {
            const int code = (i * 5) % 256;
            lo = std::min(lo, code);
            hi = std::max(hi, code);
            sum += code;
        }
        auto volts = [](double code, int places) { return QString::number(code * 5 / 255, 'f', places); };
        QCOMPARE(readout.text(ChartLog::Converter, R::Min), volts(lo, 2));
        QCOMPARE(readout.text(ChartLog::Converter, R::Max), volts(hi, 2));
        QCOMPARE(readout.text(ChartLog::Converter, R::Mean), volts(sum / 50, 3));
        // Corr runs -25..24 over any fifty records in a row; its mean is -0.5.
        QCOMPARE(readout.text(ChartLog::Corr, R::Min), QStringLiteral("-25"));
        QCOMPARE(readout.text(ChartLog::Corr, R::Max), QStringLiteral("24"));
        QCOMPARE(readout.text(ChartLog::Corr, R::Mean), QStringLiteral("-0.5"));
        // Undo zoom brings the whole log's figures back.
        f.chart.undoZoom();
        QCOMPARE(readout.text(ChartLog::Corr, R::Max), QStringLiteral("200"));
        // So does loading the log again while the readout is shown.
        f.chart.zoomToRecords(1100, 1149);
        QVERIFY(f.log.loadFromFile(f.dir.filePath(QStringLiteral("run.log"))));
        QCOMPARE(readout.text(ChartLog::Corr, R::Max), QStringLiteral("200"));
        QCOMPARE(readout.text(R::kTimeRow, R::Max), QStringLiteral("0:19.98"));
    }

    // The time axis reads m:ss at round steps, with tenths and hundredths
    // where zoomed in.
    void timeAxisLabels_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("oneLabel");
        QTest::newRow("whole log, 5 s steps") << 0 << 1999 << "^0:[0-9][05]$" << "0:10";
        QTest::newRow("3 s, seconds") << 1000 << 1300 << "^0:1[0-3]$" << "0:12";
        QTest::newRow("half a second, tenths") << 1200 << 1250 << "^0:12\\.[0-9]$" << "0:12.2";
        QTest::newRow("a tenth, hundredths") << 1220 << 1230 << "^0:12\\.[0-9][02468]$" << "0:12.24";
    }
    void timeAxisLabels()
    {
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(QString, pattern);
        QFETCH(QString, oneLabel);
        Fixture f(2000);
        f.chart.zoomToRecords(first, last);
        f.chart.replot();
        const QVector<QString> labels = f.chart.xAxis->tickVectorLabels();
        QVERIFY(labels.size() >= 3);
        const QRegularExpression shape(pattern);
        for (const QString &label : labels)
            QVERIFY2(shape.match(label).hasMatch(), qPrintable(label));
        QVERIFY2(labels.contains(oneLabel), qPrintable(QStringList(labels.begin(), labels.end()).join(' ')));
    }
};

QTEST_MAIN(TestChartLog)
#include "tst_chart_log.moc"
