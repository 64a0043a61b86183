// Chart benchmark, offscreen: the log chart's rebuild and redraw for a
// one-hour log (345,600 records: full view, then a zoomed view), and one
// drag step on the table chart (point edit with the Shift interpolation,
// undo snapshot, chart refresh and redraw), each as median and 99th
// percentile. Prints figures only.
#include <algorithm>
#include <cstdio>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QToolButton>

#include "link/SerialChannel.h"
#include "link/Broadcaster.h"
#include "log/Log.h"
#include "table/Table.h"
#include "throttle/TpsCalibration.h"
#include "ui/ChartLog.h"
#include "ui/ChartTableGraph.h"

namespace {
// Takes the samples by value, so sorting here leaves the caller's vector in its order.
double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    // Picks the sample nearest to rank p by rounding half up. With 50 runs, the median is index
    // round(24.5) = 25 and p99 is index round(48.51) = 49, the largest. The min clamps p = 1 to
    // the last index.
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

void report(const char *what, const std::vector<double> &ms)
{
    // The label is padded to 52 columns so that the figures line up across the benchmark's rows.
    std::printf("%-52s median %7.2f ms   p99 %7.2f ms   (%zu runs)\n", what, percentile(ms, 0.5),
                percentile(ms, 0.99), ms.size());
}

void logChart()
{
    Broadcaster broadcaster;
    SerialChannel channel(broadcaster);
    TpsCalibration tps;
    Table table;
    table.setUpTableView(nullptr, true, false, nullptr);
    Log log(tps, channel, broadcaster);
    ChartLog chart;
    // The log's view is set up with what the chart's bindLog returns, so the chart must exist
    // before the view.
    log.setUpView(chart.bindLog(log), &table);
    const int n = 345600; // one hour at 100 records a second
    for (int i = 0; i < n; ++i) {
        LogRecord r{};
        // Each column gets its own period (7, 5, 50, 1000, 61 records), so the series differ. The
        // correction spans -30..30.
        r[ColMaf] = (i / 7) % 256;
        r[ColConverter] = (i / 5) % 256;
        r[ColO2] = 100 + i % 50;
        r[ColRpmPeriod] = 2000 + i % 1000;
        r[ColCorr] = i % 61 - 30;
        log.addRecord(r);
    }
    // Runs once after every record is in, before the decimation and the first rebuild.
    log.prepareView();
    log.setDecimation(n - 2);
    chart.resize(1000, 600);
    chart.show();
    // Lets the show and resize settle, so that the first timed run does not pay for them.
    QCoreApplication::processEvents();

    // One timer gives two readings per run: after the rebuild (filling the series) and after the
    // redraw. So each series figure is part of the matching total.
    auto measure = [&](const char *what, int runs) {
        std::vector<double> ms, series;
        for (int k = 0; k < runs; ++k) {
            QElapsedTimer t;
            t.start();
            log.rebuild(log.decimationStep());
            series.push_back(double(t.nsecsElapsed()) / 1e6);
            // With rpImmediateRefresh, QCustomPlot repaints inside the call instead of queuing an
            // update, so the redraw lands inside the timing.
            chart.replot(QCustomPlot::rpImmediateRefresh);
            ms.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        report(what, ms);
        report("  of which filling the series", series);
    };
    measure("log chart rebuild + redraw, 345,600 records, full", 50);
    std::printf("  (step %d, %d points per series)\n", log.decimationStep(),
                chart.series(ChartLog::Maf)->data()->size());
    // 160,000 - 100,000 = 60,000 records, matching the next label.
    chart.zoomToRecords(100000, 160000);
    measure("log chart rebuild + redraw, 60,000 records in view", 50);
}

void tableDrag()
{
    Table table;
    ChartTableGraph chart;
    chart.resize(1000, 600);
    // The table's view is set up with what the chart's bindTable returns, so the chart is created
    // first.
    table.setUpTableView(chart.bindTable(table, true), true, false, nullptr);
    // An identity table, with slot i holding i.
    for (int i = 0; i < 256; ++i)
        table.setSlot(i, i);
    table.refresh();
    chart.show();
    chart.replot();
    QCoreApplication::processEvents();
    // Two anchors and a grabbed point between them with Shift latched:
    // every step interpolates the whole table.
    chart.shiftButton()->setChecked(true);
    table.editPoint(TableSeries::Tab1, 40, 40, true, false);
    table.editPoint(TableSeries::Tab1, 220, 220, true, false);
    const int code = 128;
    // Presses on the point's on-screen position: the input pixel of code 128 and the value pixel
    // of its current slot, each rounded to whole pixels.
    const QPoint press(qRound(chart.inputPixel(code)), qRound(chart.valuePixel(table.slot(code))));
    QMouseEvent down(QEvent::MouseButtonPress, press, chart.mapToGlobal(press), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&chart, &down);
    // Without a grab the moves would not drag anything, so there is nothing to time.
    if (!chart.grabbed()) {
        std::printf("table chart: the point was not grabbed\n");
        return;
    }
    std::vector<double> ms;
    for (int k = 0; k < 600; ++k) {
        // The y offset runs from -100 to +99 as k goes through 0..199. The 600 steps make three
        // sweeps.
        const QPoint at(press.x(), press.y() - 100 + (k % 200));
        // NoButton as the event's button with LeftButton in the held buttons: a move during a
        // left-button drag.
        QMouseEvent move(QEvent::MouseMove, at, chart.mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QElapsedTimer t;
        t.start();
        QApplication::sendEvent(&chart, &move);
        // The queued redraw belongs to the step.
        QCoreApplication::processEvents();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    report("table chart drag step (edit, interpolation, redraw)", ms);
}
} // namespace

int main(int argc, char *argv[])
{
    // The variable must be in place before QApplication is built. A platform the user set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    logChart();
    tableDrag();
    return 0;
}
