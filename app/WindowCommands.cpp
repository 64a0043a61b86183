/*
 * Makes the window's actions, table tool buttons, menu bars and keys, and sends each one to
 * UnitConnection, LiveDataControl, TableCommands or the log. The constructor runs first and fills
 * parts.actions. buildTableTools creates TableCommands and stores it in parts. The file dialogs,
 * buildMenus and the open, save, undo and redo keys all reach it through parts_.tableCommands, so
 * each of them needs buildTableTools to have run. showMenuBarOfPage follows three tab widgets and
 * shows one MenuBars bar for each page.
 */
#include "app/WindowCommands.h"

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/Language.h"
#include "app/LiveDataControl.h"
#include "app/UnitConnection.h"
#include "app/WindowKeys.h"
#include "app/WindowParts.h"
#include "link/MessageSink.h"
#include "log/Log.h"
#include "table/Table.h"
#include "throttle/CorrectionWindow.h"
#include "ui/AdvancedPages.h"
#include "ui/AutotuningSetupPage.h"
#include "ui/ChartLog.h"
#include "ui/CorrectionGroup.h"
#include "ui/DashboardPage.h"
#include "ui/FileDialogs.h"
#include "ui/LogPage.h"
#include "ui/MenuBars.h"
#include "ui/PortBar.h"
#include "ui/TableCommands.h"
#include "ui/TablePage.h"
#include "ui/ThrottleEditor.h"
#include "ui/ThrottlePanel.h"
#include "ui/Widgets.h"

// Quoted D and _T stay as literal text. Underscores replace the dots and colons a time usually
// has, and some file systems reject colons in names.
QString proposedDateTimeName(const QDateTime &when)
{
    // Numeric in every locale: a month or day name in a file name travels badly.
    return when.toString(QStringLiteral("'D'dd_MM_yyyy'_T'HH_mm_ss"));
}

namespace {

// Parented to owner, so Qt deletes the action with the window; enabled is only its starting state.
QAction *makeAction(QWidget *owner, const char *objectName, const QString &caption, bool enabled)
{
    auto *action = new QAction(caption, owner);
    action->setObjectName(QString::fromLatin1(objectName));
    action->setEnabled(enabled);
    return action;
}

} // namespace

WindowCommands::WindowCommands(WindowParts &parts, UnitConnection &unit, LiveDataControl &live, QMainWindow *window)
    : QObject(window), parts_(parts), unit_(unit), live_(live), window_(window)
{
    setObjectName(QStringLiteral("WindowCommands"));
    MenuCommands &a = parts.actions;
    // Read, Write and Stop start disabled and Start enabled. The startOrStop key later reads
    // Start's enabled state to choose between starting and stopping.
    a.read = makeAction(window, "ActionReadCoverter", QString::fromUtf8("Считать из конвертера"), false);
    a.write = makeAction(window, "ActionWriteConverter", QString::fromUtf8("Записать в конвертер"), false);
    a.start = makeAction(window, "ActionStart", QStringLiteral("Start"), true);
    a.stop = makeAction(window, "ActionStop", QStringLiteral("Stop"), false);
    a.firmwareUpdate = makeAction(window, "FileOpenFirmware", QString::fromUtf8("Обновить из файла"), true);
    a.firmwareOneToOne =
        makeAction(window, "ActionUpgradeFirmwareOneToOne", QString::fromUtf8("Обновить с заменой таблицы 1:1"), true);
    a.logOpen = makeAction(window, "LogFileOpen", QString::fromUtf8("Открыть"), true);
    a.logSave = makeAction(window, "LogFileSave", QString::fromUtf8("Сохранить"), true);
    a.settingsOpen = makeAction(window, "Nastroiki_FileOpen", QString::fromUtf8("Открыть"), true);
    a.settingsSave = makeAction(window, "Nastroiki_FileSaveAs", QString::fromUtf8("Сохранить"), true);
    a.about = makeAction(window, "ActionAbout", QStringLiteral("About Tarvix configurator..."), true);
    connect(a.settingsOpen, &QAction::triggered, this, &WindowCommands::openSettings);
    connect(a.settingsSave, &QAction::triggered, this, &WindowCommands::saveSettingsAs);
    connect(a.logOpen, &QAction::triggered, this, &WindowCommands::openLog);
    connect(a.logSave, &QAction::triggered, this, &WindowCommands::saveLog);
    // The text is built at each click, so it is in the language shown at that moment and carries
    // the build's TARVIX_VERSION.
    connect(a.about, &QAction::triggered, this,
            [this] { showMessage(lang::aboutText(parts_.language(), QStringLiteral(TARVIX_VERSION))); });
    // Read, Write, Start and Stop connect straight to their controllers; this class does no work
    // between click and call.
    connect(a.read, &QAction::triggered, &unit, &UnitConnection::readTable);
    connect(a.write, &QAction::triggered, &unit, &UnitConnection::writeTable);
    connect(a.firmwareUpdate, &QAction::triggered, this, &WindowCommands::openFirmware);
    connect(a.firmwareOneToOne, &QAction::triggered, this, &WindowCommands::upgradeFirmwareOneToOne);
    connect(a.start, &QAction::triggered, &live, &LiveDataControl::start);
    connect(a.stop, &QAction::triggered, &live, &LiveDataControl::stop);
}

// An empty name from a cancelled dialog loads nothing. loadSettings must be set before the action
// fires, because calling an empty std::function throws.
void WindowCommands::openSettings()
{
    const QString name = parts_.tableCommands->dialogs().openFileName(
        window_, {QString(), QStringLiteral("Autotuning Files (*.cfg)"), QString(), QString()});
    if (!name.isEmpty())
        loadSettings(name);
}

// As in saveLog, the third field is the suffix and the fourth is the proposed name; the open
// dialogs leave both empty.
void WindowCommands::saveSettingsAs()
{
    // The dialog adds ".cfg" before it asks whether to replace a file.
    const QString name = parts_.tableCommands->dialogs().saveFileName(
        window_,
        {QString(), QStringLiteral("Autotuning Files (*.cfg)"), QStringLiteral("cfg"), QStringLiteral("config")});
    if (!name.isEmpty())
        saveSettings(name);
}

void WindowCommands::openLog()
{
    const QString name = parts_.tableCommands->dialogs().openFileName(
        window_, {QString(), QStringLiteral("Log Files (*.log)"), QString(), QString()});
    if (!name.isEmpty())
        parts_.log->loadFromFile(name);
}

// The status line reports only when saveToFile returns true, and it names only the file, without
// its folder. For example, a save to a folder's run.log shows "Log saved: run.log".
void WindowCommands::saveLog()
{
    const QString name = parts_.tableCommands->dialogs().saveFileName(
        window_, {QString(), QStringLiteral("Log Files (*.log)"), QStringLiteral("log"),
                  proposedDateTimeName(QDateTime::currentDateTime())});
    if (!name.isEmpty() && parts_.log->saveToFile(name))
        parts_.showStatus(QStringLiteral("Log saved: %1").arg(QFileInfo(name).fileName()),
                          QString::fromUtf8("Лог сохранён: %1").arg(QFileInfo(name).fileName()));
}

// The result of updateFirmwareFrom is not used here; only the one-to-one path below acts on it.
void WindowCommands::openFirmware()
{
    const QString name = parts_.tableCommands->dialogs().openFileName(
        window_, {QString(), QStringLiteral("Firmware files (*.enc)"), QString(), QString()});
    // A cancelled dialog starts nothing: an update the user did not ask for
    // could leave the unit in its boot loader.
    if (!name.isEmpty())
        unit_.updateFirmwareFrom(name);
}

void WindowCommands::upgradeFirmwareOneToOne()
{
    const QString name = parts_.tableCommands->dialogs().openFileName(
        window_, {QString(), QStringLiteral("Firmware files (*.enc)"), QString(), QString()});
    if (!name.isEmpty())
        upgradeFirmwareOneToOneFrom(name);
}

// The order is fixed: update, paint, one-to-one table, full write, O2 selector, then live data.
// Each step after the update uses the unit that the update left connected.
void WindowCommands::upgradeFirmwareOneToOneFrom(const QString &fileName)
{
    // Only after an update that succeeded now: a bar left full by an earlier
    // update must not send a one-to-one table over a failed one.
    const bool updated = unit_.updateFirmwareFrom(fileName);
    // repaint paints at once, before the write and live data begin, rather than waiting for the
    // event loop's next turn.
    window_->repaint();
    if (!updated)
        return;
    // This goes through the same handler as the table command, so it is one history step made
    // inside the correction window's change.
    parts_.tableCommands->oneToOneHandler(std::nullopt);
    unit_.writeTable();
    parts_.dashboard->ComboBoxO2->setCurrentIndex(2);
    live_.start();
}

// TableCommands is parented to the window and works on both parts' tables. It is stored in parts
// before anything else here, because later commands find it only there.
void WindowCommands::buildTableTools(QVBoxLayout *tools)
{
    Table &table = *parts_.table;
    CorrectionWindow &corr = *parts_.corr;
    auto *commands = new TableCommands(table, *parts_.compare, window_);
    parts_.tableCommands = commands;
    commands->proposedName = [] { return proposedDateTimeName(QDateTime::currentDateTime()); };
    // The status names only the file, not the folder it was saved in.
    commands->saved = [this](const QString &file) {
        const QString name = QFileInfo(file).fileName();
        parts_.showStatus(QStringLiteral("Table saved: %1").arg(name),
                          QString::fromUtf8("Таблица сохранена: %1").arg(name));
    };
    commands->status = [this](const QString &english, const QString &russian) {
        parts_.showStatus(english, russian, 0);
    };
    // The TableEdit guard lives through the whole change, so the one-to-one edit of the table and
    // of the correction window state happen inside one table edit.
    commands->oneToOneHandler = [&table, &corr](std::optional<float> volts) {
        const TableEdit edit(table);
        corr.change([&](CorrectionWindowState &w) { table.oneToOne(w, volts); });
    };
    QWidget *dashboard = parts_.sheets.dashboard;
    auto *row = new QHBoxLayout;
    row->addWidget(commands->makeUndoButton(dashboard, QStringLiteral("SpeedButtonUndo1")));
    row->addWidget(commands->makeRedoButton(dashboard, QStringLiteral("SpeedButtonRedo1")));
    row->addWidget(commands->makeExtrapolateButton(dashboard));
    auto commandButton = [&](const char *name, const QString &text, const QString &tip) {
        auto *button = named(new QToolButton(dashboard), name);
        button->setText(text);
        button->setToolTip(tip);
        row->addWidget(button);
        return button;
    };
    QToolButton *f7 = commandButton("SpeedButtonSetBeginOfTableAsLearned", QStringLiteral("F7"),
                                    QStringLiteral("Set the beginning of the table up to the window start as learned"));
    // F7 wraps its command in a TableEdit and runs it inside corr.change, as the one-to-one
    // handler does.
    connect(f7, &QToolButton::clicked, this, [&table, &corr] {
        const TableEdit edit(table);
        corr.change([&table](CorrectionWindowState &w) {
            // The operation works on a window of one point; the end comes back afterwards.
            const int end = w.windowEnd;
            w.windowEnd = w.windowStart;
            table.setBeginOfTableAsLearnedCommand(w);
            w.windowEnd = end;
        });
    });
    QToolButton *clearWindow = commandButton("SpeedButtonClrCorrWindow", QStringLiteral("O"),
                                             QStringLiteral("Clear the learned points of the correction window"));
    // The O button calls the same clearCorrectionWindow that the Delete and O keys reach through
    // buildKeys.
    connect(clearWindow, &QToolButton::clicked, &live_, &LiveDataControl::clearCorrectionWindow);
    QToolButton *clearAll = commandButton("ButtonClrAllLearned", QStringLiteral("P"),
                                          QStringLiteral("Clear every learned point above the learned beginning"));
    clearAll->hide();
    clearAll->setEnabled(false);
    connect(clearAll, &QToolButton::clicked, this, [&table, &corr] {
        const TableEdit edit(table);
        corr.change([&table](CorrectionWindowState &w) { table.clearAllLearnedCommand(w); });
    });
    row->addStretch(1);
    tools->addLayout(row);
    // The graph sheet, the dashboard and the log page each get their own undo and redo buttons
    // (SpeedButtonUndo3, Undo1 and Undo2). All of them step the one TableCommands history.
    TablePage *tablePage = parts_.tablePage;
    QWidget *graph = tablePage->graphSheet();
    tablePage->addGraphTool(commands->makeUndoButton(graph, QStringLiteral("SpeedButtonUndo3")));
    tablePage->addGraphTool(commands->makeRedoButton(graph, QStringLiteral("SpeedButtonRedo3")));
    tablePage->addGraphTool(commands->makeButton1(graph));
    tablePage->addGraphTool(commands->makeExtrapolateSwitch(graph));
    LogPage *logPage = parts_.logPage;
    // Each undo or redo redraws the log page, so its view follows the table's history.
    connect(commands, &TableCommands::historyMoved, logPage, &LogPage::redraw);
    logPage->addTool(commands->makeUndoButton(logPage, QStringLiteral("SpeedButtonUndo2")));
    logPage->addTool(commands->makeRedoButton(logPage, QStringLiteral("SpeedButtonRedo2")));
    connect(logPage, &LogPage::statusMessage, this,
            [this](const QString &english, const QString &russian) { parts_.showStatus(english, russian); });
    // Magic learn takes the O2 selector's index and the descending (Toyota) button's state at the
    // moment of the request. It runs inside a TableEdit, and the page is redrawn after it.
    connect(logPage, &LogPage::magicLearnRequested, this, [this] {
        const TableEdit edit(*parts_.table);
        parts_.log->magicLearn(parts_.dashboard->ComboBoxO2->currentIndex(),
                               parts_.correction->SpeedButtonToyota->isChecked());
        parts_.logPage->redraw();
    });
    connect(parts_.pages, &QTabWidget::currentChanged, logPage->chart(), &ChartLog::releaseLatched);
}

// Needs buildTableTools first, because it adds ActionNullTable and fills the bars from
// parts_.tableCommands.
void WindowCommands::buildMenus()
{
    const auto &sheets = parts_.sheets;
    advancedPages_ = new AdvancedPages(window_);
    for (QWidget *page : {sheets.table, sheets.log, sheets.gauges})
        advancedPages_->addPage(parts_.pages, page);
    advancedPages_->addPage(sheets.setupPages, sheets.autotuning);
    // The full-throttle smoothing option is offered with the autotuning options.
    connect(advancedPages_, &AdvancedPages::toggled, parts_.autotuning->CheckBoxWotCorr, &QWidget::setVisible);
    advancedPages_->addCommand(parts_.actions.firmwareOneToOne);
    advancedPages_->addCommand(parts_.tableCommands->ActionNullTable);

    menuBars_ = new MenuBars(window_);
    window_->setMenuWidget(menuBars_);
    MenuCommands &commands = parts_.actions;
    // These three entries are set before fill, which reads the commands as they stand.
    commands.logExportCsv = parts_.logPage->exportCsvAction();
    commands.editMode = parts_.throttlePanel->editMenu()->menuAction();
    commands.advancedPages = advancedPages_->action();
    menuBars_->fill(*parts_.tableCommands, commands);
    // A switch on any of the three tab widgets chooses the bar again, because the bar depends on
    // the nested setup and table tabs too.
    for (QTabWidget *pages : {parts_.pages, sheets.setupPages, parts_.tablePage->pageControl()})
        connect(pages, &QTabWidget::currentChanged, this, &WindowCommands::showMenuBarOfPage);
    // Called once here so the bar matches the page shown at start, before any tab changes.
    showMenuBarOfPage();
    // restore comes after the toggled connection, so any toggled signal it emits also reaches the
    // full-throttle checkbox.
    advancedPages_->restore();
}

// The setup page gives Options when its autotuning tab is in front, and Firmware for any other
// tab. The table page gives TableGraph for the graph sheet and Compare otherwise. Any other page
// gives Plain.
void WindowCommands::showMenuBarOfPage()
{
    const auto &sheets = parts_.sheets;
    QWidget *page = parts_.pages->currentWidget();
    int bar = MenuBars::Plain;
    if (page == sheets.dashboard)
        bar = MenuBars::Dashboard;
    else if (page == sheets.log)
        bar = MenuBars::Log;
    else if (page == sheets.setup)
        bar = sheets.setupPages->currentWidget() == sheets.autotuning ? MenuBars::Options : MenuBars::Firmware;
    else if (page == sheets.table)
        bar = parts_.tablePage->pageControl()->currentWidget() == parts_.tablePage->graphSheet() ? MenuBars::TableGraph
                                                                                                : MenuBars::Compare;
    // menuBars_ is null before buildMenus and after the bars are deleted; the choice is then
    // dropped.
    if (menuBars_)
        menuBars_->show(bar);
}

// Relabels the bars numbered from 0 up to but not including Plain; the Plain bar is not passed.
// Before buildMenus there are no bars and nothing happens.
void WindowCommands::retranslate(int language)
{
    if (!menuBars_)
        return;
    std::vector<QMenuBar *> bars;
    for (int i = 0; i < MenuBars::Plain; ++i)
        bars.push_back(menuBars_->bar(i));
    lang::applyMenuCaptions(bars, language);
}

// pages and corr are captured now. The other commands look up parts_ when the key comes, so parts
// such as tableCommands only need to exist by then.
void WindowCommands::buildKeys()
{
    QTabWidget *pages = parts_.pages;
    CorrectionWindow *corr = parts_.corr;
    WindowKeyCommands c;
    c.onDashboard = [this] { return parts_.pages->currentWidget() == parts_.sheets.dashboard; };
    c.arrowPressed = [this](int key) { parts_.throttleEditor->arrowPressed(key); };
    c.arrowReleased = [this](bool vertical) { parts_.throttleEditor->released(vertical); };
    c.clearWindow = [this] { live_.clearCorrectionWindow(); };
    // For example, with tabs 0 to 4 and tab 1 hidden, n 2 counts tab 0, skips tab 1 and selects
    // tab 2. n 0, or n above the number of shown tabs, selects nothing, but the focus still moves
    // to the pages.
    c.showPage = [this, pages](int n) {
        // The N-th page whose tab shows.
        for (int i = 0; n > 0 && i < pages->count(); ++i) {
            if (pages->isTabVisible(i) && --n == 0)
                pages->setCurrentIndex(i);
        }
        parts_.focusPages();
    };
    c.autocorrectionOffered = [this] { return parts_.correction->SpeedButtonAutocorr->isEnabled(); };
    c.toggleAutocorrection = [corr] { corr->setAutocorrection(!corr->autocorrection()); };
    c.startOrStop = [this] {
        if (parts_.actions.start->isEnabled())
            live_.start();
        else
            live_.stop();
    };
    // Triggering the actions runs the same dialogs and handlers as the menu does.
    c.openTable = [this] { parts_.tableCommands->TabFileOpen->trigger(); };
    c.saveTable = [this] { parts_.tableCommands->TabFileSave->trigger(); };
    // Ctrl+Z acts on the table of the page shown; the comparison keeps no
    // history, and the main table's step must not be taken back from there.
    c.undo = [this] {
        if (!comparisonShown())
            parts_.tableCommands->undo();
    };
    c.redo = [this] {
        if (!comparisonShown())
            parts_.tableCommands->redo();
    };
    c.toggleManualBorders = [corr] { corr->setManualBorders(!corr->manualBorders()); };
    // The button is toggled first, so followDescending sees its new state.
    c.toggleDescending = [this] {
        parts_.correction->SpeedButtonToyota->toggle();
        live_.followDescending();
    };
    // WindowKeys is parented to the window and filters every application event while it lives.
    keys_ = new WindowKeys(window_, *parts_.table, std::move(c));
}

// True only when the table page and its comparison sheet are both in front. The status line
// message then stays until it is replaced.
bool WindowCommands::comparisonShown()
{
    if (parts_.pages->currentWidget() != parts_.sheets.table
        || parts_.tablePage->pageControl()->currentWidget() != parts_.tablePage->compareSheet())
        return false;
    parts_.showStatus(QStringLiteral("The comparison keeps no undo history: Ctrl+Z does nothing here"),
                      QString::fromUtf8("У сравнения нет истории правок: Ctrl+Z здесь ничего не делает"), 0);
    return true;
}
