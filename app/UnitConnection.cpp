#include "app/UnitConnection.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QToolButton>

#include "app/Language.h"
#include "app/ProgressWindow.h"
#include "app/WindowParts.h"
#include "link/DeviceSession.h"
#include "link/Firmware.h"
#include "link/MessageSink.h"
#include "link/Protocol.h"
#include "link/SerialChannel.h"
#include "link/TableTransfer.h"
#include "log/Log.h"
#ifdef TARVIX_DEMO_UNIT
#include "sim/Emulator.h"
#endif
#include "table/Backup.h"
#include "table/Table.h"
#include "ui/CalibrationOverlay.h"
#include "ui/DashboardView.h"
#include "ui/FirmwarePage.h"
#include "ui/PortBar.h"
#include "ui/SensorSettingsGroup.h"
#include "ui/Widgets.h"

// The port bar says what the link is busy with for an exchange's duration.
class LinkBusy {
public:
    LinkBusy(UnitConnection &unit, lang::LinkState state) : unit_(unit), before_(unit.busyLink_)
    {
        unit.busyLink_ = int(state);
        unit.showLinkState();
    }
    ~LinkBusy()
    {
        unit_.busyLink_ = before_;
        unit_.showLinkState();
    }
    LinkBusy(const LinkBusy &) = delete;
    LinkBusy &operator=(const LinkBusy &) = delete;

private:
    UnitConnection &unit_;
    std::optional<int> before_;
};

UnitConnection::UnitConnection(WindowParts &parts, QObject *parent) : QObject(parent), parts_(parts)
{
    setObjectName(QStringLiteral("UnitConnection"));
}

UnitConnection::~UnitConnection() = default;

void UnitConnection::quickWrite()
{
    if (transfer::quickWrite(*parts_.table, *parts_.channel) == transfer::Outcome::Done) {
        memory_.sent(parts_.table->imageBytes(1));
        showTitle();
    }
}

bool UnitConnection::settleUnstoredEdits()
{
    if (!unstoredEdits() || !parts_.channel || !parts_.channel->isConnected())
        return true;
    const lang::Question question = lang::unstoredEditsQuestion(parts_.language());
    switch (ask(question.text, question.answers)) {
    case 0:
        writeTable();
        // A store that failed leaves the edits where they were: stay.
        return !unstoredEdits();
    case 1:
        // Asked once: the user knows, and the unit keeps them until switched off.
        memory_.leave();
        showTitle();
        return true;
    default:
        return false;
    }
}

void UnitConnection::imageStored()
{
    memory_.stored(parts_.table->imageBytes(1));
    showTitle();
}

void UnitConnection::showTitle()
{
    const int language = parts_.language();
    // The system shows the program's name beside window titles.
    QGuiApplication::setApplicationDisplayName(lang::programName(language));
    parts_.window->setWindowTitle(lang::windowTitle(language, unstoredEdits()));
}

void UnitConnection::backUpFoundTable(const QString &firmwareText)
{
    const backup::Result saved = backup::save(backup::windowFolder(), parts_.table->imageBytes(1), firmwareText);
    const QString name = QDir::toNativeSeparators(QDir::current().relativeFilePath(saved.path));
    if (saved.ok)
        parts_.showStatus(QStringLiteral("The unit's table as found is kept in ") + name,
                          QString::fromUtf8("Таблица устройства сохранена в ") + name);
    else
        parts_.showStatus(QStringLiteral("The backup of the unit's table failed: ") + saved.error,
                          QString::fromUtf8("Не удалось сохранить копию таблицы устройства: ") + saved.error);
}

void UnitConnection::fillPortList()
{
    parts_.portBar->listPorts(demoEntryText());
}

QString UnitConnection::portPathFor(const QString &choice)
{
    const QString text = parts_.portBar->pathOf(choice);
#ifdef TARVIX_DEMO_UNIT
    if (text != QLatin1String(lang::kDemoUnitEntry))
        return text;
    if (!demoUnit_)
        demoUnit_ = sim::startDemoUnit();
    return QString::fromStdString(demoUnit_->slavePath());
#else
    return text;
#endif
}

void UnitConnection::releaseDemoUnit()
{
#ifdef TARVIX_DEMO_UNIT
    demoUnit_.reset();
#endif
}

QString UnitConnection::demoEntryText() const
{
#ifdef TARVIX_DEMO_UNIT
    return lang::demoUnitEntry(parts_.language());
#else
    return QString(); // no demo unit: the chooser lists the system's ports only
#endif
}

void UnitConnection::choosePort(const QString &text)
{
    parts_.portBar->showChoice(text);
    connectChosenPort();
}

void UnitConnection::connectChosenPort()
{
    // Hiding a closed window can still make the chooser signal a choice; the
    // channel is gone by then.
    if (closed_)
        return;
    PortBar *bar = parts_.portBar;
    const QString text = bar->ComComboBox1->currentText().trimmed();
    if (text.isEmpty())
        return;
    if (!settleUnstoredEdits()) {
        // Cancelled: the chooser goes back to the port in use.
        const QSignalBlocker blocker(bar->ComComboBox1);
        bar->showChoice(chosenPort_);
        return;
    }
    chosenPort_ = bar->pathOf(text);
    // The keys go to the page now: left in the chooser they would type into
    // the port's name, and Enter would open a port of that name.
    parts_.focusPages();
    memory_.forget();
    showTitle();
    endLiveData();
    // Until this port's unit has answered, nothing of the previous unit is
    // shown or offered; Reconnect tries the chosen port again in any case.
    bar->SpeedButtonReconnect->setEnabled(true);
    unitTexts_ = {};
    showUnitLabels();
    parts_.actions.read->setEnabled(false);
    parts_.actions.write->setEnabled(false);
    try {
        const LinkBusy connecting(*this, lang::LinkState::Connecting);
        const LongExchange busy(parts_.window, parts_.inLanguage(QStringLiteral("Connecting to the unit…"),
                                                                 QString::fromUtf8("Подключение к устройству…")));
        MsgSetComPort message(portPathFor(text));
        parts_.broadcaster->broadcast(message);
        if (parts_.firmware->CheckBoxFirmwareRecovery->isChecked()) {
            // The unit is expected to sit in its boot loader: do not talk to it.
            proto::wait(300);
            parts_.channel->clearBoth();
            return;
        }
        const device::Unit unit = device::connect(*parts_.channel, *parts_.table);
        const bool newest = unit.compatible && transfer::firmwareGeneration() == 2;
        unitTexts_ = {unit.info.firmwareText, unit.info.hardwareText, unit.info.oscillatorText};
        showUnitLabels();
        bar->LabelHwVersion->setVisible(newest);
        bar->LabelFOsc->setVisible(newest);
        if (unit.sensorRecord)
            takeSensorRecord(kma::decodeRecord(*unit.sensorRecord));
        if (unit.compatible && unit.tableRead) {
            imageStored();
            backUpFoundTable(unit.info.firmwareText);
        }
        if (unit.compatible) {
            parts_.actions.read->setEnabled(true);
            parts_.actions.write->setEnabled(true);
        }
    } catch (const std::exception &e) {
        showMessage(device::tryAgainText(e));
    }
}

void UnitConnection::takeSensorRecord(const kma::SensorRecord &record)
{
    sensorRecord_ = record;
    parts_.sensorSettings->takeRecord(record);
}

void UnitConnection::reconnect()
{
    if (closed_)
        return;
    if (!settleUnstoredEdits())
        return;
    endLiveData();
    try {
        parts_.channel->closePort();
    } catch (...) {
    }
    connectChosenPort();
}

void UnitConnection::readTable()
{
    stopCommand();
    const LinkBusy reading(*this, lang::LinkState::Reading);
    const LongExchange busy(parts_.window, parts_.inLanguage(QStringLiteral("Reading the table from the unit…"),
                                                             QString::fromUtf8("Чтение таблицы из устройства…")));
    // One step of the history; the unit holds what was read, so nothing is sent back.
    {
        const TableEdit edit(*parts_.table);
        if (transfer::tableRead(*parts_.table, *parts_.channel) != transfer::Outcome::Done)
            return;
    }
    // What the working memory holds; what the unit stores is still what it was.
    memory_.read(parts_.table->imageBytes(1));
    showTitle();
}

void UnitConnection::writeTable()
{
    if (!progress_)
        return;
    endLiveData();
    const LinkBusy writing(*this, lang::LinkState::Writing);
    const LongExchange busy(parts_.window, parts_.inLanguage(QStringLiteral("Writing the table to the unit…"),
                                                             QString::fromUtf8("Запись таблицы в устройство…")));
    if (transfer::fullWrite(*parts_.table, *parts_.channel, *progress_) != transfer::Outcome::Done)
        return;
    imageStored();
    parts_.showStatus(QStringLiteral("The table is stored in the unit and verified"),
                      QString::fromUtf8("Таблица записана в устройство и проверена"));
}

QString UnitConnection::backUpBeforeUpdate()
{
    if (!parts_.channel->isConnected())
        return QString();
    try {
        Table found;
        const device::Unit unit = device::connect(*parts_.channel, found, {false, true, true});
        if (!unit.compatible || !unit.tableRead)
            return QString();
        const backup::Result saved = backup::save(backup::windowFolder(), found.imageBytes(1), unit.info.firmwareText);
        return saved.ok ? saved.path : QString();
    } catch (const std::exception &) {
        // No answer: the update itself will say so.
        return QString();
    }
}

bool UnitConnection::updateFirmwareFrom(const QString &fileName)
{
    // The unit leaves for its boot loader: nothing may stream meanwhile.
    endLiveData();
    const LinkBusy updating(*this, lang::LinkState::Updating);
    const LongExchange busy(parts_.window, parts_.inLanguage(QStringLiteral("Updating the firmware…"),
                                                             QString::fromUtf8("Обновление прошивки…")));
    QProgressBar *bar = parts_.firmware->ProgressBar1;
    QCheckBox *recovery = parts_.firmware->CheckBoxFirmwareRecovery;
    // The bar shows this update only (a refused file leaves it empty).
    bar->setValue(0);
    // The closing message names the table this unit had before, which an
    // update may leave empty: the unit's own, read now. A unit in its boot
    // loader cannot tell which it is, so nothing is named rather than a guess.
    const QString before = recovery->isChecked() ? QString() : backUpBeforeUpdate();
    const firmware::Outcome outcome = firmware::update(
        *parts_.channel, fileName, recovery->isChecked(),
        [bar](int percent) {
            bar->setValue(percent);
            keepPainting();
        },
        backup::firmwareNote(before));
    // What the unit holds after an update is not known.
    memory_.forget();
    showTitle();
    if (outcome != firmware::Outcome::Success)
        return false;
    recovery->setChecked(false);
    return true;
}

void UnitConnection::calibrateSensor(int seconds, int tickMs)
{
    // The record follows the lists whether or not the unit is there.
    sensorRecord_ = parts_.sensorSettings->recordFromLists();
    if (!parts_.sensorSettings->angleChosen() || !parts_.channel->isPortOpen())
        return;
    SerialChannel &channel = *parts_.channel;
    if (!runReported(channel, [&] { proto::sensorCalibration(channel, kma::encodeRecord(sensorRecord_)); }))
        return;
    // The unit needs its 15 seconds; the window waits under the countdown.
    CalibrationOverlay overlay(parts_.window);
    overlay.countDown(seconds, tickMs);
}

void UnitConnection::showLinkState()
{
    PortBar *bar = parts_.portBar;
    if (!bar || !bar->ComboBoxLanguage)
        return;
    using lang::LinkState;
    LinkState state = LinkState::NoUnit;
    if (busyLink_)
        state = LinkState(*busyLink_);
    else if (parts_.channel && parts_.channel->portLostReported())
        state = LinkState::Lost;
    else if (parts_.log && parts_.log->recording())
        state = LinkState::Live;
    else if (!unitTexts_[0].isEmpty())
        state = LinkState::Connected;
    if (state == LinkState::Lost) {
        parts_.actions.read->setEnabled(false);
        parts_.actions.write->setEnabled(false);
    }
    // Readings shown are the engine's present state only while data flows;
    // the unit's versions only while its port is there.
    if (parts_.dashboardView)
        parts_.dashboardView->setLive(state == LinkState::Live);
    for (QLabel *unit : {bar->LabelFirmware, bar->LabelHwVersion, bar->LabelFOsc})
        unit->setEnabled(state != LinkState::Lost);
    QColor colour(128, 128, 128);
    switch (state) {
    case LinkState::Connected:
        colour = QColor(0, 128, 0);
        break;
    case LinkState::Live:
        colour = QColor(0, 90, 200);
        break;
    case LinkState::Lost:
        colour = QColor(200, 0, 0);
        break;
    case LinkState::NoUnit:
        break;
    default:
        colour = QColor(190, 110, 0); // busy
    }
    const QString text = lang::linkStateText(parts_.language(), state, unitTexts_[0], unitTexts_[1]);
    if (bar->LabelConnectionState->text() != text)
        bar->showLinkState(text, colour);
}

void UnitConnection::showUnitLabels()
{
    const int language = parts_.language();
    PortBar *bar = parts_.portBar;
    bar->LabelFirmware->setText(lang::unitLabel(language, lang::UnitLabel::Firmware, unitTexts_[0]));
    // Nothing known, nothing shown.
    bar->LabelHwVersion->setText(unitTexts_[1].isEmpty()
                                     ? QString()
                                     : lang::unitLabel(language, lang::UnitLabel::Hardware, unitTexts_[1]));
    bar->LabelFOsc->setText(unitTexts_[2].isEmpty() ? QString()
                                                    : lang::unitLabel(language, lang::UnitLabel::Oscillator, unitTexts_[2]));
}

void UnitConnection::retranslate()
{
    parts_.portBar->setDemoText(demoEntryText());
    showTitle();
    showLinkState();
    showUnitLabels();
}
