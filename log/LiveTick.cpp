// The live tick: every 100 ms while a recording runs, the newest records go
// to the dashboard as one message, and the live autocorrection takes its step.
#include "log/Log.h"
#include "link/Numbers.h"

#include <algorithm>
#include <cmath>

#include "link/Broadcaster.h"
#include "log/Autotune.h"
#include "log/OxygenSensor.h"
#include "table/Table.h"
#include "throttle/TpsCalibration.h"

QString tpsText(int raw)
{
    return QString::number(raw) + QLatin1Char('N') + num::shortestDecimal(raw * 5.0 / 255.0, 2) + QLatin1Char('V');
}

int Log::o2Average(int n) const
{
    const int records = count();
    if (records == 0)
        return 0;
    // A window of 0 (track bar at zero) cannot be averaged: the last value.
    if (n <= 0 || records < n)
        return value(ColO2, records - 1);
    long long sum = 0;
    for (int i = records - n; i < records; ++i)
        sum += value(ColO2, i);
    return int(sum / n);
}

void Log::liveTick()
{
    // Until the new stream's first record the records held are the previous ones.
    if (incoming_)
        adoptIncoming();
    if (incoming_)
        return;
    keepRecords();
    const int n = count();
    if (n == 0)
        return;
    const int last = n - 1;
    const int window = autotune_.crossings > 0 ? settings_.fineWindow : settings_.fastWindow;
    const int average = o2Average(window);

    MsgDashData dash;
    dash.converter = value(ColConverter, last);
    dash.maf = value(ColMaf, last);
    dash.tps = value(ColTps, last);
    dash.slot0 = value(ColIat, last);
    dash.slot2 = value(ColAuxSlot2, last);
    dash.slot1 = value(ColEct, last);
    dash.auxOut = value(ColAuxOut, last);
    dash.marker = value(ColMarker, last);
    dash.tpsText = tpsText(dash.tps);
    dash.rpm = rpm(last);
    dash.o2 = average;
    const o2::Display shown = o2::display(average, sensorType_);
    dash.o2Text = shown.text;
    dash.o2Text2 = shown.text2;
    dash.o2Colour = shown.colour;
    dash.o2Gauge = shown.gauge;
    broadcaster_.broadcast(dash);

    if (table_) {
        OperatingPoint point = table_->operatingPoint();
        point.inputCode = value(ColMaf, last);
        point.outputCode = value(ColConverter, last);
        point.auxOutput = value(ColAuxOut, last);
        point.iatCode = value(ColIat, last);
        point.ectCode = value(ColEct, last);
        point.iatCorr = value(ColAuxSlot2, last);
        point.ectCorr = value(ColAuxSlot3, last);
        table_->setOperatingPoint(point);
    }

    // A tick without a new record has nothing new to say of the mixture: a
    // stream that stalled or ended must not walk the correction on old data.
    const bool fresh = last != autotune_.gatheredUpTo;
    if (n >= kAutotuneMinRecords && fresh)
        autotune::liveStep(*this, last, average, window);
}
