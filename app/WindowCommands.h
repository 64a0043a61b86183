#pragma once
// The window's commands and where the user finds them: the actions, the
// table tools on the dashboard, table and log pages, the advanced pages
// option, the menu bar of each page and the keys. Each command runs in the
// controller it belongs to; this class only wires.
#include <functional>

#include <QObject>
#include <QPointer>
#include <QString>

class AdvancedPages;
class LiveDataControl;
class MenuBars;
class QDateTime;
class QMainWindow;
class QVBoxLayout;
class UnitConnection;
class WindowKeys;
struct WindowParts;

// The name proposed before a table or log save dialog opens: "D", the date
// and the time, numeric in every locale (09.12.2026 14:05:07 gives D09_12_2026_T14_05_07).
QString proposedDateTimeName(const QDateTime &when);

class WindowCommands : public QObject {
    Q_OBJECT
public:
    // Makes the window's actions (parts.actions) and connects them.
    WindowCommands(WindowParts &parts, UnitConnection &unit, LiveDataControl &live, QMainWindow *window);

    // The settings file commands: the window reads and writes its state.
    std::function<void(const QString &)> loadSettings;
    std::function<void(const QString &)> saveSettings;

    // Once the tables exist: undo, redo and the table operations, with their
    // buttons below the throttle panel (tools) and on the table and log pages.
    void buildTableTools(QVBoxLayout *tools);
    // The advanced pages option, then the menu bars.
    void buildMenus();
    // Once the throttle editor exists.
    void buildKeys();
    // The menus' captions in a language.
    void retranslate(int language);

    void openSettings();
    void saveSettingsAs();
    void openLog();
    void saveLog();
    void openFirmware();
    // Update, then a one-to-one table written to the unit and live data started.
    void upgradeFirmwareOneToOne();
    void upgradeFirmwareOneToOneFrom(const QString &fileName);

private:
    void showMenuBarOfPage();
    // The comparison page is in front (and the status line says that undo
    // does nothing there).
    bool comparisonShown();

    WindowParts &parts_;
    UnitConnection &unit_;
    LiveDataControl &live_;
    QMainWindow *window_;
    AdvancedPages *advancedPages_ = nullptr;
    // QMainWindow::menuBar() would put a bar of its own in their place; then they are gone.
    QPointer<MenuBars> menuBars_;
    WindowKeys *keys_ = nullptr;
};
