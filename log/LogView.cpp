// The view the log chart shows: the visible range, the decimation of the
// drawing, the axis limits and the view history.
#include "log/Log.h"

#include <algorithm>

#include "log/OxygenSensor.h"

int decimationStepFor(int n)
{
    return std::max(1, n / 430);
}

QString resolutionTextFor(int step)
{
    if (step < 2)
        return QStringLiteral("0.01s");
    const int hundredths = step % 100;
    return QString::number(step / 100) + (hundredths < 10 ? QStringLiteral(".0") : QStringLiteral("."))
           + QString::number(hundredths) + QLatin1Char('s');
}

void Log::setVisibleRange(int first, int last)
{
    visibleFirst_ = first;
    visibleLast_ = last;
}

void Log::prepareView()
{
    const int n = count();
    visibleFirst_ = 0;
    visibleLast_ = n - 2;
    int maxMaf = 0;
    for (int i = 0; i <= n - 2; ++i)
        maxMaf = std::max(maxMaf, int(value(ColMaf, i)));
    maxMafInLog_ = maxMaf;

    axes_ = ZoomEntry{};
    axes_.first = visibleFirst_;
    axes_.last = visibleLast_;
    axes_.timeMin = visibleFirst_ * 10.0;
    axes_.timeMax = std::max(0, visibleLast_) * 10.0;
    double minimum = -30;
    for (int column : {int(ColCorr), int(ColAuxSlot2), int(ColAuxSlot3), int(ColLogCorr)}) {
        const int length = columnLength(column);
        for (int i = 0; i < length; ++i) {
            const int v = value(column, i);
            if (v < -30 && v < minimum)
                minimum = v - 20;
        }
    }
    axes_.valueMin = minimum;
    axes_.valueMax = 300;
    viewHistory_.clear();
}

void Log::computeO2SM()
{
    // Moving average over the 40 records k - 20 .. k + 19, for k from 30 to
    // count - 3. Near the end the window runs past the last record; those
    // records take the average of the records that exist.
    const int n = count();
    const int last = n - 3;
    if (last < 30)
        return;
    long long sum = 0;
    for (int i = 10; i <= std::min(49, n - 1); ++i)
        sum += value(ColO2, i);
    for (int k = 30; k <= last; ++k) {
        if (k > 30) {
            sum -= value(ColO2, k - 21);
            if (k + 19 < n)
                sum += value(ColO2, k + 19);
        }
        const int hi = std::min(k + 19, n - 1);
        const int span = hi - (k - 20) + 1;
        const int avg = span == 40 ? int(double(sum) * 0.025) : int(sum / span);
        setValue(ColO2SM, k, avg);
    }
}

void Log::setDecimation(int n)
{
    decimationStep_ = decimationStepFor(n);
    resolutionText_ = resolutionTextFor(decimationStep_);
}

void Log::redraw()
{
    if (hasData_.load())
        rebuild(decimationStep_);
}

void Log::rebuild(int a)
{
    if (recording_)
        return;
    const int n = count();
    if (n < kMinDrawnRecords)
        return;
    a = std::max(1, a);
    const int from = std::max(0, visibleFirst_ - a);
    const int to = std::min(n - 1, visibleLast_ + a);
    // Set first: views the chart tells of its new records read the flag.
    hasData_.store(true);
    if (chart_)
        chart_->rebuild(from, to, a);
}

void Log::pushFullView()
{
    ZoomEntry full = axes_;
    full.first = 0;
    full.last = count() - 1;
    viewHistory_.push_back(full);
}

