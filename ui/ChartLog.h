#pragma once
// The log chart: the Log's columns against time (17 series), decimated to
// about 430 points across the view. Dragging a rectangle zooms (the view
// history of the Log keeps each view, undo zoom goes back one), the other
// button pans, the wheel zooms the time axis around the pointer, and a press
// on the "Tab" curve (or with Alt) edits the main table's conversion point
// of the record's MAF code. The pointer carries a cursor line over the
// record under it; a click sets a second cursor (Esc removes it); with the
// chart focused, Left and Right move the cursor record by record (Shift: ten,
// Home and End: the view's edges). The series buttons are laid out by the
// page beside the chart.
#include <array>

#include <QVector>

#include "log/Log.h"
#include "ui/ChartBase.h"

class QLabel;
class QToolButton;

class ChartLog : public ChartBase, public LogChartView {
    Q_OBJECT
public:
    enum SeriesIndex {
        Maf = 0, Tps, Converter, Tab, Marker, Enrichment, Rpm, O2, Corr, Iat, Ect, O2SM, LogCorr,
        MafLimit, O2Target, O2FromDash, MaxMafInLog, SeriesCount
    };
    static constexpr int kToggled = 13; // series with a toggle button
    static constexpr int kTabPixels = 4;
    // One wheel notch shows this share of the time span (or its inverse outwards).
    static constexpr double kWheelFactor = 0.8;

    explicit ChartLog(QWidget *parent = nullptr);

    // Binds the Log whose columns are drawn (Log::setUpView takes the result).
    LogChartView *bindLog(Log &log);
    Log *log() const { return log_; }
    void rebuild(int from, int to, int step) override;
    // Goes back one view of the history (two entries at least).
    void undoZoom() override;

    QToolButton *toggleButton(int series) const { return toggles_[size_t(series)]; }
    QColor seriesColour(int series) const;
    QToolButton *markersButton() const { return markers_; }
    QToolButton *zoomMoveButton() const { return SpeedButtonZoomMove; }
    QToolButton *shiftButton() const { return SpeedButtonShiftLog; }
    QToolButton *altButton() const { return SpeedButtonAltLog; }
    void releaseLatched();
    QString hint() const;
    bool editing() const { return editing_; }
    // Sets the view to records first..last as a zoom does (history entry, decimation, rebuild).
    void zoomToRecords(int first, int last);

    // The cursors: a record, or -1 where none is set.
    int cursor() const { return cursor_; }
    int secondCursor() const { return second_; }
    void setCursor(int record);
    void setSecondCursor(int record);
    // "recording: N records, M s" while a recording runs, else "".
    QString recordingText() const;
    void setEnglish(bool english);

signals:
    void cursorsMoved();
    // The records in view changed (zoom, pan, undo zoom, a new log) or were redrawn.
    void viewChanged();
    // A conversion point of the main table was changed on the "Tab" curve.
    void tableEdited();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override
    {
        ChartBase::showEvent(event);
        replot(rpQueuedReplot); // series filled while hidden were not drawn
    }

private:
    static double timeOf(int record) { return record * 10.0; }
    static int recordAt(double ms) { return int(std::floor(ms / 10.0 + 0.5)); }
    void viewFromAxis(bool pushEntry);
    // mods: the keys held with the edit (Shift makes anchors, Ctrl extrapolates).
    void editAt(const QPoint &pos, Qt::KeyboardModifiers mods);
    // The visible series with a point under pos (-1: none) and its record.
    int seriesUnder(const QPoint &pos, int *record) const;
    int seriesValue(int series, int record) const;
    void showRecording();
    // The record nearest the pointer's time, within the log.
    int recordUnder(const QPoint &pos) const;
    void placeCursorLine(QCPItemStraightLine *line, int record);
    // Sets one cursor (-1: none; none at all without a drawn log) and its line.
    void moveCursor(int &cursor, QCPItemStraightLine *line, int record);
    void showHint(const QString &text, const QPoint &at);
    Qt::MouseButton zoomButton() const { return swapped_ ? Qt::RightButton : Qt::LeftButton; }
    bool nearTab(const QPoint &pos) const;
    void zoomDone();

    Log *log_ = nullptr;
    std::array<QToolButton *, kToggled> toggles_{};
    QToolButton *markers_ = nullptr;
    QToolButton *SpeedButtonZoomMove = nullptr;
    QToolButton *SpeedButtonShiftLog = nullptr;
    QToolButton *SpeedButtonAltLog = nullptr;
    QLabel *hint_ = nullptr;
    QCPLayer *cursorLayer_ = nullptr;
    QCPItemStraightLine *cursorLine_ = nullptr;
    QCPItemStraightLine *secondLine_ = nullptr;
    QCPItemText *recordingLabel_ = nullptr;
    QTimer *recordingTimer_ = nullptr;
    int cursor_ = -1;
    int second_ = -1;
    bool english_ = true;
    QPoint pressedAt_;
    bool swapped_ = false;
    bool editing_ = false;
    bool panning_ = false;
    bool zooming_ = false;
};
