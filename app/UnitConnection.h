#pragma once
// The unit on the chosen port: choosing a port and reconnecting, what the
// unit said of itself, reading and storing the table, the firmware update
// and the sensor calibration command, and what the working memory holds
// that the unit has not stored (the window's title says so).
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include <QObject>
#include <QString>

#include "table/UnitMemory.h"
#include "throttle/SensorRecord.h"

struct WindowParts;
class ProgressWindow;
namespace sim {
class Emulator;
}

class UnitConnection : public QObject {
    Q_OBJECT
public:
    UnitConnection(WindowParts &parts, QObject *parent);
    ~UnitConnection() override;

    // Stops live data if it runs and waits for the reader to let go of the
    // port: before a port choice, a reconnect, a full write or a firmware update.
    std::function<void()> endLiveData;
    // Stops live data as the Read command does first (it says so when no port is chosen).
    std::function<void()> stopCommand;

    // The progress window of the full write.
    void setProgressWindow(ProgressWindow *window) { progress_ = window; }
    // Fills the port chooser: the system's ports sorted, then the demo unit.
    void fillPortList();
    // Chooses a port by its chooser text (a device path or the demo unit entry).
    void choosePort(const QString &text);
    // Connects to what the chooser shows: identifies the unit and reads its table.
    void connectChosenPort();
    void reconnect();
    // Read: the unit's working memory into the table, one step of the history.
    void readTable();
    // Write: the table stored in the unit and verified.
    void writeTable();
    // The table's image sent to the working memory after an edit.
    void quickWrite();
    // true when the unit took the whole firmware.
    bool updateFirmwareFrom(const QString &fileName);
    // The sensor record of the lists sent; the window waits under a countdown.
    void calibrateSensor(int seconds, int tickMs);

    // Edits sent to the unit's working memory and not stored in it.
    bool unstoredEdits() const { return memory_.unstored(); }
    // Before leaving the unit (close, another port, Reconnect): offers to
    // store edits that live only in its working memory. false: cancelled.
    bool settleUnstoredEdits();
    const kma::SensorRecord &sensorRecord() const { return sensorRecord_; }

    // The title, the port bar's word for the link and the unit's labels.
    void showTitle();
    void showLinkState();
    void retranslate();
    // The demo unit's entry in the window's language.
    QString demoEntryText() const;

    // The window is closing: a port choice signalled now is ignored.
    void shutDown() { closed_ = true; }
    // After the channel has let go of it.
    void releaseDemoUnit();
#ifdef TARVIX_DEMO_UNIT
    sim::Emulator *demoUnit() const { return demoUnit_.get(); }
#endif

private:
    friend class LinkBusy;
    QString portPathFor(const QString &choice);
    void takeSensorRecord(const kma::SensorRecord &record);
    void imageStored();
    void backUpFoundTable(const QString &firmwareText);
    // The unit's table read just before a firmware update, kept as a backup; its path or "".
    QString backUpBeforeUpdate();
    void showUnitLabels();

    WindowParts &parts_;
    ProgressWindow *progress_ = nullptr;
    UnitMemory memory_;
    kma::SensorRecord sensorRecord_;
    std::optional<int> busyLink_;      // a lang::LinkState while an exchange runs
    std::array<QString, 3> unitTexts_; // firmware, hardware, oscillator; empty: not known
    QString chosenPort_;               // the path (or the demo unit) of the port in use
    bool closed_ = false;
#ifdef TARVIX_DEMO_UNIT
    // The emulated unit needs a pseudo-terminal: Linux builds only.
    std::unique_ptr<sim::Emulator> demoUnit_;
#endif
};
