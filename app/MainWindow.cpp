#include "app/MainWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/Language.h"
#include "app/LiveDataControl.h"
#include "app/ProgressWindow.h"
#include "app/UnitConnection.h"
#include "app/WindowCommands.h"
#include "link/MessageSink.h"
#include "link/Protocol.h"
#include "link/SerialChannel.h"
#include "log/Log.h"
#ifdef TARVIX_DEMO_UNIT
#include "sim/Emulator.h"
#endif
#include "table/Table.h"
#include "table/TableCommon.h"
#include "table/TableParams.h"
#include "throttle/CorrectionWindow.h"
#include "ui/AutotuningSetupPage.h"
#include "ui/ChartDashboard.h"
#include "ui/ChartLog.h"
#include "ui/ChartTableGraph.h"
#include "ui/CorrectionGroup.h"
#include "ui/DashboardPage.h"
#include "ui/DashboardView.h"
#include "ui/FileDialogs.h"
#include "ui/FirmwarePage.h"
#include "ui/LogPage.h"
#include "ui/MainPage.h"
#include "ui/ParameterPanel.h"
#include "ui/PortBar.h"
#include "ui/ProgramState.h"
#include "ui/SensorSettingsGroup.h"
#include "ui/StatusLine.h"
#include "ui/TablePage.h"
#include "ui/ThrottleEditor.h"
#include "ui/ThrottlePanel.h"
#include "ui/Widgets.h"
#include "ui/WindowFit.h"

const char *const MainWindow::kDemoUnitEntry = lang::kDemoUnitEntry;

namespace {

QWidget *makePage(QTabWidget *pages, const char *objectName, const QString &caption)
{
    auto *page = new QWidget(pages);
    page->setObjectName(QString::fromLatin1(objectName));
    pages->addTab(page, caption);
    return page;
}

} // namespace

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Form1"));
    parts_.window = this;
    parts_.tpsCalibration = &tpsCalibration_;
    status_ = std::make_unique<StatusLine>(statusBar(), [this] { return lang::isEnglish(parts_.language()); });
    parts_.status = status_.get();
    unit_ = new UnitConnection(parts_, this);
    live_ = new LiveDataControl(parts_, this);
    commands_ = new WindowCommands(parts_, *unit_, *live_, this);
    unit_->endLiveData = [this] { live_->endLiveData(); };
    unit_->stopCommand = [this] { live_->stopCommand(); };
    live_->linkStateChanged = [this] { unit_->showLinkState(); };
    commands_->loadSettings = [this](const QString &name) { loadProgramState(name); };
    commands_->saveSettings = [this](const QString &name) { saveSettingsAs(name); };
    buildPages();
    buildModels();
    commands_->buildTableTools(throttleArea_);
    commands_->buildMenus();
    pages_->wrapPages();
    // The menu bars came after the state file chose the language.
    applyLanguage(parts_.language());
}

MainWindow::~MainWindow()
{
    shutDown();
    // Taking the window apart can still make the port chooser signal a choice.
    parts_.portBar->disconnect(unit_);
}

void MainWindow::buildPages()
{
    setWindowTitle(lang::programName(lang::kEnglish));
    resize(1000, 680);

    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    parts_.portBar = new PortBar(QString::fromLatin1(kDemoUnitEntry), central);
    column->addWidget(parts_.portBar);

    QTabWidget *pages = parts_.pages = named(new QTabWidget(central), "MainPageControl");
    auto &sheets = parts_.sheets;
    sheets.main = makePage(pages, "MainTabSheet", QStringLiteral("Main"));
    sheets.dashboard = makePage(pages, "DashboardTabSheet", QStringLiteral("Dashboard"));
    sheets.setup = makePage(pages, "SetupTabSheet", QStringLiteral("Settings"));
    sheets.table = makePage(pages, "TableTabSheet", QStringLiteral("Table"));
    sheets.log = makePage(pages, "LogTabSheet", QStringLiteral("Log"));
    sheets.gauges = makePage(pages, "TabSheet1", QString::fromUtf8("Разные приборы"));
    // Tabs at the bottom, each with its picture; the main page shows only its picture.
    pages->setTabPosition(QTabWidget::South);
    pages->setIconSize(QSize(22, 22));
    const std::pair<QWidget *, QStyle::StandardPixmap> pictures[] = {
        {sheets.main, QStyle::SP_ComputerIcon},           {sheets.dashboard, QStyle::SP_MediaPlay},
        {sheets.setup, QStyle::SP_FileDialogDetailedView}, {sheets.table, QStyle::SP_FileDialogContentsView},
        {sheets.log, QStyle::SP_FileDialogInfoView},       {sheets.gauges, QStyle::SP_DriveHDIcon}};
    for (const auto &[page, picture] : pictures)
        pages->setTabIcon(pages->indexOf(page), style()->standardIcon(picture));
    pages->setTabText(pages->indexOf(sheets.main), QString());
    pages->setTabToolTip(pages->indexOf(sheets.main), lang::mainPageTip(lang::kEnglish));
    column->addWidget(pages, 1);
    setCentralWidget(central);
    // On a small or strongly scaled screen the window may be smaller than
    // its pages: their bodies scroll, the bars and the tabs stay in view.
    pages_ = new PageScrolls(pages, central, this);

    buildMainPage(sheets.main);
    buildSetupPages(sheets.setup);
    buildDashboard(sheets.dashboard);

    auto *logRow = new QHBoxLayout(sheets.log);
    parts_.logPage = new LogPage(sheets.log);
    logRow->addWidget(parts_.logPage, 1);
    // The O2 target is a line of the log chart and belongs beside it.
    parts_.logPage->addSideGroup(parts_.autotuning->GroupBoxO2Target);
    connect(parts_.logPage, &LogPage::mafLimitChanged, this, [this](int limit) {
        log_->setMafLimit(limit);
        table_->setMaxMafPosition(limit);
    });

    // Table page: the graph and the comparison view.
    auto *tableColumn = new QVBoxLayout(sheets.table);
    parts_.tablePage = new TablePage(sheets.table);
    tableColumn->addWidget(parts_.tablePage);
    connect(pages, &QTabWidget::currentChanged, parts_.tablePage, &TablePage::releaseLatched);
    // A click on a page's tab puts the keys on the page, not in a control
    // the focus was left in.
    connect(pages, &QTabWidget::tabBarClicked, this, [this] { parts_.focusPages(); });

    connect(parts_.portBar, &PortBar::portChosen, unit_, &UnitConnection::connectChosenPort);
    connect(parts_.portBar, &PortBar::listAboutToOpen, unit_, &UnitConnection::fillPortList);
    connect(parts_.portBar->SpeedButtonReconnect, &QToolButton::clicked, unit_, &UnitConnection::reconnect);
}

void MainWindow::buildMainPage(QWidget *page)
{
    mainPage_ = std::make_unique<MainPage>(page, parts_.actions.read, parts_.actions.write);
    parts_.sensorSettings = mainPage_->sensorSettings;
    connect(parts_.sensorSettings->ButtonCalibrateKMA, &QPushButton::clicked, this,
            [this] { unit_->calibrateSensor(calibrationSeconds_, calibrationTickMs_); });
}

void MainWindow::buildSetupPages(QWidget *page)
{
    auto *setupColumn = new QVBoxLayout(page);
    auto &sheets = parts_.sheets;
    sheets.setupPages = named(new QTabWidget(page), "PageControl1");
    parts_.firmware = new FirmwarePage(parts_.actions.firmwareUpdate, sheets.setupPages);
    sheets.setupPages->addTab(parts_.firmware, QStringLiteral("Firmware update"));
    parts_.firmware->bind(tpsCalibration_);
    connect(parts_.firmware->ButtonCalibrate, &QPushButton::clicked, live_, &LiveDataControl::calibratePedal);
    setupColumn->addWidget(sheets.setupPages);

    parts_.autotuning = new AutotuningSetupPage(colourOfValue(kTpsGaugeColour), colourOfValue(kRpmGaugeColour), sheets.setupPages);
    sheets.autotuning = parts_.autotuning;
    sheets.setupPages->addTab(parts_.autotuning, QStringLiteral("Autotuning options"));
    sheets.setupPages->setTabVisible(sheets.setupPages->indexOf(parts_.autotuning), false);
}

void MainWindow::buildDashboard(QWidget *page)
{
    dashboard_ = std::make_unique<DashboardPage>(page, parts_.actions.start, parts_.actions.stop);
    parts_.dashboard = dashboard_.get();
    parts_.correction = dashboard_->correction;
    throttleArea_ = dashboard_->throttleArea;
    // Each target button applies the correction to itself when clicked.
    const CorrectionGroup &group = *parts_.correction;
    for (QToolButton *target : {group.SpeedButtonAplToTable, group.SpeedButtonApplyCorrToIat, group.SpeedButtonApplyCorrToECT})
        connect(target, &QToolButton::clicked, live_, &LiveDataControl::applyCorrection);
    connect(group.SpeedButtonToyota, &QToolButton::clicked, live_, &LiveDataControl::followDescending);
}

void MainWindow::buildModels()
{
    parts_.portBar->LabelHwVersion->hide();
    parts_.portBar->LabelFOsc->hide();

    broadcaster_ = std::make_unique<Broadcaster>();
    parts_.broadcaster = broadcaster_.get();
    broadcaster_->subscribe(live_);
    unit_->fillPortList();
    // The channel subscribes itself, after the window.
    channel_ = std::make_unique<SerialChannel>(*broadcaster_);
    parts_.channel = channel_.get();

    table_ = std::make_unique<Table>();
    parts_.table = table_.get();
    ParameterPanel *parameters = mainPage_->parameters;
    table_->setUpTableView(parts_.tablePage->graph()->bindTable(*table_, true), true, false, parameters);
    parameters->bind(*table_);
    table_->quickWriteHook = [this] { unit_->quickWrite(); };
    parts_.sensorSettings->bind(*table_);

    parts_.corr = new CorrectionWindow(*table_, this);
    parts_.corr->recording = [this] { return log_ && log_->recording(); };
    parts_.correction->bind(*parts_.corr);
    parts_.correction->setTemperatureTargets(table_->temperatureCorrections());
    live_->bindCorrectionWindow();
    buildDashboardViews();
    commands_->buildKeys();
    // The link's state follows what the exchanges, the stream and a lost
    // port leave behind; reading it sends nothing.
    auto *linkStateTimer = new QTimer(this);
    connect(linkStateTimer, &QTimer::timeout, unit_, &UnitConnection::showLinkState);
    linkStateTimer->start(250);

    // The log subscribes itself, after the channel.
    log_ = std::make_unique<Log>(tpsCalibration_, *channel_, *broadcaster_, this);
    parts_.log = log_.get();
    log_->setUpView(parts_.logPage->chart()->bindLog(*log_), table_.get());
    // No message box for a stream that ends by itself; the status line says why.
    connect(log_.get(), &Log::streamStopped, this, [this](const QString &reason) {
        parts_.showStatus(QStringLiteral("Live data stopped: ") + reason,
                          QString::fromUtf8("Поток данных остановлен: ") + reason, 0);
    });
    // Every recording is kept as it arrives: nothing recorded is lost by
    // closing without a save, a crash or a power loss.
    log_->setRecordingsFolder(QDir::current().filePath(QStringLiteral("recordings")));
    connect(log_.get(), &Log::recordingKept, this, [this](const QString &path) {
        const QString name = QDir::toNativeSeparators(QDir::current().relativeFilePath(path));
        parts_.showStatus(QStringLiteral("Recording kept in ") + name, QString::fromUtf8("Запись сохраняется в ") + name,
                          0);
    });

    compareFields1_ = std::make_unique<LineEditFields>(parts_.tablePage->compareParameters(1));
    compareFields2_ = std::make_unique<LineEditFields>(parts_.tablePage->compareParameters(2));
    compare_ = std::make_unique<Table>();
    parts_.compare = compare_.get();
    compare_->setUpTableView(parts_.tablePage->compare()->bindTable(*compare_, false), false, false,
                             compareFields1_.get());
    compare_->setUpSecondImage(compareFields2_.get());
    parts_.tablePage->compare()->addSecondImage();

    const DashboardPage &dash = *dashboard_;
    parts_.autotuning->bind(*log_, {dash.ComboBoxO2, dash.TrackBarRefO2, dash.LabelRefO2, dash.LabelLogO2RefFromDash,
                                    dash.LabelRefO2FromDashInPercent});
    applyLanguage(lang::kEnglish);
    QComboBox *language = parts_.portBar->ComboBoxLanguage;
    {
        const QSignalBlocker blocker(language);
        language->setCurrentIndex(lang::kEnglish);
    }
    connect(language, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &MainWindow::applyLanguage);
    // The user's choices of the last run; a first start has none and says nothing.
    loadProgramState(QString::fromLatin1(programstate::kFileName), true);
    live_->followDescending();

    table_->loadHistory();
    parts_.firmware->showCalibration();

    parts_.sensorSettings->hide();
    for (QWidget *advanced : {parts_.sheets.table, parts_.sheets.log, parts_.sheets.gauges})
        parts_.pages->setTabVisible(parts_.pages->indexOf(advanced), false);
    parts_.pages->setCurrentWidget(parts_.sheets.main);
    proto::setWaitHook([](int ms) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            keepPainting();
            QThread::msleep(5);
        }
    });
}

void MainWindow::buildDashboardViews()
{
    QWidget *page = parts_.sheets.dashboard;
    auto *chart = parts_.dashboardChart = new ChartDashboard(*table_, *broadcaster_, page);
    chart->setMinimumSize(380, 260);
    chart->setEditModeSource([this] { return parts_.corr->editMode(); });
    connect(chart, &ChartDashboard::limitsRefused, this, [this] {
        parts_.showStatus(QStringLiteral("Min is not below Max: the points outside them were left as they are"),
                          QString::fromUtf8("Min не ниже Max: точки за ними оставлены как были"), 0);
    });
    connect(parts_.tablePage->graph(), &ChartTableGraph::seriesSelected, chart, &ChartDashboard::setEditedSeries);
    auto *view = parts_.dashboardView = new DashboardView(*table_, tpsCalibration_, chart, page);
    DashboardControls controls;
    controls.idleSwitchInverted = parts_.sensorSettings->CheckBoxIdleSwitch;
    controls.fullSwitchInverted = parts_.sensorSettings->CheckBoxFullSwitch;
    controls.descending = parts_.correction->SpeedButtonToyota;
    controls.logLimitLock = parts_.logPage->limitLock();
    controls.autocorrection = parts_.correction->SpeedButtonAutocorr;
    controls.manualBorders = parts_.correction->SpeedButtonManualBorders;
    controls.logLimit = parts_.logPage->limitBar();
    view->setControls(controls);
    view->setSensorAngleSource([this] { return unit_->sensorRecord().angle; });
    dashboard_->viewArea->addWidget(chart, 1);
    dashboard_->viewArea->addWidget(view);
    auto *gaugesPage = new QVBoxLayout(parts_.sheets.gauges);
    gaugesPage->addWidget(view->factoryTestGroup());
    view->factoryTestGroup()->show();
    gaugesPage->addStretch(1);
    chart->bind();
    buildThrottlePanel();
    // Track bars give the focus away: the arrow keys belong to the window's edits.
    for (QSlider *bar : findChildren<QSlider *>())
        bar->setFocusPolicy(Qt::NoFocus);
}

void MainWindow::buildThrottlePanel()
{
    QWidget *page = parts_.sheets.dashboard;
    auto *panel = parts_.throttlePanel = new ThrottlePanel(*table_, page);
    auto *group = named(new QGroupBox(QStringLiteral("Throttle sensor"), page), "GroupBoxThrottlePanel");
    auto *box = new QVBoxLayout(group);
    box->setContentsMargins(2, 2, 2, 2);
    box->addWidget(panel);
    throttleArea_->addWidget(group);
    connect(panel, &ThrottlePanel::modeSelected, this, [this](int mode) {
        // Entering a point mode puts its point on the window start; an image
        // whose two switch slots differed is made whole, as one edit.
        const TableEdit edit(*table_);
        parts_.corr->setEditMode(mode);
    });
    ParameterPanel *parameters = mainPage_->parameters;
    QSlider *smoothing = parameters->trackBars[tbl::TrackBarMafSm];
    ThrottleEditorControls controls;
    controls.smoothing = smoothing;
    controls.corrPanel = parts_.correction->CorrPanel;
    controls.bordersPanel = parts_.correction->MafBordersSliderPanel;
    parts_.throttleEditor = new ThrottleEditor(*table_, *parts_.corr, controls, [this] { live_->applyCorrection(); }, this);
    panel->setSmoothing(smoothing->value());
    connect(parameters, &ParameterPanel::smoothingChanged, panel, &ThrottlePanel::setSmoothing);
    // The switch pictures toggle their inversion on a double click.
    connect(parts_.dashboardView, &DashboardView::switchPictureDoubleClicked, this, [this](bool idle) {
        SensorSettingsGroup &settings = *parts_.sensorSettings;
        (idle ? settings.CheckBoxIdleSwitch : settings.CheckBoxFullSwitch)->toggle();
        settings.inversionClicked(idle);
    });
}

void MainWindow::shutDown()
{
    if (closed_)
        return;
    closed_ = true;
    unit_->shutDown();
    // A failure while stopping or releasing the port must not keep the
    // program state and the history from being written.
    try {
        if (channel_ && channel_->isPortOpen())
            live_->stop();
        // Manual borders are not left on: raising them sets the correction back to 0.
        if (parts_.corr->manualBorders())
            parts_.corr->setManualBorders(false);
    } catch (...) {
    }
    // No reader may outlive the channel it reads from.
    if (log_)
        log_->shutdown();
    try {
        parts_.channel = nullptr;
        channel_.reset();
    } catch (...) {
    }
    unit_->releaseDemoUnit();
    programstate::save(programState(), QString::fromLatin1(programstate::kFileName));
    QString reason;
    if (table_ && !table_->saveHistory(QString(), &reason))
        showMessage(QString::fromUtf8("The undo history could not be saved: %1\n\n"
                                      "Не удалось сохранить историю правок: %1")
                        .arg(reason));
    proto::setWaitHook({});
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (!closed_ && !unit_->settleUnstoredEdits()) {
        event->ignore();
        return;
    }
    shutDown();
    event->accept();
}

ProgramState MainWindow::programState() const
{
    ProgramState state;
    state.language = parts_.language();
    // Each page its own fields, in the file's order of their first field.
    dashboard_->saveState(state);
    parts_.correction->saveState(state);
    parts_.firmware->saveState(state);
    parts_.autotuning->saveState(state);
    return state;
}

void MainWindow::loadProgramState(const QString &fileName, bool quietWhenMissing)
{
    ProgramState state;
    qint64 size = 0;
    const int fields = programstate::load(state, fileName, quietWhenMissing, &size);
    if (fields < 0)
        return;
    ProgramStateReader reader(state, fields);
    if (reader.has(0, state.language, lang::kRussian, lang::kEnglish)) {
        // The change runs even for the entry already shown, so the texts follow.
        QComboBox *language = parts_.portBar->ComboBoxLanguage;
        const QSignalBlocker blocker(language);
        language->setCurrentIndex(state.language);
        applyLanguage(state.language);
    }
    dashboard_->loadState(reader);
    parts_.correction->loadState(reader);
    parts_.firmware->loadState(reader);
    parts_.autotuning->loadState(reader);
    // A short, long or damaged file says so once, without stopping anything;
    // the next close writes a whole file.
    const QString findings = programstate::findings(fileName, size, reader.outOfRange());
    if (!findings.isEmpty())
        statusBar()->showMessage(findings);
}

void MainWindow::saveSettingsAs(const QString &fileName)
{
    // The settings files carry ".cfg"; a name that has it already keeps it,
    // so the file written is the one the dialog asked about replacing.
    const bool suffixed = fileName.endsWith(QStringLiteral(".cfg"), Qt::CaseInsensitive);
    programstate::save(programState(), suffixed ? fileName : fileName + QStringLiteral(".cfg"));
}

#ifdef TARVIX_DEMO_UNIT
sim::Emulator *MainWindow::demoUnit() const
{
    return unit_->demoUnit();
}
#endif

const kma::SensorRecord &MainWindow::sensorRecord() const
{
    return unit_->sensorRecord();
}

void MainWindow::setProgressWindow(ProgressWindow *window)
{
    unit_->setProgressWindow(window);
}

void MainWindow::choosePort(const QString &text)
{
    unit_->choosePort(text);
}

bool MainWindow::updateFirmwareFrom(const QString &fileName)
{
    return unit_->updateFirmwareFrom(fileName);
}

void MainWindow::upgradeFirmwareOneToOneFrom(const QString &fileName)
{
    commands_->upgradeFirmwareOneToOneFrom(fileName);
}

bool MainWindow::unstoredEdits() const
{
    return unit_->unstoredEdits();
}

void MainWindow::setTemperatureCorrections(bool on)
{
    for (Table *t : {table_.get(), compare_.get()})
        t->setTemperatureCorrections(on);
    parts_.correction->setTemperatureTargets(on);
    table_->refresh();
    compare_->refresh();
}

void MainWindow::fitInto(const QRect &available)
{
    pages_->fitWindowInto(available);
}

bool MainWindow::event(QEvent *event)
{
    // A menu item or control with no tip of its own, passed by the pointer,
    // would clear the status line: the last event stays told instead, on
    // every page, until the next one.
    if (event->type() == QEvent::StatusTip && static_cast<QStatusTipEvent *>(event)->tip().isEmpty()) {
        status_->retell();
        return true;
    }
    return QMainWindow::event(event);
}

void MainWindow::applyLanguage(int language)
{
    const bool english = lang::isEnglish(language);
    lang::useQtTranslations(language);
    QtFileDialogs::localiseFiltersWith([language](const QString &filter) { return lang::fileFilter(language, filter); });
    lang::applyCaptions(this, language);
    parts_.pages->setTabToolTip(parts_.pages->indexOf(parts_.sheets.main), lang::mainPageTip(language));
    unit_->retranslate();
    // The status line still showing the last event tells it in the new language.
    status_->retranslate();
    parts_.dashboardView->setLanguage(english);
    dashboard_->retranslate(english);
    lang::applyToolTips(this, language);
    commands_->retranslate(language);
    parts_.tablePage->retranslate(lang::tableAxisTitle(language));
    parts_.dashboardChart->setValueAxisTitle(lang::tableAxisTitle(language));
    parts_.logPage->retranslate(english, lang::logAxisTitles(language));
    mainPage_->setHelp(lang::helpLines(language));
    soundFolder_ = lang::soundFolder(language, soundFolder_);
    parts_.throttlePanel->retranslate(english);
    fitCaptions(this);
    // Longer captions may need a larger window.
    if (const QScreen *where = screen())
        pages_->keepWindowMinimum(where->availableGeometry());
}
