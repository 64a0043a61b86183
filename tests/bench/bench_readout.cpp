// Log readout benchmark: a one-hour log (360,000 records) and a 24-hour log
// (8,640,000) on the log chart with its readout, shown side by side. For
// each: the first view (the statistics' block index is built then), a cursor
// step (readout of every series at a record, then the chart and the readout
// painted), and a zoom (the readout's statistics for the new view alone, and
// the whole zoom with the chart's rebuild and the paint) as mean and worst.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include <QApplication>
#include <QHBoxLayout>
#include <QWidget>

#include "link/SerialChannel.h"
#include "link/Broadcaster.h"
#include "log/Log.h"
#include "table/Table.h"
#include "throttle/TpsCalibration.h"
#include "ui/ChartLog.h"
#include "ui/LogReadout.h"

namespace {
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Figures {
    std::vector<double> ms;
    void add(double v) { ms.push_back(v); }
    double mean() const
    {
        double sum = 0;
        for (double v : ms)
            sum += v;
        return ms.empty() ? 0 : sum / double(ms.size());
    }
    double worst() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
    double percentile(double p) const
    {
        if (ms.empty())
            return 0;
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, std::size_t(p / 100 * double(sorted.size())))];
    }
};

void run(const char *name, int records)
{
    Broadcaster broadcaster;
    SerialChannel channel(broadcaster);
    TpsCalibration tps{20, 230};
    Table table;
    table.setUpTableView(nullptr, true, false, nullptr);
    Log log(tps, channel, broadcaster);
    QWidget page;
    auto *row = new QHBoxLayout(&page);
    auto *chartOwned = new ChartLog(&page);
    ChartLog &chart = *chartOwned;
    auto *readoutOwned = new LogReadout(&chart, &page);
    LogReadout &readout = *readoutOwned;
    row->addWidget(&chart, 1);
    row->addWidget(&readout);
    log.setUpView(chart.bindLog(log), &table);
    std::mt19937 random(11);
    for (int i = 0; i < records; ++i) {
        LogRecord r{};
        for (int c = 0; c < kLogColumns; ++c)
            r[c] = int(random() % 256);
        r[ColRpmPeriod] = 300 + int(random() % 20000);
        log.addRecord(r);
    }
    page.resize(1300, 600);
    page.show();
    QApplication::processEvents();

    // As a load shows a log: the full view, its statistics built from nothing.
    Clock::time_point start = Clock::now();
    log.prepareView();
    log.setDecimation(log.count() - 1);
    log.rebuild(log.decimationStep());
    log.pushFullView();
    QApplication::processEvents();
    const double firstView = msSince(start);
    start = Clock::now();
    readout.showStatistics();
    const double again = msSince(start);

    Figures cursor;
    for (int k = 0; k < 300; ++k) {
        const int record = int(random() % unsigned(records));
        start = Clock::now();
        chart.setCursor(record);
        QApplication::processEvents(); // the chart's replot and the readout's paint
        cursor.add(msSince(start));
    }
    Figures statistics, zoom;
    for (int k = 0; k < 100; ++k) {
        const int first = int(random() % unsigned(records - 1000));
        const int last = first + 1000 + int(random() % unsigned(records - first - 1000));
        start = Clock::now();
        chart.zoomToRecords(first, last); // the readout follows the new view
        QApplication::processEvents();
        zoom.add(msSince(start));
        start = Clock::now();
        readout.showStatistics();
        statistics.add(msSince(start));
    }
    std::printf("%s (%d records): first view with statistics %.1f ms (the block index built), statistics "
                "again %.2f ms\n",
                name, records, firstView, again);
    std::printf("  cursor step with the paint: median %.2f ms, 95th percentile %.2f ms, worst %.2f ms (%zu steps)\n",
                cursor.percentile(50), cursor.percentile(95), cursor.worst(), cursor.ms.size());
    std::printf("  statistics of a new view: median %.3f ms, worst %.3f ms; the whole zoom with the chart's "
                "rebuild and the paint: median %.2f ms, 95th percentile %.2f ms, worst %.2f ms (%zu zooms)\n",
                statistics.percentile(50), statistics.worst(), zoom.percentile(50), zoom.percentile(95), zoom.worst(),
                zoom.ms.size());
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    run("one hour", 3600 * 100);
    run("24 hours", 24 * 3600 * 100);
    return 0;
}
