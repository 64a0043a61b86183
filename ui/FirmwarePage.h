#pragma once
// The firmware update page: the update command with its progress and the
// recovery option, the pedal calibration (the throttle readings that count
// as 0 % and 100 %), and the notes on how to update safely. The page shows
// the pedal calibration and keeps its own settings; the window wires the
// update and calibration commands.
#include <QWidget>

class QAction;
class ProgramStateReader;
struct ProgramState;
struct TpsCalibration;
class QCheckBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;

class FirmwarePage : public QWidget {
    Q_OBJECT
public:
    // update: the command of the page's button.
    explicit FirmwarePage(QAction *update, QWidget *parent = nullptr);

    // The pedal calibration the page shows and keeps in the program state.
    void bind(TpsCalibration &calibration);
    void showCalibration();
    // Its fields of the program state: TPS in counts or percent, the pedal calibration.
    void saveState(ProgramState &state) const;
    void loadState(ProgramStateReader &reader);
    QProgressBar *ProgressBar1 = nullptr;
    QCheckBox *CheckBoxFirmwareRecovery = nullptr;
    QGroupBox *GroupBox4 = nullptr;
    QPushButton *ButtonCalibrate = nullptr;
    QLabel *LabelTpsMin = nullptr;
    QLabel *LabelTpsMax = nullptr;
    QRadioButton *RadioButtonTPSN = nullptr;
    QRadioButton *RadioButtonTPSPercent = nullptr;
    QLabel *LabelAttention = nullptr;
    QLabel *LabelFollowFUpgrade = nullptr;
    QLabel *LabelFirmwareManual = nullptr;

private:
    TpsCalibration *calibration_ = nullptr;
};
