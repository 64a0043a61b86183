#pragma once
// The log chart's readout, beside the plot: one row per series with its
// show/hide button (in the line's colour), its value at the cursor, at the
// second cursor and their difference, and its minimum, maximum and mean over
// the records in view. Figures are in the unit beside the button and
// coloured as the series' line; the first row gives the times.
#include <array>

#include <QFrame>

#include "log/LogReadings.h"

class ChartLog;
class QLabel;

class LogReadout : public QFrame {
    Q_OBJECT
public:
    enum Column { Cursor = 0, Second, Difference, Min, Max, Mean, kColumns };
    static constexpr int kTimeRow = -1;

    // Takes the chart's series buttons into its rows.
    explicit LogReadout(ChartLog *chart, QWidget *parent = nullptr);

    // A cell's text: row kTimeRow or a series, and a column.
    QString text(int row, Column column) const;
    QString heading(Column column) const;
    QLabel *cellLabel(int row, Column column) const { return cell(row, column); }
    // The unit a series' figures are in ("V", "%", "rpm", "AFR", "" for counts).
    QString unit(int series) const;
    void setEnglish(bool english);

public slots:
    void showCursors();
    void showStatistics();

private:
    QLabel *&cell(int row, int column) { return cells_[std::size_t(row + 1)][std::size_t(column)]; }
    QLabel *cell(int row, int column) const { return cells_[std::size_t(row + 1)][std::size_t(column)]; }
    bool shown(int series) const;
    void showSecondColumns(bool shown);

    ChartLog *chart_;
    logread::LogStatistics statistics_;
    std::array<QLabel *, kColumns> headings_{};
    QLabel *timeTitle_ = nullptr;
    std::array<QLabel *, logread::kSeries> units_{};
    std::array<std::array<QLabel *, kColumns>, logread::kSeries + 1> cells_{};
    bool english_ = true;
};
