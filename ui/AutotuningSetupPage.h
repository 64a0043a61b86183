#pragma once
// The autotuning options page: the live autotuning settings (spread, forced
// idle, the fast and fine bars, full-throttle smoothing), the O2 target bar
// and the O2 target grid with its fill box. Bound to the log, the page hands
// it every setting as it changes, keeps the target grid and the O2 set points
// of the dashboard's reference bar and its own target bar.
#include <functional>

#include <QColor>
#include <QWidget>

#include "log/Autotune.h"
#include "log/O2TargetGrid.h"
#include "log/OxygenSensor.h"

class Log;
class QComboBox;
class ProgramStateReader;
struct ProgramState;

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QTableWidget;

class AutotuningSetupPage : public QWidget {
    Q_OBJECT
public:
    // The grid's axes take the colours of the throttle and engine-speed gauges.
    AutotuningSetupPage(const QColor &tpsAxis, const QColor &rpmAxis, QWidget *parent = nullptr);
    // The dashboard's oxygen sensor chooser and reference bar with its
    // labels: the page keeps the set points of that bar and of its own
    // target bar, which follow the sensor chosen, and hands them to the log.
    struct O2Reference {
        QComboBox *sensor = nullptr;
        QSlider *reference = nullptr;
        QLabel *refO2 = nullptr;
        QLabel *logO2RefFromDash = nullptr;
        QLabel *refO2FromDashInPercent = nullptr;
    };
    void bind(Log &log, const O2Reference &reference);
    // The spread, fast and fine bars and the sensor lag as the log has them now.
    void sendToLog();
    // How far autotuning may correct, as the user set it.
    autotune::Limits limits() const;

    // Its fields of the program state: the spread, the two bars, forced idle,
    // a spare word and the bars' last positions.
    void saveState(ProgramState &state) const;
    void loadState(ProgramStateReader &reader);
    // The bars' last positions, kept in the program state.
    int trackBarBCopy = 1000;
    int trackBarTCopy = 1000;

    QSpinBox *UpDown1 = nullptr;
    QLineEdit *MaskEditForcedIdleRpm = nullptr;
    QLineEdit *MaskEditForcedIdleTps = nullptr;
    QSlider *TrackBarB = nullptr;
    QSlider *TrackBarT = nullptr;
    QLabel *LabelTrackBarB = nullptr;
    QLabel *LabelTrackBarT = nullptr;
    QCheckBox *CheckBoxWotCorr = nullptr;
    QSpinBox *SpinBoxLiveLimit = nullptr;   // percent of the point's output
    QSpinBox *SpinBoxCommitLimit = nullptr; // percent of the point's output
    QSpinBox *SpinBoxSensorLag = nullptr;   // ms; 0: the sensor type's own
    QCheckBox *CheckBoxWaitWarm = nullptr;  // no learning while the engine is cold
    // The O2 target group; the log page shows it beside its chart.
    QGroupBox *GroupBoxO2Target = nullptr;
    QSlider *TrackBarLogO2Target = nullptr;
    QLabel *LabelRefO2Log = nullptr;
    QLabel *LabelLogMixtuePercent = nullptr;
    QTableWidget *StringGridO2Table = nullptr;
    QLineEdit *MaskEditO2REF = nullptr;
    QPushButton *ButtonFillLoadTableWithO2RefValue = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fillGrid();
    void selectCell(int row, int column);

    Log *log_ = nullptr;
    void showO2Setpoints();
    void sensorChosen();
    O2Reference reference_;
    O2Setpoints o2Setpoints_;
    O2TargetGrid grid_;
    int spareSetting_ = 10; // kept in the program state, not used
};
