#pragma once
// The log page: the MAF-limit group, the log chart with its tools (magic
// learn, undo and redo of the main table) and its readout, and the export of
// the records as CSV.
#include <functional>

#include <QWidget>

#include "ui/FileDialogs.h"

class ChartLog;
class LogReadout;
class QAction;
class QHBoxLayout;
class QLabel;
class QMenu;
class QSlider;
class QToolButton;

class LogPage : public QWidget {
    Q_OBJECT
public:
    explicit LogPage(QWidget *parent = nullptr);

    ChartLog *chart() const { return ChartLog_; }
    LogReadout *readout() const { return readout_; }
    void setEnglish(bool english);
    // The texts and the axis titles (value, time) in the language shown.
    void retranslate(bool english, const QStringList &axisTitles);
    QToolButton *magicLearnButton() const { return SpeedButtonLogMagicLearn; }
    QAction *exportCsvAction() const { return ActionLogExportCsv; }
    void addTool(QWidget *tool);
    // A group that stands beside the MAF-limit group (the O2 target's).
    void addSideGroup(QWidget *group);

    // The MAF limit: LockLogLimitSpeedButton down (its state at start)
    // keeps LogLimitTrackBar (value = 255 - position) from changing it.
    QToolButton *limitLock() const { return LockLogLimitSpeedButton; }
    QSlider *limitBar() const { return LogLimitTrackBar; }
    // Puts the lock down (autotuning's stop does, so the limit learned stays).
    void lockLimit();
    void setDialogs(FileDialogs *dialogs) { dialogs_ = dialogs ? dialogs : &platform_; }
    // Redraws the chart if the log holds data (page shown, table undone or redone).
    void redraw();

signals:
    void magicLearnRequested();
    // The user moved the MAF limit while the lock was up.
    void mafLimitChanged(int limit);
    // A word for the status line, in both languages.
    void statusMessage(const QString &english, const QString &russian);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void exportCsv();
    void limitLockClicked();
    void limitMoved();

    ChartLog *ChartLog_ = nullptr;
    LogReadout *readout_ = nullptr;
    QToolButton *SpeedButtonLogMagicLearn = nullptr;
    QAction *ActionLogExportCsv = nullptr;
    QHBoxLayout *tools_ = nullptr;
    QHBoxLayout *sideGroups_ = nullptr;
    QToolButton *LockLogLimitSpeedButton = nullptr;
    QSlider *LogLimitTrackBar = nullptr;
    QLabel *Label30 = nullptr;
    QtFileDialogs platform_;
    FileDialogs *dialogs_ = &platform_;
};
