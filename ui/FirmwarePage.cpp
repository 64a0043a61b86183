/*
 * Builds the firmware page's controls in one column. bind then supplies the pedal calibration that
 * the page shows and keeps in the program state. showCalibration, saveState and loadState all
 * dereference that calibration, so bind must be called before any of them.
 */
#include "ui/FirmwarePage.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "throttle/TpsCalibration.h"
#include "ui/ProgramState.h"
#include "ui/Widgets.h"

FirmwarePage::FirmwarePage(QAction *update, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TabSheetFirmwareUpdate"));
    auto *firmwareColumn = new QVBoxLayout(this);
    auto *openButton = new QToolButton(this);
    // The button takes its text, state and trigger from the update action, so the window controls
    // the update in one place.
    openButton->setDefaultAction(update);
    openButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ProgressBar1 = named(new QProgressBar(this), "ProgressBar1");
    // A 0..100 range, which suggests the progress is set as a percent, starting at 0.
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    CheckBoxFirmwareRecovery = named(
        new QCheckBox(QString::fromUtf8("Восстановление прошивки/Firmware Recovery"), this),
        "CheckBoxFirmwareRecovery");
    firmwareColumn->addWidget(openButton, 0, Qt::AlignLeft);
    firmwareColumn->addWidget(ProgressBar1);
    firmwareColumn->addWidget(CheckBoxFirmwareRecovery);
    // The pedal calibration: the throttle readings that count as 0 % and 100 %.
    GroupBox4 = named(new QGroupBox(QStringLiteral("TPS"), this), "GroupBox4");
    auto *tpsRow = new QHBoxLayout(GroupBox4);
    ButtonCalibrate = named(new QPushButton(QStringLiteral("Calibration"), GroupBox4), "ButtonCalibrate");
    ButtonCalibrate->setToolTip(QStringLiteral("Learn the pedal's travel from a short live recording"));
    LabelTpsMin = named(new QLabel(GroupBox4), "LabelTpsMin");
    LabelTpsMax = named(new QLabel(GroupBox4), "LabelTpsMax");
    RadioButtonTPSN = named(new QRadioButton(QString::fromUtf8("Отображать в N"), GroupBox4), "RadioButtonTPSN");
    RadioButtonTPSPercent =
        named(new QRadioButton(QString::fromUtf8("Отображать в %"), GroupBox4), "RadioButtonTPSPercent");
    // Percent display is the default until loadState reads a saved choice.
    RadioButtonTPSPercent->setChecked(true);
    for (QWidget *w : std::initializer_list<QWidget *>{ButtonCalibrate, LabelTpsMin, LabelTpsMax, RadioButtonTPSN,
                                                       RadioButtonTPSPercent})
        tpsRow->addWidget(w);
    tpsRow->addStretch(1);
    // Aligned left so the group keeps its natural width instead of stretching across the page.
    firmwareColumn->addWidget(GroupBox4, 0, Qt::AlignLeft);
    // What to do, and what never to do, while the unit's firmware is replaced.
    auto *notes = new QHBoxLayout;
    LabelAttention = named(new QLabel(QString::fromUtf8("ВНИМАНИЕ!"), this), "LabelAttention");
    LabelAttention->setStyleSheet(QStringLiteral("color: #b00020; font-weight: bold;"));
    LabelFollowFUpgrade = named(
        new QLabel(QString::fromUtf8("Строго соблюдайте инструкцию по обновлению прошивки устройства"),
                   this),
        "LabelFollowFUpgrade");
    LabelFollowFUpgrade->setStyleSheet(QStringLiteral("font-weight: bold;"));
    notes->addWidget(LabelAttention);
    notes->addWidget(LabelFollowFUpgrade);
    notes->addStretch(1);
    firmwareColumn->addSpacing(12);
    firmwareColumn->addLayout(notes);
    LabelFirmwareManual = named(new QLabel(this), "LabelFirmwareManual");
    LabelFirmwareManual->setWordWrap(true);
    firmwareColumn->addWidget(LabelFirmwareManual);
    // The trailing stretch keeps everything packed at the top of the page.
    firmwareColumn->addStretch(1);
}

void FirmwarePage::bind(TpsCalibration &calibration)
{
    // Only the address is kept, so the calibration object must outlive the page.
    calibration_ = &calibration;
}

void FirmwarePage::showCalibration()
{
    // The labels show the raw throttle codes the calibration holds, not percents.
    LabelTpsMin->setText(QStringLiteral("Min=") + QString::number(calibration_->tpsMin));
    LabelTpsMax->setText(QStringLiteral("Max=") + QString::number(calibration_->tpsMax));
}

void FirmwarePage::saveState(ProgramState &state) const
{
    // 1 means the raw-count (N) display and 0 means percent.
    state.tpsShowRaw = RadioButtonTPSN->isChecked() ? 1 : 0;
    state.words[ProgramState::TpsMin] = calibration_->tpsMin;
    state.words[ProgramState::TpsMax] = calibration_->tpsMax;
}

void FirmwarePage::loadState(ProgramStateReader &reader)
{
    // A stored display choice outside 0..1 is ignored, and the radio buttons keep their state.
    if (reader.has(3, reader.state().tpsShowRaw, 0, 1))
        (reader.state().tpsShowRaw != 0 ? RadioButtonTPSN : RadioButtonTPSPercent)->setChecked(true);
    // The pedal's travel is a throttle code.
    if (reader.has(ProgramState::TpsMin, 0, 255))
        calibration_->tpsMin = reader.value(ProgramState::TpsMin);
    if (reader.has(ProgramState::TpsMax, 0, 255))
        calibration_->tpsMax = reader.value(ProgramState::TpsMax);
    // The labels are refreshed whether or not any value was loaded.
    showCalibration();
}
