#pragma once
// The main window: builds the pages, the models and the controllers that
// serve them in a fixed order at creation, wires them to each other, and
// stops, saves and releases them in a fixed order at close. What a command
// does lives in its controller (UnitConnection, LiveDataControl,
// WindowCommands) or in the page that owns the controls.
#include <memory>

#include <QMainWindow>

#include "app/WindowParts.h"
#include "log/OxygenSensor.h"
#include "throttle/SensorRecord.h"
#include "throttle/TpsCalibration.h"

class Broadcaster;
class CorrectionWindow;
class LiveDataControl;
class Log;
class PageScrolls;
class ProgressWindow;
class MainPage;
class QVBoxLayout;
class SerialChannel;
class StatusLine;
class Table;
class UnitConnection;
class WindowCommands;
struct ProgramState;

namespace sim {
class Emulator;
}
namespace tbl {
class ParamFields;
}

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // Text of the chooser's last entry: the emulated unit built into the program.
    static const char *const kDemoUnitEntry;
    // Middle colour of the dashboard chart's background while no autotuning runs.
    static constexpr int kIdleDashboardColour = 7139565;
    // Bar colours of the throttle and engine-speed gauges; the target grid's
    // axes use them too.
    static constexpr int kTpsGaugeColour = colourValue(128, 192, 255);
    static constexpr int kRpmGaugeColour = colourValue(255, 192, 128);

    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // The models the window built.
    Broadcaster *broadcaster() const { return broadcaster_.get(); }
    SerialChannel *channel() const { return channel_.get(); }
    Table *mainTable() const { return table_.get(); }
    Table *compareTable() const { return compare_.get(); }
    Log *log() const { return log_.get(); }
    // The correction window, its correction and the edit mode.
    CorrectionWindow *correctionWindow() const { return parts_.corr; }
    // The pedal calibration record; the log turns raw throttle codes into
    // percent through it.
    TpsCalibration &tpsCalibration() { return tpsCalibration_; }
#ifdef TARVIX_DEMO_UNIT
    sim::Emulator *demoUnit() const;
#endif
    const kma::SensorRecord &sensorRecord() const;
    // Whether the image's slots 264..391 hold temperature corrections (the
    // air-flow converter): their series and targets are offered only then.
    // Off for the throttle sensor, the only unit this program works with.
    void setTemperatureCorrections(bool on);
    // The progress window of the full write; created by the application after this window.
    void setProgressWindow(ProgressWindow *window);

    // Chooses a port by its chooser text (a device path or the demo unit entry).
    void choosePort(const QString &text);
    // Runs the firmware update from a file, as after the file dialog; true
    // when the unit took the whole firmware.
    bool updateFirmwareFrom(const QString &fileName);
    // Update, then a one-to-one table written to the unit and live data started.
    void upgradeFirmwareOneToOneFrom(const QString &fileName);
    // Edits sent to the unit's working memory and not stored in it.
    bool unstoredEdits() const;
    // The program state of the pages, and reading it from a file (a short
    // file's missing fields keep their values).
    ProgramState programState() const;
    void loadProgramState(const QString &fileName, bool quietWhenMissing = false);
    // The save-settings command with its name chosen: ".cfg" is appended.
    void saveSettingsAs(const QString &fileName);
    // Folder the sound cues are played from, relative to the working folder.
    QString soundFolder() const { return soundFolder_; }
    // The sensor calibration's countdown (tests shorten it).
    void setCalibrationCountdown(int seconds, int tickMs)
    {
        calibrationSeconds_ = seconds;
        calibrationTickMs_ = tickMs;
    }
    // Shrinks and moves the window into the screen's free area (the pages
    // scroll when it is smaller than they are).
    void fitInto(const QRect &available);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;

private:
    void buildPages();
    void buildMainPage(QWidget *page);
    void buildSetupPages(QWidget *page);
    void buildDashboard(QWidget *page);
    void buildModels();
    void buildDashboardViews();
    void buildThrottlePanel();
    // Stops live data, releases the port and writes the program state and
    // the history (at close, or when the window goes without one).
    void shutDown();
    // Rewrites every caption, the help and the sound folder for a language
    // (0 Russian, 1 English; any other index: Russian captions, no help,
    // the sound folder kept).
    void applyLanguage(int language);

    WindowParts parts_;
    std::unique_ptr<StatusLine> status_;
    UnitConnection *unit_ = nullptr;
    LiveDataControl *live_ = nullptr;
    WindowCommands *commands_ = nullptr;
    std::unique_ptr<MainPage> mainPage_;
    std::unique_ptr<DashboardPage> dashboard_;
    PageScrolls *pages_ = nullptr;
    QVBoxLayout *throttleArea_ = nullptr;

    TpsCalibration tpsCalibration_;
    std::unique_ptr<Broadcaster> broadcaster_;
    std::unique_ptr<SerialChannel> channel_;
    std::unique_ptr<Table> table_;
    std::unique_ptr<Table> compare_;
    // Declared after the channel and the broadcaster it refers to, so it goes first.
    std::unique_ptr<Log> log_;
    std::unique_ptr<tbl::ParamFields> compareFields1_, compareFields2_;
    QString soundFolder_ = QStringLiteral("Sound/En/");
    int calibrationSeconds_ = 15;
    int calibrationTickMs_ = 1000;
    bool closed_ = false;
};
