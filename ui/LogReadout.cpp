/*
 * Builds the readout's grid from the chart's series buttons and colours and keeps its figures in
 * step with the chart. cursorsMoved refills the cursor, second-cursor and difference columns,
 * viewChanged refills the minimum, maximum and mean columns, and toggling a series button refills
 * both. Cells are addressed by row with the time row at -1, so cell() shifts the row by one into
 * cells_. Each refresh takes a fresh LogReader over the chart's log, and it clears its columns
 * instead while there is no log or the log is recording.
 */
#include "ui/LogReadout.h"

#include <QGridLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QToolButton>

#include <cmath>

#include "ui/ChartLog.h"

namespace {

// A column's caption and tooltip in both languages, kept as UTF-8 literals and converted when the
// language is set.
struct Heading {
    const char *english;
    const char *russian;
    const char *tipEnglish;
    const char *tipRussian;
};
// One entry per Column, in the enum's order; setEnglish indexes it by column number, so the two
// orders must stay the same.
const Heading kHeadings[LogReadout::kColumns] = {
    {"Cursor", "Курсор", "The record under the pointer; with the chart clicked, ← and → move it record by record",
     "Запись под указателем; после щелчка по графику ← и → двигают её по одной записи"},
    {"2nd", "2-й", "The record a click on the chart set (Esc removes it)",
     "Запись, отмеченная щелчком по графику (Esc убирает её)"},
    {"Δ", "Δ", "Second cursor minus cursor", "Второй курсор минус курсор"},
    {"Min", "Мин", "The lowest value of the records in view", "Наименьшее значение записей на экране"},
    {"Max", "Макс", "The highest value of the records in view", "Наибольшее значение записей на экране"},
    {"Mean", "Сред.", "The mean of the records in view", "Среднее значение записей на экране"},
};

// The grey of the headings and the time row, the same as the panel's WindowText colour.
const QColor kSilver(192, 192, 192);

// The label belongs to parent, which deletes it, and its colour comes from a style sheet rather
// than the palette.
QLabel *textLabel(QWidget *parent, const QColor &colour, Qt::Alignment align)
{
    auto *label = new QLabel(parent);
    label->setAlignment(align | Qt::AlignVCenter);
    // The window's theme would draw dark text on the black panel.
    label->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
    return label;
}

// Figures are right-aligned so their digits line up within a column.
QLabel *valueLabel(QWidget *parent, const QColor &colour)
{
    QLabel *label = textLabel(parent, colour, Qt::AlignRight);
    // Wide enough for "-4.55" and "1450", so columns do not jump as the cursor moves.
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("-8.888")));
    return label;
}

} // namespace

LogReadout::LogReadout(ChartLog *chart, QWidget *parent) : QFrame(parent), chart_(chart)
{
    setObjectName(QStringLiteral("LogReadout"));
    // The chart's own colours: its lines read on black.
    setAutoFillBackground(true);
    // The palette is only the panel's background; the labels take their colours from their style
    // sheets.
    QPalette dark = palette();
    dark.setColor(QPalette::Window, Qt::black);
    dark.setColor(QPalette::WindowText, QColor(192, 192, 192));
    setPalette(dark);
    setFrameShape(QFrame::StyledPanel);

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(1);
    // Columns: the series button, its unit, then the figures.
    constexpr int kFirstFigure = 2;
    for (int c = 0; c < kColumns; ++c) {
        // Headings sit on grid row 0, shifted right by kFirstFigure so that each one stands above
        // its column of figures.
        headings_[std::size_t(c)] = textLabel(this, kSilver, Qt::AlignRight);
        grid->addWidget(headings_[std::size_t(c)], 0, c + kFirstFigure);
    }
    timeTitle_ = textLabel(this, kSilver, Qt::AlignLeft);
    // The time title spans the button and unit columns of grid row 1.
    grid->addWidget(timeTitle_, 1, 0, 1, kFirstFigure);
    for (int c = 0; c < kColumns; ++c) {
        cell(kTimeRow, c) = valueLabel(this, kSilver);
        grid->addWidget(cell(kTimeRow, c), 1, c + kFirstFigure);
    }
    // Series rows start at grid row 2, because row 0 holds the headings and row 1 the times.
    for (int s = 0; s < logread::kSeries; ++s) {
        QToolButton *button = chart_->toggleButton(s);
        // The chart's button moves into this frame, which now owns it, and the grid places it at
        // the head of its row.
        button->setParent(this);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        grid->addWidget(button, s + 2, 0);
        units_[std::size_t(s)] = textLabel(this, chart_->seriesColour(s), Qt::AlignLeft);
        grid->addWidget(units_[std::size_t(s)], s + 2, 1);
        for (int c = 0; c < kColumns; ++c) {
            cell(s, c) = valueLabel(this, chart_->seriesColour(s));
            grid->addWidget(cell(s, c), s + 2, c + kFirstFigure);
        }
        // Toggling a series changes which rows carry figures, so both halves of the readout are
        // refilled.
        connect(button, &QToolButton::toggled, this, [this] {
            showCursors();
            showStatistics();
        });
    }
    QToolButton *markers = chart_->markersButton();
    markers->setParent(this);
    grid->addWidget(markers, logread::kSeries + 2, 0);
    // The stretch on the row below the markers button keeps all the rows packed at the top.
    grid->setRowStretch(logread::kSeries + 3, 1);

    connect(chart_, &ChartLog::cursorsMoved, this, &LogReadout::showCursors);
    connect(chart_, &ChartLog::viewChanged, this, &LogReadout::showStatistics);
    // setEnglish fills the headings, and the two show calls fill or clear the figures from the
    // chart's current state.
    setEnglish(true);
    showCursors();
    showStatistics();
}

void LogReadout::setEnglish(bool english)
{
    english_ = english;
    for (int c = 0; c < kColumns; ++c) {
        const Heading &h = kHeadings[c];
        // fromUtf8 is needed because the literals hold Cyrillic letters and Δ.
        headings_[std::size_t(c)]->setText(QString::fromUtf8(english ? h.english : h.russian));
        headings_[std::size_t(c)]->setToolTip(QString::fromUtf8(english ? h.tipEnglish : h.tipRussian));
    }
    timeTitle_->setText(english ? QStringLiteral("Time") : QString::fromUtf8("Время"));
}

QString LogReadout::text(int row, Column column) const
{
    return cell(row, column)->text();
}

QString LogReadout::heading(Column column) const
{
    return headings_[std::size_t(column)]->text();
}

bool LogReadout::shown(int series) const
{
    return chart_->toggleButton(series)->isChecked();
}

void LogReadout::showSecondColumns(bool shown)
{
    // Only these two columns depend on the second cursor; the loop includes the time row, which is
    // -1.
    for (int c : {Second, Difference}) {
        headings_[std::size_t(c)]->setVisible(shown);
        for (int row = kTimeRow; row < logread::kSeries; ++row)
            cell(row, c)->setVisible(shown);
    }
}

void LogReadout::showCursors()
{
    const Log *log = chart_->log();
    const int a = chart_->cursor();
    const int b = chart_->secondCursor();
    showSecondColumns(b >= 0);
    // Everything is cleared when either cursor lies past the log. For example, with 100 records, a
    // = 40 and b = 100 give max 100 >= 100, so nothing is shown.
    if (!log || log->recording() || (a < 0 && b < 0) || std::max(a, b) >= log->count()) {
        for (int row = kTimeRow; row < logread::kSeries; ++row)
            for (int c : {Cursor, Second, Difference})
                cell(row, c)->clear();
        return;
    }
    const logread::LogReader reader(*log);
    for (int s = 0; s < logread::kSeries; ++s)
        units_[std::size_t(s)]->setText(reader.unit(s));
    // A negative record means that cursor is absent, and its cells stay empty.
    auto timeText = [](int record) { return record >= 0 ? logread::clockText(record) : QString(); };
    cell(kTimeRow, Cursor)->setText(timeText(a));
    cell(kTimeRow, Second)->setText(timeText(b));
    const bool both = a >= 0 && b >= 0;
    // The gap is shown unsigned with a "-" in front when the second cursor comes first: for a = 30
    // and b = 10 the cell reads "-" followed by clockText(20).
    cell(kTimeRow, Difference)->setText(both ? (b < a ? QStringLiteral("-") : QString()) + logread::clockText(std::abs(b - a))
                                             : QString());
    for (int s = 0; s < logread::kSeries; ++s) {
        if (!shown(s)) {
            for (int c : {Cursor, Second, Difference})
                cell(s, c)->clear();
            continue;
        }
        // The 0 values are placeholders; cells whose cursor is absent get empty text.
        const double va = a >= 0 ? reader.value(s, a) : 0;
        const double vb = b >= 0 ? reader.value(s, b) : 0;
        cell(s, Cursor)->setText(a >= 0 ? reader.number(s, va) : QString());
        cell(s, Second)->setText(b >= 0 ? reader.number(s, vb) : QString());
        // Second minus cursor, as the Δ tooltip states.
        cell(s, Difference)->setText(both ? reader.number(s, vb - va) : QString());
    }
}

void LogReadout::showStatistics()
{
    const Log *log = chart_->log();
    // This also clears when the log has no data or no records, and not only while it is recording.
    if (!log || log->recording() || !log->hasData() || log->count() == 0) {
        for (int row = kTimeRow; row < logread::kSeries; ++row)
            for (int c : {Min, Max, Mean})
                cell(row, c)->clear();
        return;
    }
    const int first = log->visibleFirst();
    // visibleLast may reach past the records, so it is clamped to the last one.
    const int last = std::min(log->visibleLast(), log->count() - 1);
    // As wide as the log's longest time: a cursor step that reaches a longer
    // time would otherwise widen the panel and make the chart redraw whole.
    QString widest = logread::clockText(log->count() - 1);
    // Each digit becomes 8, and a '-' is added below, so the width is measured on a string shaped
    // like the longest time with room for a negative difference.
    widest.replace(QRegularExpression(QStringLiteral("[0-9]")), QStringLiteral("8"));
    for (int c = 0; c < kColumns; ++c)
        cell(kTimeRow, c)->setMinimumWidth(cell(kTimeRow, c)->fontMetrics().horizontalAdvance(QLatin1Char('-') + widest));
    const logread::LogReader reader(*log);
    // The statistics cover records first to last, both included.
    const auto stats = statistics_.compute(reader, first, last);
    // The time row gives the view's edges and its length.
    cell(kTimeRow, Min)->setText(logread::clockText(first));
    cell(kTimeRow, Max)->setText(logread::clockText(last));
    // In the time row the Mean column holds the view's length, last minus first, rather than a
    // mean.
    cell(kTimeRow, Mean)->setText(logread::clockText(last - first));
    cell(kTimeRow, Mean)->setToolTip(english_ ? QStringLiteral("The length of the view")
                                              : QString::fromUtf8("Длина отрезка на экране"));
    for (int s = 0; s < logread::kSeries; ++s) {
        // When first > last (for example, a view that starts beyond the last record), the row
        // stays blank.
        const bool on = shown(s) && first <= last;
        const logread::SeriesStats &st = stats[std::size_t(s)];
        units_[std::size_t(s)]->setText(reader.unit(s));
        cell(s, Min)->setText(on ? reader.number(s, st.min) : QString());
        cell(s, Max)->setText(on ? reader.number(s, st.max) : QString());
        cell(s, Mean)->setText(on ? reader.number(s, st.mean, true) : QString());
    }
}

QString LogReadout::unit(int series) const
{
    // The text is whatever showCursors or showStatistics last set from the reader; it is empty
    // before any log has data.
    return units_[std::size_t(series)]->text();
}
