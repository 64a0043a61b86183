#pragma once
// What the window builds and its controllers share: the models, the pages
// and the window's commands. The window fills it in as it builds; a
// controller reads a member only when it acts, so it does not care which
// part the window makes first.
#include <functional>

#include <QString>

#include "ui/MenuBars.h"

class AutotuningSetupPage;
class Broadcaster;
class ChartDashboard;
class CorrectionGroup;
class CorrectionWindow;
class DashboardPage;
class DashboardView;
class FirmwarePage;
class Log;
class LogPage;
class PortBar;
class QMainWindow;
class QTabWidget;
class QWidget;
class SensorSettingsGroup;
class SerialChannel;
class StatusLine;
class Table;
class TableCommands;
class TablePage;
class ThrottleEditor;
class ThrottlePanel;
struct TpsCalibration;

struct WindowParts {
    QMainWindow *window = nullptr;
    // Models.
    Broadcaster *broadcaster = nullptr;
    SerialChannel *channel = nullptr;
    Table *table = nullptr;
    Table *compare = nullptr;
    Log *log = nullptr;
    CorrectionWindow *corr = nullptr;
    TpsCalibration *tpsCalibration = nullptr;
    StatusLine *status = nullptr;
    // Pages and panels.
    QTabWidget *pages = nullptr; // MainPageControl
    struct Sheets {
        QWidget *main = nullptr;      // MainTabSheet
        QWidget *dashboard = nullptr; // DashboardTabSheet
        QWidget *setup = nullptr;     // SetupTabSheet
        QWidget *table = nullptr;     // TableTabSheet
        QWidget *log = nullptr;       // LogTabSheet
        QWidget *gauges = nullptr;    // TabSheet1
        QTabWidget *setupPages = nullptr;   // PageControl1
        QWidget *autotuning = nullptr;      // TabSheetAutotuningSetup
    } sheets;
    PortBar *portBar = nullptr;
    SensorSettingsGroup *sensorSettings = nullptr;
    FirmwarePage *firmware = nullptr;
    AutotuningSetupPage *autotuning = nullptr;
    DashboardPage *dashboard = nullptr;
    CorrectionGroup *correction = nullptr;
    DashboardView *dashboardView = nullptr;
    ChartDashboard *dashboardChart = nullptr;
    ThrottlePanel *throttlePanel = nullptr;
    ThrottleEditor *throttleEditor = nullptr;
    LogPage *logPage = nullptr;
    TablePage *tablePage = nullptr;
    TableCommands *tableCommands = nullptr;
    // The window's commands; the menu bars offer them as they stand here.
    MenuCommands actions;

    // The language shown (0 Russian, 1 English), as the language chooser has it.
    int language() const;
    // The text of the language shown.
    QString inLanguage(const QString &english, const QString &russian) const;
    // A status line text in the language shown; ms 0 keeps it until replaced.
    void showStatus(const QString &english, const QString &russian, int ms = 0) const;
    // The keyboard to the pages (their tab bar), out of any control.
    void focusPages() const;
};
