/*
 * Draws a log's readings against time: one graph per series, filled by rebuild from the bound Log
 * at its decimation step, with a checkable button for each toggled series. The Log holds the
 * shared view state (visible records, decimation, zoom history), and every pan, zoom, key step or
 * undo writes that state back and asks the log to rebuild. Two cursor lines sit on a buffered
 * layer of their own, so moving them never redraws the series. A press near the Tab line, or with
 * Alt, edits the main table until the release, and other presses go to the base chart's pan and
 * zoom with the buttons optionally swapped. While the log records, a label polled every half
 * second shows its progress and hides the old lines.
 */
#include "ui/ChartLog.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "log/LogReadings.h"
#include "table/TableCommon.h"
#include "table/Table.h"

namespace {
// Title, legend text and colour of one series, indexed by the chart's series enum; an empty legend
// marks a constant reference line.
struct LogSeriesInfo {
    const char *title;
    const char *legend;
    QColor colour;
};
const LogSeriesInfo kLogSeries[ChartLog::SeriesCount] = {
    {"MAF", "MAF", QColor(15, 196, 255)},          {"TPS", "TPS", QColor(128, 0, 255)},
    {"Converter", "Converter", QColor(255, 128, 0)}, {"Tab", "Tab", QColor(176, 0, 0)},
    {"Marker", "Marker", QColor(255, 0, 0)},       {"Enrichment", "Enrichment", QColor(255, 255, 0)},
    {"RPM/100", "RPM", QColor(168, 211, 255)},     {"O2", "O2", QColor(1, 209, 12)},
    {"Corr", "Corr", QColor(186, 220, 192)},       {"IAT", "IAT", QColor(236, 159, 228)},
    {"ECT", "ECT", QColor(237, 132, 129)},         {"O2SM", "O2SM", QColor(134, 232, 156)},
    {"LogCorr", "LogCorr", QColor(201, 165, 168)}, {"MAFLimit", "", QColor(6, 205, 255)},
    {"O2Target", "", QColor(255, 94, 94)},         {"O2FromDash", "", QColor(128, 255, 0)},
    {"MaxMafInLog", "", QColor(128, 128, 128)},
};

// Times as m:ss or h:mm:ss at round steps, with tenths or hundredths when
// the step is below a second ("1:07.5").
class LogTimeTicker : public QCPAxisTicker {
protected:
    // Stores the step so that the labels of the same pass are formatted for it, since getTickLabel
    // receives no step of its own.
    double getTickStep(const QCPRange &range) override
    {
        step_ = logread::axisStep(range.size(), tickCount());
        return step_;
    }
    int getSubTickCount(double step) override
    {
        // 15 s, 15 min and 3 h split in three, 2 and 20 in four, the rest in five.
        const double mantissa = step / std::pow(10.0, std::floor(std::log10(step)));
        // Worked steps: 15 gives mantissa 1.5 and 2 sub-ticks (three parts); 20 gives 2.0 and 3
        // sub-ticks (four parts); 50 gives 5.0 and 4 sub-ticks (five parts).
        return mantissa < 1.1 ? 4 : mantissa < 1.6 ? 2 : mantissa < 2.1 ? 3 : 4;
    }
    QString getTickLabel(double tick, const QLocale &, QChar, int) override
    {
        return logread::axisLabel(tick, step_);
    }

private:
    // Holds the last step from getTickStep until the next axis layout.
    double step_ = 1000;
};

// A swatch of the series' colour, so the button tells which line it is.
QIcon swatch(const QColor &colour)
{
    // A 14×14 transparent icon holding a 12×6 bar; the outline is one pixel narrower because a
    // 1-pixel pen draws a rectangle one pixel larger than its size.
    QPixmap pixmap(14, 14);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.fillRect(QRect(1, 4, 12, 6), colour);
    painter.setPen(QColor(64, 64, 64));
    painter.drawRect(QRect(1, 4, 11, 5));
    return QIcon(pixmap);
}

QToolButton *toolButton(QWidget *parent, const QString &name, const QString &text, bool checkable)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setCheckable(checkable);
    // NoFocus keeps the buttons from taking arrow keys that the chart uses to move its cursor.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

void styleDark(QCPAxis *axis)
{
    const QColor silver(192, 192, 192);
    axis->setLabelColor(silver);
    axis->setTickLabelColor(silver);
    axis->setBasePen(QPen(silver));
    axis->setTickPen(QPen(silver));
    axis->setSubTickPen(QPen(silver));
    axis->grid()->setPen(QPen(QColor(128, 128, 128), 0, Qt::DotLine));
}
} // namespace

ChartLog::ChartLog(QWidget *parent) : ChartBase(parent)
{
    setObjectName(QStringLiteral("ChartLog"));
    setMouseTracking(true);
    // A decimated log zigzags across the whole height; stroked as one wide
    // polyline such a curve takes the raster engine hundreds of milliseconds,
    // as separate segments a millisecond or two.
    setPlottingHint(QCP::phFastPolylines, true);
    setPlainBackground(Qt::black);
    styleDark(xAxis);
    styleDark(yAxis);
    xAxis->setLabel(QStringLiteral("Time"));
    yAxis->setLabel(QStringLiteral("Value"));
    xAxis->setTicker(QSharedPointer<QCPAxisTicker>(new LogTimeTicker));
    xAxis->setRange(0, 1000);
    yAxis->setRange(-30, 300);
    // The series are added in enum order, so graph(s) and kLogSeries[s] refer to the same series;
    // everything from MafLimit on is a dashed constant line, and TPS starts hidden.
    for (int s = 0; s < SeriesCount; ++s) {
        Series style;
        style.title = QString::fromLatin1(kLogSeries[s].title);
        style.legend = QString::fromLatin1(kLogSeries[s].legend);
        style.colour = kLogSeries[s].colour;
        style.width = 2;
        style.dashed = s >= MafLimit;
        style.visible = s != Tps;
        addSeries(style);
    }
    for (int s = 0; s < kToggled; ++s) {
        // Buttons cover only the first kToggled series and are named from 1; each one's initial
        // check state matches its series' visibility, so TPS starts unchecked.
        toggles_[size_t(s)] = toolButton(this, QStringLiteral("SpeedButtonLog") + QString::number(s + 1),
                                         seriesTitle(s), true);
        toggles_[size_t(s)]->setChecked(s != Tps);
        toggles_[size_t(s)]->setIcon(swatch(kLogSeries[s].colour));
        toggles_[size_t(s)]->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        connect(toggles_[size_t(s)], &QToolButton::toggled, this, [this, s](bool on) {
            graph(s)->setVisible(on);
            replot(rpQueuedReplot);
        });
    }
    // Turns circle markers on the MAF line on and off, showing where the decimated points actually
    // lie.
    markers_ = toolButton(this, QStringLiteral("SpeedButtonLogMarkers"), QStringLiteral("*****"), true);
    connect(markers_, &QToolButton::toggled, this, [this](bool on) {
        graph(Maf)->setScatterStyle(on ? QCPScatterStyle(QCPScatterStyle::ssCircle, 4) : QCPScatterStyle());
        replot(rpQueuedReplot);
    });

    SpeedButtonZoomMove = toolButton(this, QStringLiteral("SpeedButtonZoomMove"), QStringLiteral("+/-"), false);
    SpeedButtonShiftLog = toolButton(this, QStringLiteral("SpeedButtonShiftLog"), QStringLiteral("+Shift"), true);
    SpeedButtonAltLog = toolButton(this, QStringLiteral("SpeedButtonAltLog"), QStringLiteral("+Alt"), true);
    placeButtonRow({SpeedButtonZoomMove, SpeedButtonShiftLog, SpeedButtonAltLog});
    connect(SpeedButtonZoomMove, &QToolButton::clicked, this, [this] {
        // Flips which mouse button pans and which zooms; mouse events are remapped with this flag
        // before reaching the base chart.
        swapped_ = !swapped_;
        SpeedButtonZoomMove->setText(swapped_ ? QString::fromUtf8("←/→") : QStringLiteral("+/-"));
    });
    hint_ = new QLabel(this);
    hint_->setObjectName(QStringLiteral("ChartHint"));
    hint_->setStyleSheet(QStringLiteral("background: #ffffe1; color: black; border: 1px solid black; padding: 1px;"));
    // The hint must not catch the pointer, or it would swallow the moves that update it.
    hint_->setAttribute(Qt::WA_TransparentForMouseEvents);
    hint_->hide();
    connect(this, &ChartBase::zoomFinished, this, &ChartLog::zoomDone);

    auto cursorLine = [this](const QPen &pen) {
        auto *line = new QCPItemStraightLine(this);
        line->setPen(pen);
        line->setSelectable(false);
        line->setVisible(false);
        return line;
    };
    // The cursors have a buffered layer of their own: a cursor step redraws
    // two lines, not the seventeen series under them.
    addLayer(QStringLiteral("cursors"), layer(QStringLiteral("main")), limAbove);
    // Placed directly above "main", so the cursors stay on top of the series.
    cursorLayer_ = layer(QStringLiteral("cursors"));
    cursorLayer_->setMode(QCPLayer::lmBuffered);
    cursorLine_ = cursorLine(QPen(QColor(255, 255, 255), 1));
    secondLine_ = cursorLine(QPen(QColor(255, 255, 160), 1, Qt::DashLine));
    cursorLine_->setLayer(cursorLayer_);
    secondLine_->setLayer(cursorLayer_);
    recordingLabel_ = new QCPItemText(this);
    recordingLabel_->position->setType(QCPItemPosition::ptAxisRectRatio);
    recordingLabel_->position->setCoords(0.5, 0.5);
    recordingLabel_->setColor(QColor(192, 192, 192));
    QFont big = font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    recordingLabel_->setFont(big);
    recordingLabel_->setVisible(false);
    // Polls the log every 500 ms instead of being told; showRecording returns early when nothing
    // changed, so idle ticks cost no replot.
    recordingTimer_ = new QTimer(this);
    recordingTimer_->setInterval(500);
    connect(recordingTimer_, &QTimer::timeout, this, &ChartLog::showRecording);
    recordingTimer_->start();
    // Left and Right move the cursor here; the window leaves them to the chart.
    setFocusPolicy(Qt::ClickFocus);
    setProperty("ownArrowKeys", true);
}

QColor ChartLog::seriesColour(int series) const
{
    // Out-of-range indices give an invalid QColor rather than reading past the table.
    return series >= 0 && series < SeriesCount ? kLogSeries[series].colour : QColor();
}

QString ChartLog::recordingText() const
{
    if (!log_ || !log_->recording())
        return QString();
    // Seconds come from records by integer division by 100: 1234 records read as "12 s".
    const int n = log_->count();
    const QString seconds = QString::number(n / 100);
    return english_ ? QStringLiteral("recording: %1 records, %2 s").arg(n).arg(seconds)
                    : QString::fromUtf8("идёт запись: записей %1, %2 s").arg(n).arg(seconds);
}

void ChartLog::setEnglish(bool english)
{
    english_ = english;
    showRecording();
}

void ChartLog::showRecording()
{
    // Reads only the record count: nothing here goes near the port.
    const QString text = recordingText();
    const bool shown = !text.isEmpty();
    // Unchanged text and visibility means nothing is redrawn, which keeps the half-second poll
    // cheap.
    if (shown == recordingLabel_->visible() && text == recordingLabel_->text())
        return;
    recordingLabel_->setText(text);
    recordingLabel_->setVisible(shown);
    if (shown) {
        // The lines of the previous log are not this recording.
        for (int s = 0; s < SeriesCount; ++s)
            graph(s)->data()->clear();
        // Both cursors are dropped as well, because their records belonged to the previous log.
        cursor_ = second_ = -1;
        cursorLine_->setVisible(false);
        secondLine_->setVisible(false);
    }
    if (isVisible())
        replot(rpQueuedReplot);
}

int ChartLog::recordUnder(const QPoint &pos) const
{
    // Even an empty log gives record 0, because the upper bound is clamped to at least 0; log_
    // must be bound.
    return std::clamp(recordAt(xAxis->pixelToCoord(pos.x())), 0, std::max(0, log_->count() - 1));
}

void ChartLog::placeCursorLine(QCPItemStraightLine *line, int record)
{
    // A negative record hides the line; the line runs from the bottom to the top of the axis rect
    // in ratio coordinates 0 and 1.
    line->setVisible(record >= 0);
    if (record >= 0) {
        line->point1->setCoords(timeOf(record), 0);
        line->point2->setCoords(timeOf(record), 1);
    }
}

void ChartLog::setCursor(int record)
{
    moveCursor(cursor_, cursorLine_, record);
}

void ChartLog::setSecondCursor(int record)
{
    moveCursor(second_, secondLine_, record);
}

void ChartLog::moveCursor(int &cursor, QCPItemStraightLine *line, int record)
{
    // With no data or during recording, every cursor request becomes "no cursor"; otherwise a
    // record past the end is pulled back to the last one.
    if (!log_ || !log_->hasData() || log_->recording())
        record = -1;
    else if (record >= 0)
        record = std::min(record, log_->count() - 1);
    // An unchanged cursor neither redraws nor emits, so hovering within one record stays quiet.
    if (record == cursor)
        return;
    cursor = record;
    placeCursorLine(line, record);
    // Only the cursor layer is repainted, never the whole plot.
    cursorLayer_->replot();
    emit cursorsMoved();
}

void ChartLog::keyPressEvent(QKeyEvent *event)
{
    if (!log_ || !log_->hasData()) {
        ChartBase::keyPressEvent(event);
        return;
    }
    const int k = event->key();
    // Escape clears the second cursor only when there is one; otherwise it goes on to the base
    // class like any other unhandled key.
    if (k == Qt::Key_Escape && second_ >= 0) {
        setSecondCursor(-1);
        event->accept();
        return;
    }
    // With no cursor yet, steps start from the first visible record, so the first Right lands at
    // visibleFirst + 1.
    const int from = cursor_ >= 0 ? cursor_ : log_->visibleFirst();
    const int stride = (event->modifiers() & Qt::ShiftModifier) ? 10 : 1;
    int to = from;
    if (k == Qt::Key_Left)
        to = from - stride;
    else if (k == Qt::Key_Right)
        to = from + stride;
    else if (k == Qt::Key_Home)
        to = log_->visibleFirst();
    else if (k == Qt::Key_End)
        to = log_->visibleLast();
    else {
        ChartBase::keyPressEvent(event);
        return;
    }
    // Home and End jump to the visible range, not the whole log; every target is then clamped to a
    // real record.
    to = std::clamp(to, 0, log_->count() - 1);
    // A cursor stepped past the view's edge takes the view along.
    const QCPRange r = xAxis->range();
    if (timeOf(to) < r.lower || timeOf(to) > r.upper) {
        // The view shifts just far enough to bring the cursor to its edge, keeping its width: with
        // a range of 1000..2000 and a target at 2100, it becomes 1100..2100.
        const double shift = timeOf(to) < r.lower ? timeOf(to) - r.lower : timeOf(to) - r.upper;
        xAxis->setRange(r.lower + shift, r.upper + shift);
        // The view is updated without a history entry, so undo does not step back through each
        // cursor move.
        viewFromAxis(false);
    }
    setCursor(to);
    event->accept();
}

LogChartView *ChartLog::bindLog(Log &log)
{
    log_ = &log;
    // The chart serves as the log's view; the log must outlive the chart or be bound again.
    return this;
}

int ChartLog::seriesValue(int s, int i) const
{
    const Log &log = *log_;
    switch (s) {
    case Maf: return log.value(ColMaf, i);
    case Tps: return log.value(ColTps, i);
    case Converter: return log.value(ColConverter, i);
    case Tab: {
        const Table *t = log.table();
        // Tab is the table's value at the record's MAF code (clamped to the table), and 0 when the
        // log carries no table.
        return t ? t->slot(tbl::clampCode(log.value(ColMaf, i))) : 0;
    }
    case Marker: return log.value(ColMarker, i);
    case Enrichment: return 0;
    // Integer division, so 2550 rpm plots as 25.
    case Rpm: return log.rpm(i) / 100;
    case O2: return log.value(ColO2, i);
    case Corr: return log.value(ColCorr, i);
    case Iat: return log.value(ColIat, i);
    case Ect: return log.value(ColEct, i);
    case O2SM: return log.value(ColO2SM, i);
    case LogCorr: return log.value(ColLogCorr, i);
    // The last four series ignore the record and read settings or a log-wide maximum, so they plot
    // as flat lines.
    case MafLimit: return log.settings().mafLimit;
    case O2Target: return log.settings().o2Target;
    case O2FromDash: return log.settings().o2RefLearn;
    case MaxMafInLog: return log.maxMafInLog();
    default: return 0;
    }
}

void ChartLog::rebuild(int from, int to, int step)
{
    if (!log_ || to < from)
        return;
    // Takes every step-th record from `from`; with from 0, to 95 and step 10, n is 10 and records
    // 0..90 are drawn, so a tail that is shorter than one step is left out.
    const int n = (to - from) / step + 1;
    QVector<double> keys(n);
    for (int k = 0; k < n; ++k)
        keys[k] = timeOf(from + k * step);
    QVector<double> values(n);
    for (int s = 0; s < kToggled; ++s) {
        for (int k = 0; k < n; ++k)
            values[k] = seriesValue(s, from + k * step);
        // The key vector is reused for every series, and the keys are passed as already sorted
        // since they follow record order.
        graph(s)->setData(keys, values, true);
    }
    const int last = from + (n - 1) * step;
    for (int s = MafLimit; s < SeriesCount; ++s) {
        const double v = seriesValue(s, from);
        // A constant series needs only its two ends, the first and last drawn records, at the
        // value read at `from`.
        graph(s)->setData({timeOf(from), timeOf(last)}, {v, v}, true);
    }
    // A new full view (after a stop or a load) brings its axis limits, and
    // cursors of the log before are gone.
    if (log_->viewHistory().empty()) {
        // An empty history marks a fresh full view: the axes take the log's own limits, and both
        // cursors are cleared and announced.
        const ZoomEntry axes = log_->axisLimits();
        xAxis->setRange(axes.timeMin, axes.timeMax);
        yAxis->setRange(axes.valueMin, axes.valueMax);
        cursor_ = second_ = -1;
        placeCursorLine(cursorLine_, -1);
        placeCursorLine(secondLine_, -1);
        emit cursorsMoved();
    }
    showRecording();
    // A hidden page is drawn when it is shown (its page refreshes then).
    if (isVisible())
        replot(rpQueuedReplot);
    emit viewChanged();
}

void ChartLog::viewFromAxis(bool pushEntry)
{
    const int count = log_->count();
    // Axis times are mapped back to records and clamped into the log, so a view scrolled past
    // either end still names real records.
    const int first = std::clamp(recordAt(xAxis->range().lower), 0, std::max(0, count - 1));
    const int last = std::clamp(recordAt(xAxis->range().upper), 0, std::max(0, count - 1));
    log_->setVisibleRange(first, last);
    if (pushEntry) {
        ZoomEntry entry;
        entry.first = first;
        entry.last = last;
        entry.timeMin = xAxis->range().lower;
        entry.timeMax = xAxis->range().upper;
        entry.valueMin = yAxis->range().lower;
        entry.valueMax = yAxis->range().upper;
        log_->viewHistory().push_back(entry);
    }
    // The decimation follows the number of visible records, so narrowing the view draws more of
    // its points.
    log_->setDecimation(last - first);
    log_->rebuild(log_->decimationStep());
}

void ChartLog::zoomDone()
{
    // Each finished rubber-band zoom on a log with data becomes a new history entry.
    if (log_ && log_->hasData())
        viewFromAxis(true);
}

void ChartLog::zoomToRecords(int first, int last)
{
    xAxis->setRange(timeOf(first), timeOf(last));
    viewFromAxis(true);
}

void ChartLog::undoZoom()
{
    if (!log_)
        return;
    auto &history = log_->viewHistory();
    // The first entry is the full view and is never popped, so undo stops there.
    if (history.size() < 2)
        return;
    history.pop_back();
    const ZoomEntry &entry = history.back();
    // The time range is rebuilt from the entry's records rather than its stored times, so it snaps
    // to whole records; the value range is restored exactly.
    xAxis->setRange(timeOf(entry.first), timeOf(entry.last));
    yAxis->setRange(entry.valueMin, entry.valueMax);
    log_->setVisibleRange(entry.first, entry.last);
    log_->setDecimation(entry.last - entry.first);
    log_->rebuild(log_->decimationStep());
    emit zoomUndone();
}

void ChartLog::releaseLatched()
{
    // The latched modifier buttons are unchecked, so later clicks act without Shift or Alt until
    // they are pressed again.
    SpeedButtonShiftLog->setChecked(false);
    SpeedButtonAltLog->setChecked(false);
}

// ---- buttons and hints -------------------------------------------------------------

QString ChartLog::hint() const
{
    // Empty whenever the hint is hidden, whatever text it last had.
    return hint_->isVisible() ? hint_->text() : QString();
}

void ChartLog::showHint(const QString &text, const QPoint &at)
{
    hint_->setText(text);
    // The label is sized to the text before it moves, so multi-line hints fit.
    hint_->adjustSize();
    hint_->move(at);
    hint_->show();
    hint_->raise();
}


// The nearest drawn point of the "MAF" series to a time: its record.
static int nearestDrawn(const QCPGraph *g, double key, bool *found)
{
    // Reads the drawn, decimated points rather than the log, so the chosen record is one that is
    // actually visible.
    const auto data = g->data();
    *found = !data->isEmpty();
    if (!*found)
        return 0;
    // findBegin without expansion gives the first point at or after the key; past the end, the
    // last point is used instead.
    auto it = data->findBegin(key, false);
    if (it == data->constEnd())
        --it;
    auto best = it;
    if (it != data->constBegin()) {
        auto before = it - 1;
        // On equal distance the earlier point wins.
        if (std::abs(before->key - key) <= std::abs(it->key - key))
            best = before;
    }
    // Keys are read back as ten per record, rounded: key 1234 gives record 123.
    return int(std::floor(best->key / 10.0 + 0.5));
}

bool ChartLog::nearTab(const QPoint &pos) const
{
    bool found = false;
    const int record = nearestDrawn(graph(Maf), xAxis->pixelToCoord(pos.x()), &found);
    // A hidden Tab line can never be grabbed.
    if (!found || !graph(Tab)->visible())
        return false;
    return std::abs(qRound(valuePixel(seriesValue(Tab, record))) - pos.y()) <= kTabPixels;
}

void ChartLog::editAt(const QPoint &pos, Qt::KeyboardModifiers mods)
{
    // Every pointer position edits the table point of the MAF code logged at the nearest drawn
    // record, set to the output value under the pointer.
    Table *table = log_->table();
    bool found = false;
    const int record = nearestDrawn(graph(Maf), xAxis->pixelToCoord(pos.x()), &found);
    if (!table || !found)
        return;
    // Both the code and the new value are clamped into the table's code range.
    const int m = tbl::clampCode(log_->value(ColMaf, record));
    const int v = tbl::clampCode(outputAt(pos));
    // Below the MAF limit the table belongs to the idle and part-load learning.
    if (m <= log_->settings().mafLimit)
        return;
    // Shift held, or "+Shift" down: the edited points become anchors.
    const bool shift = (mods & Qt::ShiftModifier) || SpeedButtonShiftLog->isChecked();
    // Ctrl is passed as the last argument; the log is then rebuilt so that the Tab line shows the
    // edit at once.
    table->editPointFromLog(m, v, shift, mods & Qt::ControlModifier);
    log_->rebuild(log_->decimationStep());
    emit tableEdited();
}

// ---- mouse ---------------------------------------------------------------------------

void ChartLog::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    // Presses outside the plot area, or with no log bound, are accepted and never reach the base
    // chart, so they neither pan nor zoom.
    if (!log_ || !inPlotArea(pos)) {
        event->accept();
        return;
    }
    const bool alt = (event->modifiers() & Qt::AltModifier) || SpeedButtonAltLog->isChecked();
    // Editing needs the zoom button, data, and either Alt (held or latched) or a press within
    // kTabPixels of the Tab line.
    if (event->button() == zoomButton() && log_->hasData() && (alt || nearTab(pos))) {
        editing_ = true;
        // From here to the release: one edit of the main table.
        openEdit(log_->table());
        editAt(pos, event->modifiers());
        event->accept();
        return;
    }
    // A press tells the value under the pointer.
    int record = 0;
    const int series = seriesUnder(pos, &record);
    if (series >= 0)
        showHint(QString::number(seriesValue(series, record)) + QStringLiteral("  ") + log_->resolutionText(),
                 pos - QPoint(50, 50));
    pressedAt_ = pos;
    // The flags refer to the unswapped button: pressing the zoom button always counts as zooming,
    // even when the swap sends it to the base chart as the other button.
    panning_ = event->button() != zoomButton();
    zooming_ = !panning_;
    // The base chart sees the buttons exchanged when "←/→" is active.
    QMouseEvent mapped = withButtonsSwapped(event, swapped_);
    ChartBase::mousePressEvent(&mapped);
}

void ChartLog::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (event->buttons() == Qt::NoButton && log_ && log_->hasData() && inPlotArea(pos))
        setCursor(recordUnder(pos));
    if (editing_ && (event->buttons() & zoomButton())) {
        editAt(pos, event->modifiers());
        event->accept();
        return;
    }
    QMouseEvent mapped = withButtonsSwapped(event, swapped_);
    ChartBase::mouseMoveEvent(&mapped);
    if (panning_ && log_ && log_->hasData() && (event->buttons() & ~zoomButton())) {
        // While panning, every move refits the visible records and the decimation without adding
        // history.
        viewFromAxis(false);
        // Undo zoom returns to the width of the view before, around the place panned to.
        auto &history = log_->viewHistory();
        // The entry below the top is re-centred on the panned view, keeping its width: with a
        // width of 2000 and the view now around 5200, it becomes 4200..6200; index 0, the full
        // view, is never touched.
        if (history.size() >= 3) {
            ZoomEntry &before = history[history.size() - 2];
            const int width = before.last - before.first;
            const int middle = (log_->visibleFirst() + log_->visibleLast()) / 2;
            before.first = std::max(0, middle - width / 2);
            before.last = before.first + width;
        }
        return;
    }
    // The series under the pointer, the O2 of that record, and the record's
    // time with the drawing's resolution (a drawn point stands for that much).
    int record = 0;
    // With nothing near the pointer the hint is hidden rather than left showing an older point.
    const int best = seriesUnder(pos, &record);
    if (best < 0) {
        hint_->hide();
        return;
    }
    showHint(seriesTitle(best) + QLatin1Char('=') + QString::number(seriesValue(best, record)) + QLatin1Char('\n')
                 + QStringLiteral("O2=") + QString::number(seriesValue(O2, record)) + QLatin1Char('\n')
                 + logread::clockText(record) + QStringLiteral(" (") + log_->resolutionText() + QLatin1Char(')'),
             pos - QPoint(50, 80));
}

int ChartLog::seriesUnder(const QPoint &pos, int *record) const
{
    if (!log_ || !log_->hasData() || !inPlotArea(pos))
        return -1;
    bool found = false;
    *record = nearestDrawn(graph(Maf), xAxis->pixelToCoord(pos.x()), &found);
    // A record past the log's end, from points of an older drawing, counts as nothing under the
    // pointer.
    if (!found || *record >= log_->count())
        return -1;
    int best = -1;
    // Only visible series count, and only those whose drawn value lies less than kTabPixels + 1
    // pixels from the pointer vertically; on ties the lower series index wins.
    double bestDistance = kTabPixels + 1;
    for (int s = 0; s < SeriesCount; ++s) {
        if (!graph(s)->visible())
            continue;
        const double d = std::abs(valuePixel(seriesValue(s, *record)) - pos.y());
        if (d < bestDistance) {
            best = s;
            bestDistance = d;
        }
    }
    return best;
}

void ChartLog::leaveEvent(QEvent *event)
{
    // A hint about a point the pointer has left is stale.
    hint_->hide();
    ChartBase::leaveEvent(event);
}

void ChartLog::mouseReleaseEvent(QMouseEvent *event)
{
    // A click (no drag) with the zoom button sets the second cursor.
    const QPoint pos = event->position().toPoint();
    // A press and release within 3 pixels (Manhattan distance) counts as a click and sets the
    // second cursor; longer drags are left to the base chart's zoom.
    if (zooming_ && !editing_ && event->button() == zoomButton() && log_ && log_->hasData() && inPlotArea(pos)
        && (pos - pressedAt_).manhattanLength() <= 3)
        setSecondCursor(recordUnder(pos));
    editing_ = false;
    panning_ = false;
    zooming_ = false;
    QMouseEvent mapped = withButtonsSwapped(event, swapped_);
    ChartBase::mouseReleaseEvent(&mapped);
    // Ends the table edit opened at the press.
    closeEdit();
}

void ChartLog::wheelEvent(QWheelEvent *event)
{
    const QPoint pos = event->position().toPoint();
    // Ignored wheel events go on to the parent widget, so scrolling outside the plot area or with
    // no data is not lost.
    if (!log_ || !log_->hasData() || !inPlotArea(pos) || event->angleDelta().y() == 0) {
        event->ignore();
        return;
    }
    // The time under the pointer stays where it is.
    const double notches = event->angleDelta().y() / 120.0;
    // One notch is 120 units of angle delta; factor is kWheelFactor raised to the notch count, so
    // turning the other way applies its inverse.
    const double factor = std::pow(kWheelFactor, notches);
    const double at = xAxis->pixelToCoord(pos.x());
    const QCPRange r = xAxis->range();
    // The time under the pointer stays fixed: at 500 in 0..1000 with a factor of 0.8, the range
    // becomes 100..900.
    double lower = at - (at - r.lower) * factor;
    double upper = at + (r.upper - at) * factor;
    const double end = timeOf(log_->count() - 1);
    // The range is cut to the log's span, so zooming out near an end does not keep the view
    // centred on the pointer.
    lower = std::max(0.0, lower);
    upper = std::min(end, upper);
    // Never narrower than ten records.
    if (upper - lower < 100)
        return event->accept();
    // Each accepted wheel zoom becomes its own history entry.
    xAxis->setRange(lower, upper);
    viewFromAxis(true);
    event->accept();
}
