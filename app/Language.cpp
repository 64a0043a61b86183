/*
 * Holds the program's English and Russian texts as static tables, keyed either by Qt object name
 * or by menu position, and functions that pick one language's text and push it onto a live widget
 * tree. Each table is built once, on the first call, and lives for the rest of the program. The
 * apply functions walk their table in order and find controls with findChildren, so a name that
 * matches nothing is passed over and a name that matches several controls sets them all. Smaller
 * helpers return single strings for titles, dialogs, link status and file filters. The language is
 * an index: isEnglish treats only kEnglish as English, while helpLines and soundFolder test both
 * constants and have their own result for any other value.
 */
#include "app/Language.h"

#include "ui/Gauge.h"

#include <vector>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QSpinBox>
#include <QMenuBar>
#include <QTabWidget>
#include <QWidget>

namespace lang {

// Returns the caption table; the function-local static is built on the first call, and the
// returned reference stays valid for the program's life. applyCaptions walks it in order, so if
// two rows named the same object, the later row would win.
const std::vector<Caption> &captions()
{
    // Each row is object name, English text, Russian text. The name must equal the control's
    // objectName exactly, because findChildren matches names with no case folding.
    static const std::vector<Caption> kCaptions = {
        {"Button1", "Default parameters", "Параметры по умолчанию"},
        {"TabSheet1", "Various gauges", "Разные приборы"},
        // pages and the contactless settings
        {"TableTabSheet", "Conversion Table", "Таблица Замены"},
        {"LogTabSheet", "Log Graph", "Графики лога"},
        {"DashboardTabSheet", "Dashboard", "Панель приборов"},
        {"SetupTabSheet", "Options/Setup", "Настройки"},
        {"TabSheetTableGraph", "Table Graph", "График таблицы"},
        {"TabSheetTableCompare", "Comparison", "Утилита сравнения таблиц"},
        {"TabSheetAutotuningSetup", "Autotuning options", "Настройки автокоррекции"},
        {"TabSheetFirmwareUpdate", "Firmware Update", "Обновление прошивки"},
        {"CheckBoxFirmwareRecovery", "Firmware Recovery", "Восстановление прошивки"},
        {"GroupBoxContactlessSettings", "Contactless sensor settings", "Настройки бесконтактного датчика"},
        {"LabelType", "Sensor type", "Тип датчика"},
        {"LabelAngle", "Angle", "Раб. угол"},
        {"LabelDirection", "Direction", "Направл-е"},
        {"LabelCalibration", "Calibrate at", "Калибровка"},
        {"ButtonCalibrateKMA", "Run calibration", "Калибровать датчик"},
        {"LabelInvertSwitches", "Invert", "Инвертировать"},
        {"CheckBoxIdleSwitch", "Idle switch", "Концевик ХХ"},
        {"CheckBoxFullSwitch", "Full load switch", "Концевик полной нагрузки"},
        // menus
        {"MenuHelp", "Help", "Справка"},
        {"MenuView", "View", "Вид"},
        {"ActionAdvancedPages", "Advanced pages", "Расширенные страницы"},
        {"ActionAbout", "About Tarvix configurator...", "О программе..."},
        {"ActionLogExportCsv", "Export CSV...", "Экспорт в CSV..."},
        {"ActionUndoTable", "Undo", "Отменить"},
        {"ActionRedoTable", "Redo", "Повторить"},
        {"SpeedButtonAplToTable", "Table", "Таблица"},
        // signal borders and the correction
        {"GroupBoxCorr", "Angle", "Угол"},
        {"LabelMafBeg", "α Min V", "α Min V"},
        {"LabelMafEnd", "α Max V", "α Max V"},
        {"LabelWidth", "Width", "Ширина"},
        {"LabelCorrection", "Correction", "Коррекция"},
        {"GroupBoxThrottlePanel", "Throttle sensor", "Датчик дросселя"},
        {"GroupBoxParameters", "Signal processing", "Обработка сигнала"},
        {"CaptionTrackBarMafSm", "MAF smoothing", "Сглаживание MAF"},
        {"CaptionTrackBarTpsSm", "TPS smoothing", "Сглаживание TPS"},
        {"CaptionTrackBarRpmSm", "RPM smoothing", "Сглаживание RPM"},
        {"LabelMafTime", "MAF sampling", "Время выборки MAF"},
        {"LabelThreshold", "Trigger threshold", "Порог срабатывания"},
        {"LabelEnrichmentFactor", "Enrichment", "Обогащение"},
        {"LabelEnleanmentFactor", "Enrichment decay", "Спад обогащения"},
        {"LabelMafTimeCompare", "MAF sampling, 1/100 s", "Выб-ка MAF 1/100сек *"},
        {"LabelThresholdCompare", "Trigger threshold", "Порог срабатывания"},
        {"CaptionCompareParam2", "Enrichment +%", "Обогащение +%"},
        {"CaptionCompareParam3", "Enrichment decay -%", "Спад обогащения -%"},
        {"CaptionCompareParam4", "MAF smoothing %", "Сглаживание MAF %"},
        {"CaptionCompareParam5", "TPS smoothing %", "Сглаживание TPS %"},
        {"CaptionCompareParam6", "RPM smoothing %", "Сглаживание RPM %"},
        {"CaptionCompareParam7", "Table 2 at TPS >", "Переход на таб.№2 при значении TPS>"},
        // oxygen and TPS display
        {"GroupBoxRefO2", "O2 reference", "Опорное O2"},
        {"LabelO2Type", "O2 sensor:", "Датчик O2:"},
        {"ButtonCalibrate", "Calibration", "Калибровка"},
        {"RadioButtonTPSN", "Show in N", "Отображать в N"},
        {"RadioButtonTPSPercent", "Show in %", "Отображать в %"},
        {"ButtonFillLoadTableWithO2RefValue", "Fill with O2Ref", "Заполнить опорным O2"},
        // autotuning options, log and comparison pages
        {"GroupBoxAutotuning", "Live autotuning", "Автокоррекция"},
        {"LabelMaxSpread", "Max MAF spread", "Макс. разброс MAF"},
        {"LabelForcedIdleRpm", "Forced idle from, rpm", "ПХХ от, об/мин"},
        {"LabelForcedIdleTps", "Forced idle up to TPS, %", "ПХХ до TPS, %"},
        {"LabelLiveLimit", "Live correction up to", "Живая коррекция до"},
        {"LabelCommitLimit", "One store up to", "Одна запись до"},
        {"LabelSensorLag", "O2 sensor lag", "Запаздывание датчика O2"},
        {"SpinBoxSensorLag", "by sensor", "по датчику"},
        {"CheckBoxWaitWarm", "Wait for a warm engine", "Ждать прогрева двигателя"},
        {"LabelFast", "Fast", "Быстро"},
        {"LabelFine", "Fine", "Точно"},
        {"GroupBoxO2Target", "O2 target", "Цель O2"},
        {"GroupBoxO2Table", "O2 target table (TPS % by rpm)", "Таблица целей O2 (TPS % по оборотам)"},
        {"LabelO2TableRpm", "Engine speed, rpm →", "Обороты, об/мин →"},
        {"LabelO2TableTps", "↓ TPS, %", "↓ ДПДЗ, %"},
        {"GroupBoxLogLimit", "MAF limit", "Предел MAF"},
        {"LockLogLimitSpeedButton", "Lock", "Закрепить"},
        {"GroupBoxCompare", "Compare", "Сравнение"},
        {"GroupBox5", "Factory Test", "Заводской тест"},
        {"SpeedButtonLogMagicLearn", "Magic learn", "Авто-обучение"},
        {"GroupBoxIntEnds", "Extrapolate ends", "Экстраполяция концов"},
        // port row
        {"SpeedButtonReconnect", "Reconnect", "Переподключить"},
        // firmware notes
        {"LabelAttention", "ATTENTION!", "ВНИМАНИЕ!"},
        {"LabelFollowFUpgrade", "Follow firmware upgrade instructions carefully",
         "Строго соблюдайте инструкцию по обновлению прошивки устройства"},
        {"LabelFirmwareManual",
         "1. Switch the ignition on; do not start the engine.\n"
         "2. Choose the port and wait until the unit's version shows.\n"
         "3. Click \"Update from file\" and choose the maker's firmware file (*.enc).\n"
         "4. Do not unplug the cable or switch the power off until the bar shows 100 %.\n"
         "If an update was interrupted, tick \"Firmware Recovery\", choose the port again and update from the file.",
         "1. Включите зажигание, двигатель не запускайте.\n"
         "2. Выберите порт и дождитесь, пока появится версия устройства.\n"
         "3. Нажмите «Обновить из файла» и выберите файл прошивки производителя (*.enc).\n"
         "4. Не отключайте кабель и питание, пока полоса не покажет 100 %.\n"
         "Если обновление прервалось, отметьте «Восстановление прошивки», снова выберите порт и обновите из файла."},
        // progress window
        {"Form2", "Writing table", "Запись таблицы"},
        // dashboard: buttons and gauge headings
        {"SpeedButtonAutocorr", "Auto", "Авто"},
        {"SpeedButtonApplyCorrToIat", "IAT", "ТВВ"},
        {"SpeedButtonApplyCorrToECT", " ECT", " ТОЖ"},
        {"GaugeO2", "O2", "ДК"},
        {"GaugeAuxOut", "AUX", "Доп."},
        {"GaugeMarker", "Mrk", "Метка"},
        {"GaugeRpm", "RPM", "Об/мин"},
        {"GaugeTps", "TPS%", "ДПДЗ%"},
        // comparison page
        {"ActionNullCompare", "Null Tab1", "Обнулить Tab1"},
        // gauges page, settings and autotuning options
        {"LabelTestO2", "O2", "ДК"},
        {"LabelTestMain", "MAIN", "Выход Main"},
        {"LabelTestEct", "ECT", "ТОЖ"},
        {"LabelTestTps", "TPS", "ДПДЗ"},
        {"LabelO2RefFill", "O2Ref", "Опорн. O2"},
        {"GroupBox4", "TPS", "ДПДЗ"},
    };
    return kCaptions;
}

// Returns the tool-tip table, which the lambda below builds on the first call.
const std::vector<Caption> &toolTips()
{
    // The immediately invoked lambda lets fixed rows be followed by generated ones before the
    // static is frozen as const. The static's initialisation runs only once, even if several
    // threads make the first call at the same time.
    static const std::vector<Caption> kToolTips = [] {
        std::vector<Caption> tips = {
            {"ComComboBox1", "Serial port of the unit; type a device path and press Enter",
             "Последовательный порт устройства; можно ввести путь к устройству и нажать Enter"},
            {"ButtonCalibrate", "Learn the pedal's travel from a short live recording",
             "Определить ход педали по короткой записи живых данных"},
            {"MafBordersSliderPanel", "Double click: a step left or right; drag: move",
             "Двойной щелчок: шаг влево или вправо; перетаскивание: сдвиг"},
            {"CorrPanel", "Drag up or down to change the value", "Тяните вверх или вниз, чтобы изменить значение"},
            {"SpeedButtonManualBorders", "F8: manual borders of the correction window (autotuning keeps to them)",
             "F8: ручные границы окна коррекции (автокоррекция держится их)"},
            {"SpeedButtonAutocorr", "Autotuning (A)", "Автокоррекция (A)"},
            {"SpinBoxLiveLimit", "The most the live correction may add or take, in percent of the point's output",
             "Наибольшая живая коррекция, в процентах от выхода точки"},
            {"CheckBoxWaitWarm", "No learning while the coolant lamp shows COLD; untick it where no coolant sensor is wired",
             "Не обучать, пока горит лампа ХОЛОД; снимите, если датчик температуры не подключён"},
            {"SpinBoxCommitLimit", "The most one store may change a point, in percent of its output",
             "Наибольшее изменение точки за одну запись, в процентах от её выхода"},
            {"SpinBoxSensorLag", "How long the O2 reading trails the mixture; autotuning waits that long after each step",
             "Насколько показания O2 отстают от смеси; автокоррекция выжидает столько после каждого шага"},
            {"SpeedButtonAplToTable", "Apply the correction to the table", "Применить коррекцию к таблице"},
            {"SpeedButtonApplyCorrToIat", "IAT: apply the correction to the intake-air temperature correction",
             "ТВВ: применить коррекцию к коррекции по температуре впускного воздуха"},
            {"SpeedButtonApplyCorrToECT", "ECT: apply the correction to the engine coolant temperature correction",
             "ТОЖ: применить коррекцию к коррекции по температуре охлаждающей жидкости"},
            {"SpeedButtonToyota", "F9: descending characteristic (the output falls as the input rises)",
             "F9: нисходящая характеристика (выход падает с ростом входа)"},
            {"SpeedButtonSetBeginOfTableAsLearned", "F7: mark the table from its beginning up to the window start as learned",
             "F7: отметить таблицу от начала до начала окна как обученную"},
            {"SpeedButtonClrCorrWindow", "O: clear the learned points of the correction window",
             "O: сбросить обученные точки окна коррекции"},
            {"ButtonClrAllLearned", "Clear every learned point above the learned beginning",
             "Сбросить все обученные точки выше обученного начала"},
            // Key names stay as the key caps print them, in both languages.
            {"ShiftSpeedButton", "Holds Shift down for editing with the mouse",
             "Держит Shift нажатой для правки мышью"},
            {"SpeedButtonShiftLog", "Holds Shift down for editing with the mouse",
             "Держит Shift нажатой для правки мышью"},
            {"AltSpeedButton", "Holds Alt down for editing with the mouse", "Держит Alt нажатой для правки мышью"},
            {"SpeedButtonAltLog", "Holds Alt down for editing with the mouse", "Держит Alt нажатой для правки мышью"},
            {"CtrlSpeedButton", "Holds Ctrl down for editing with the mouse", "Держит Ctrl нажатой для правки мышью"},
            {"SpeedButton1", "Swaps the mouse buttons for zooming (+/-) and moving (←/→)",
             "Меняет кнопки мыши для масштаба (+/-) и сдвига (←/→)"},
            {"SpeedButtonZoomMove", "Swaps the mouse buttons for zooming (+/-) and moving (←/→)",
             "Меняет кнопки мыши для масштаба (+/-) и сдвига (←/→)"},
            {"SpeedButtonLogMagicLearn", "Learn the table from the records in view",
             "Обучить таблицу по записям на графике"},
            {"SpeedButtonExtrapolate", "F6: extrapolate the ends of the learned table",
             "F6: экстраполировать концы обученной таблицы"},
            // Short captions and readings, spelt out with their units.
            {"LabelTpsDash", "Throttle sensor: raw code N (0..255) and its voltage, V",
             "Датчик дросселя (ДПДЗ): код N (0..255) и его напряжение, V"},
            {"LabelMaxMaf", "MaxMaf: the highest MAF input code (0..255) since Start",
             "МаксДМРВ: наибольший код входа MAF (0..255) с момента Старт"},
            {"LabelMaxOut", "MaxOut: the highest main output code (0..255) since Start; MinOut, the lowest, with a descending characteristic",
             "МаксВых: наибольший код выхода Main (0..255) с момента Старт; МинВых, наименьший, при нисходящей характеристике"},
            {"GaugeMarker", "Mrk: the marker column of the log, 0 or 128 (128 while Space is held)",
             "Метка: столбец меток лога, 0 или 128 (128, пока нажат пробел)"},
            {"ECTLabel", "Coolant temperature sensor voltage, V; COLD below the warm-engine threshold",
             "Напряжение датчика температуры охлаждающей жидкости, V; ХОЛОД ниже порога прогрева"},
            {"EngineCold", "COLD: the coolant sensor says the engine is cold; autotuning waits",
             "ХОЛОД: датчик температуры говорит, что двигатель холодный; автокоррекция ждёт"},
            {"EngineHot", "HOT: the engine is warm", "ГОРЯЧ: двигатель прогрет"},
            {"ChartDashboard",
             "MAIN: the main table; Int.Points: the learned points (autotuning); Main Out: the output sent now; "
             "AUX and Aux OUT: the auxiliary table and its output; Idle SW, Full SW: the switch points",
             "MAIN: основная таблица; Int.Points: обученные точки (автокоррекция); Main Out: текущий выход; "
             "AUX и Aux OUT: дополнительная таблица и её выход; Idle SW, Full SW: точки концевиков"},
            {"LabelForcedIdleRpm", "Forced idle (overrun fuel cut): above these rpm with a closed throttle, no learning",
             "ПХХ (принудительный холостой ход): выше этих оборотов при закрытом дросселе обучения нет"},
            {"LabelForcedIdleTps", "Forced idle (overrun fuel cut): throttle opening, %, up to which it counts",
             "ПХХ (принудительный холостой ход): открытие дросселя, %, до которого он считается"},
            {"RadioButtonTPSN", "Show the throttle as the sensor's raw code N (0..255)",
             "Показывать дроссель кодом датчика N (0..255)"},
            {"RadioButtonTPSPercent", "Show the throttle in % between the calibrated Min and Max",
             "Показывать дроссель в % между откалиброванными Min и Max"},
            {"LabelTpsMin", "The raw throttle code counted as 0 % (set by Calibration)",
             "Код дросселя, принятый за 0 % (задаётся калибровкой)"},
            {"LabelTpsMax", "The raw throttle code counted as 100 % (set by Calibration)",
             "Код дросселя, принятый за 100 % (задаётся калибровкой)"},
            {"LabelMafTimeCompare", "MAF sampling time, in hundredths of a second",
             "Время выборки MAF (Выб-ка MAF) в сотых долях секунды"},
            {"ActionCopyOneToTwo", "Copy table 1.1 into table 1.2", "Копировать таблицу 1.1 в таблицу 1.2"},
            {"ActionCopyTwoToOne", "Copy table 1.2 into table 1.1", "Копировать таблицу 1.2 в таблицу 1.1"},
        };
        // Controls that share one tip are appended in loops: these three undo buttons get the same
        // pair of texts. The redo, click-to-edit and double-click-to-edit groups below work the
        // same way.
        for (const char *name : {"SpeedButtonUndo1", "SpeedButtonUndo2", "SpeedButtonUndo3"})
            tips.push_back({name, "Undo", "Отменить"});
        for (const char *name : {"SpeedButtonRedo1", "SpeedButtonRedo2", "SpeedButtonRedo3"})
            tips.push_back({name, "Redo", "Повторить"});
        for (const char *name : {"LabelMain", "LabelIdleSw", "LabelFullSw"})
            tips.push_back({name, "Click to edit", "Щёлкните, чтобы изменить"});
        for (const char *name : {"LabelMainMax", "LabelKick", "LabelMainMin", "LabelIdleSwValue", "LabelFullSwValue",
                                 "LabelAuxMax", "LabelAuxMin", "LabelSmoothTPSSignal", "LabelRefVoltage"})
            tips.push_back({name, "Double click to edit", "Двойной щелчок, чтобы изменить"});
        return tips;
    }();
    return kToolTips;
}

// Sets each tip on every widget and every action below root whose objectName equals the row's
// name. Both searches are needed because QAction is not a QWidget, so findChildren<QWidget *>
// would miss actions. findChildren searches recursively, so nesting depth does not matter.
void applyToolTips(QObject *root, int language)
{
    const bool english = isEnglish(language);
    for (const Caption &c : toolTips()) {
        // The text is decoded as UTF-8 because the Russian literals hold non-ASCII characters; the
        // object names are plain ASCII, so reading them as Latin-1 gives the same result.
        const QString text = QString::fromUtf8(english ? c.english : c.russian);
        for (QWidget *widget : root->findChildren<QWidget *>(QString::fromLatin1(c.object)))
            widget->setToolTip(text);
        for (QAction *action : root->findChildren<QAction *>(QString::fromLatin1(c.object)))
            action->setToolTip(text);
    }
}

// Returns the menu table. Rows address an entry by its position, not its name, so reordering a
// bar's entries changes which entry each row captions.
const std::vector<MenuCaption> &menuCaptions()
{
    // For bar 3, the row {3, 0, -1} captions the bar's first entry itself, and rows {3, 0, 0} to
    // {3, 0, 6} caption the seven actions of that entry's submenu. Every other bar's rows have sub
    // -1, so those bars are captioned at the top level only.
    static const std::vector<MenuCaption> kMenus = {
        {0, 0, -1, "Open", "Открыть"},
        {0, 1, -1, "Save", "Сохранить"},
        {1, 0, -1, "Open", "Открыть"},
        {1, 1, -1, "Save", "Сохранить"},
        {1, 2, -1, "Null", "Обнулить"},
        {1, 3, -1, "1:1 Table", "Замена 1:1"},
        {1, 4, -1, "Copy", "Копировать"},
        {1, 5, -1, "Read from Converter", "Считать из конвертера"},
        {1, 6, -1, "Write to Converter", "Записать в конвертер"},
        {2, 0, -1, "Open", "Открыть"},
        {2, 1, -1, "Save", "Сохранить"},
        {2, 2, -1, "Null", "Обнулить"},
        {2, 3, -1, "1:1 Table", "Замена 1:1"},
        {2, 4, -1, "Copy 1->2", "Копировать 1->2"},
        {2, 5, -1, "Read from Converter", "Считать из конвертера"},
        {2, 6, -1, "Write to Converter", "Записать в конвертер"},
        {3, 0, -1, "Charts", "Графики"},
        {3, 0, 0, "Open", "Открыть"},
        {3, 0, 1, "Save", "Сохранить"},
        {3, 0, 2, "Replace 1:1", "Замена 1:1"},
        {3, 0, 3, "Replace 1:1 Ref=5V", "Замена 1:1 Ref=5V"},
        {3, 0, 4, "Replace 1:1 Ref=8V", "Замена 1:1 Ref=8V"},
        {3, 0, 5, "Replace 1:1 Ref=10V", "Замена 1:1 Ref=10V"},
        {3, 0, 6, "Replace 1:1 Ref=12V", "Замена 1:1 Ref=12V"},
        {3, 1, -1, "Write to converter", "Записать в конвертер"},
        {3, 2, -1, "Read from converter", "Считать из конвертера"},
        {3, 3, -1, "Start", "Старт"},
        {3, 4, -1, "Stop", "Стоп"},
        {4, 0, -1, "Open", "Открыть"},
        {4, 1, -1, "Save", "Сохранить"},
        {5, 0, -1, "Update from file", "Обновить из файла"},
        {5, 1, -1, "Update from file with table 1:1", "Обновить с заменой таблицы 1:1"},
    };
    return kMenus;
}

// Resolves each row's position step by step and skips the row as soon as a step is missing.
// QList::value returns a null pointer for an out-of-range index, so a short menu or a missing
// submenu just drops that row. Example: row {3, 0, 4} takes bars[3], then its first action, then
// that action's menu, then the fifth action there, and sets the English or Russian text on it.
void applyMenuCaptions(const std::vector<QMenuBar *> &bars, int language)
{
    const bool english = isEnglish(language);
    for (const MenuCaption &c : menuCaptions()) {
        // A bar index at or past the vector's size gives no bar, so callers may pass fewer bars
        // than the table names.
        QMenuBar *bar = c.bar < int(bars.size()) ? bars[size_t(c.bar)] : nullptr;
        QAction *entry = bar ? bar->actions().value(c.entry) : nullptr;
        // When sub >= 0, the entry must carry a submenu; an entry without one ends the lookup
        // rather than captioning the entry itself.
        if (entry && c.sub >= 0)
            entry = entry->menu() ? entry->menu()->actions().value(c.sub) : nullptr;
        if (entry)
            entry->setText(QString::fromUtf8(english ? c.english : c.russian));
    }
}

// Keeps at most one Qt translator installed, and this function alone creates and deletes it. Each
// call first removes and deletes the previous translator, so switching to English restores Qt's
// built-in English texts, and choosing Russian twice does not stack translators.
bool useQtTranslations(int language)
{
    // A function-local static, so the installed translator is remembered between calls.
    static QTranslator *installed = nullptr;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    // English needs no translator because Qt's own texts are English; removing the old translator
    // is enough.
    if (isEnglish(language))
        return true;
    auto *t = new QTranslator;
    // Loads Qt's base Russian catalogue from Qt's translations folder. If the catalogue is absent,
    // the new translator is deleted and none stays installed, so Qt shows English while the caller
    // gets false.
    if (!t->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        return false;
    }
    // The pointer is recorded only after installation, so the next call removes exactly the
    // translator that was installed.
    QCoreApplication::installTranslator(t);
    installed = t;
    return true;
}

bool isEnglish(int language)
{
    return language == kEnglish;
}

QString programName(int language)
{
    return isEnglish(language) ? QStringLiteral("Tarvix configurator") : QString::fromUtf8("Конфигуратор Tarvix");
}

// Both branches fill the same three placeholders: the program name, the version passed in, and the
// runtime Qt version from qVersion. The multi-argument arg replaces all three in one pass, so a
// version string containing a percent sign followed by a digit is not substituted a second time.
QString aboutText(int language, const QString &version)
{
    if (isEnglish(language))
        return QStringLiteral("%1 %2\n\n"
                              "Configures the Tarvix contactless throttle-position sensor unit and the "
                              "air-flow-meter converter of the same family over a serial port.\n\n"
                              "Qt %3")
            .arg(programName(language), version, QString::fromLatin1(qVersion()));
    return QString::fromUtf8("%1 %2\n\n"
                             "Настраивает бесконтактный датчик положения дросселя Tarvix и преобразователь "
                             "расходомера воздуха того же семейства через последовательный порт.\n\n"
                             "Qt %3")
        .arg(programName(language), version, QString::fromLatin1(qVersion()));
}

// Translates only the description before the opening parenthesis and keeps the patterns exactly as
// given. Example: in "Log Files (*.log)" the parenthesis is at index 10; the part before it trims
// and lowercases to "log files", which starts with "log file". The result is the Russian name
// paired with that row, a space, then "(*.log)".
QString fileFilter(int language, const QString &englishFilter)
{
    // English filters are already in the wanted language, so they are returned without parsing.
    if (isEnglish(language))
        return englishFilter;
    // By the description's words, whatever their case.
    static const std::pair<const char *, const char *> kNames[] = {
        {"tab file", "Файлы таблиц"},         {"log file", "Файлы логов"},
        {"autotuning file", "Файлы настроек автокоррекции"}, {"firmware file", "Файлы прошивки"},
        {"csv file", "Файлы CSV"},
    };
    const int open = int(englishFilter.indexOf(QLatin1Char('(')));
    // A filter without a parenthesis has no description to translate and comes back unchanged, as
    // does one whose description starts with none of the listed words.
    if (open < 0)
        return englishFilter;
    const QString description = englishFilter.left(open).trimmed().toLower();
    // Rows are tried in table order and the first prefix match wins; matching by prefix lets both
    // "file" and "files" count.
    for (const auto &[english, russian] : kNames)
        if (description.startsWith(QLatin1String(english)))
            return QString::fromUtf8(russian) + QLatin1Char(' ') + englishFilter.mid(open);
    return englishFilter;
}

// With no unstored edits the title is just the program's name. Otherwise a language-specific
// warning goes in front of the name, never after it, for the reason below.
QString windowTitle(int language, bool unstoredEdits)
{
    if (!unstoredEdits)
        return programName(language);
    // The system adds the program's name to a title that does not end with
    // it; ending with it, the title names the program once.
    return (isEnglish(language) ? QStringLiteral("Edits not stored in the unit — ")
                                : QString::fromUtf8("Правки не записаны в устройство — ")) +
           programName(language);
}

QString mainPageTip(int language)
{
    return isEnglish(language) ? QStringLiteral("Main page") : QString::fromUtf8("Главная страница");
}

QString demoUnitEntry(int language)
{
    // English returns the shared constant kDemoUnitEntry itself, so the English entry text and
    // that constant are the same string; the Russian text is a separate literal.
    return isEnglish(language) ? QString::fromLatin1(kDemoUnitEntry) : QString::fromUtf8("Демо-устройство (эмуляция)");
}

// Both languages give three answers in the same order (store, leave in working memory, cancel), so
// a caller can act on the chosen index whatever the language.
Question unstoredEditsQuestion(int language)
{
    if (isEnglish(language))
        return {QStringLiteral("The unit holds edits in its working memory that are not stored in it: they are "
                               "lost when the unit is switched off.\n\nStore them in the unit now (written and "
                               "verified)?"),
                {QStringLiteral("Store in the unit"), QStringLiteral("Leave in working memory"),
                 QStringLiteral("Cancel")}};
    return {QString::fromUtf8("В рабочей памяти устройства есть правки, не записанные в него: они пропадут "
                              "при выключении.\n\nЗаписать их в устройство сейчас (с проверкой)?"),
            {QString::fromUtf8("Записать в устройство"), QString::fromUtf8("Оставить в рабочей памяти"),
             QString::fromUtf8("Отмена")}};
}

// Compares against both language constants, unlike isEnglish, so an index that is neither yields
// an empty list rather than the Russian help. Both lists hold 18 lines with their empty lines in
// the same places, so line i describes the same shortcut in either language.
QStringList helpLines(int language)
{
    if (language == kEnglish)
        return {QStringLiteral("'1,2,3'- switching between tabs"), QString(),
                QStringLiteral("'S' - Start/stop the dashboard"), QString(),
                QStringLiteral("'CTRL+S' - Save table)"), QStringLiteral("'CTRL+O' - Open table)"),
                QStringLiteral("'CTRL+Z' - Undo last action"), QStringLiteral("'CTRL+SHIFT+Z' - Redo last action"),
                QString(), QString::fromUtf8("'↑↓','←/→' - Change parameters, change table point"), QString(),
                QStringLiteral("DEL - Delete status of trained point"), QString(),
                QStringLiteral("'A' - Auto-boundaries on/off"),
                QStringLiteral("'O' - Reset the trained points within the angle boundaries"), QString(),
                QStringLiteral("'F8' - Manual borders of the correction window (dashboard)"),
                QStringLiteral("'F9' - Descending characteristic (dashboard)")};
    if (language == kRussian)
        return {QString::fromUtf8("'1,2,3'- Переключение между вкладками"), QString(),
                QString::fromUtf8("'S'- Старт/стоп панели приборов"), QString(),
                QString::fromUtf8("'CTRL+S' - Сохранить таблицу"), QString::fromUtf8("'CTRL+O' - Открыть таблицу"),
                QString::fromUtf8("'CTRL+Z' - Отмена последнего действия"),
                QString::fromUtf8("'CTRL+SHIFT+Z' -Повтор последнего действия"), QString(),
                QString::fromUtf8("'↑↓','←/→'- Изменение параметров, изменение точки таблицы"), QString(),
                QString::fromUtf8("DEL - удалить статус  обученности точки"), QString(),
                QString::fromUtf8("'A'- Автограницы вкл-выкл"),
                QString::fromUtf8("'O'- Сброс обученных точек в пределах границ угла"), QString(),
                QString::fromUtf8("'F8' - Ручные границы окна коррекции (панель приборов)"),
                QString::fromUtf8("'F9' - Убывающая характеристика (панель приборов)")};
    return {};
}

// Maps each LinkState value to one status text. Every case returns, so the final empty string is
// reached only for a value outside the enumeration.
QString linkStateText(int language, LinkState state, const QString &firmware, const QString &hardware)
{
    const bool en = isEnglish(language);
    switch (state) {
    case LinkState::NoUnit:
        return en ? QStringLiteral("no unit") : QString::fromUtf8("нет устройства");
    case LinkState::Connecting:
        return en ? QStringLiteral("connecting…") : QString::fromUtf8("подключение…");
    case LinkState::Connected: {
        // The firmware string is appended as given. The hardware part is added only when its
        // string is non-empty, so firmware "2.3" with empty hardware gives "connected: fw 2.3".
        QString text = en ? QStringLiteral("connected: fw ") + firmware : QString::fromUtf8("подключено: ПО ") + firmware;
        if (!hardware.isEmpty())
            text += (en ? QStringLiteral(" hw ") : QString::fromUtf8(" плата ")) + hardware;
        return text;
    }
    case LinkState::Live:
        return en ? QStringLiteral("live data") : QString::fromUtf8("поток данных");
    case LinkState::Reading:
        return en ? QStringLiteral("busy: reading…") : QString::fromUtf8("занято: чтение…");
    case LinkState::Writing:
        return en ? QStringLiteral("busy: writing…") : QString::fromUtf8("занято: запись…");
    case LinkState::Updating:
        return en ? QStringLiteral("busy: updating firmware…") : QString::fromUtf8("занято: обновление прошивки…");
    case LinkState::Lost:
        return en ? QStringLiteral("port lost") : QString::fromUtf8("порт потерян");
    }
    return QString();
}

// Puts the label of the chosen field in front of the value; a value outside the three enumerators
// returns the value bare.
QString unitLabel(int language, UnitLabel which, const QString &value)
{
    const bool english = isEnglish(language);
    switch (which) {
    case UnitLabel::Firmware:
        return (english ? QStringLiteral("FW_Version:") : QString::fromUtf8("Версия ПО:")) + value;
    case UnitLabel::Hardware:
        return (english ? QStringLiteral("HW_Version: ") : QString::fromUtf8("Версия платы: ")) + value;
    case UnitLabel::Oscillator:
        // For Russian, a trailing "MHz" is swapped for the Russian unit: "16MHz" loses its last
        // three characters, leaving "16", and gets the Russian prefix and unit. A value without
        // that suffix keeps its text after the Russian prefix.
        if (!english && value.endsWith(QLatin1String("MHz")))
            return QString::fromUtf8("Частота: ") + value.chopped(3) + QString::fromUtf8("МГц");
        return (english ? QStringLiteral("F_OSC: ") : QString::fromUtf8("Частота: ")) + value;
    }
    return value;
}

QString tableAxisTitle(int language)
{
    return isEnglish(language) ? QStringLiteral("Main OUT, Aux Out") : QString::fromUtf8("Выход Main., Выход Aux");
}

// The first element titles the value axis and the second the time axis, in the same order in both
// languages.
QStringList logAxisTitles(int language)
{
    if (isEnglish(language))
        return {QStringLiteral("Value"), QStringLiteral("Time, m:ss")};
    return {QString::fromUtf8("Значение"), QString::fromUtf8("Время, м:сс")};
}

// Compares against both constants, so an index that is neither returns previous unchanged instead
// of falling to Russian as isEnglish would.
QString soundFolder(int language, const QString &previous)
{
    if (language == kEnglish)
        return QStringLiteral("Sound/En/");
    if (language == kRussian)
        return QStringLiteral("Sound/Ru/");
    return previous;
}

namespace {
// Puts the text where the object shows its caption, chosen by the object's type. Cast order
// matters: QMenu, QGroupBox, QAbstractButton, QLabel and QSpinBox all derive from QWidget, so they
// must be tried before the plain QWidget branch at the end, which would otherwise treat them as
// tab pages or windows. An object that matches none of these types is left untouched.
void setCaption(QObject *object, const QString &text)
{
    // QAction is tested on its own because it is not a widget and carries its own text.
    if (auto *action = qobject_cast<QAction *>(object)) {
        action->setText(text);
    } else if (auto *gauge = qobject_cast<Gauge *>(object)) {
        gauge->setCaption(text);
    } else if (auto *menu = qobject_cast<QMenu *>(object)) {
        menu->setTitle(text);
    } else if (auto *group = qobject_cast<QGroupBox *>(object)) {
        group->setTitle(text);
    } else if (auto *button = qobject_cast<QAbstractButton *>(object)) {
        button->setText(text);
    } else if (auto *label = qobject_cast<QLabel *>(object)) {
        label->setText(text);
    } else if (auto *spin = qobject_cast<QSpinBox *>(object)) {
        spin->setSpecialValueText(text); // what its lowest value stands for
        spin->updateGeometry();          // its width follows the text
    } else if (auto *widget = qobject_cast<QWidget *>(object)) {
        // A page of a page control takes the caption on its tab; a window its title.
        QWidget *stack = widget->parentWidget();
        // QTabWidget keeps its pages inside an internal stacked widget, so a page's parent is that
        // stack and the tab widget is the parent's parent. A widget with no parent yields no tab
        // widget here.
        auto *pages = stack ? qobject_cast<QTabWidget *>(stack->parentWidget()) : nullptr;
        // indexOf confirms that the widget really is one of the tab widget's pages before its tab
        // text changes. Otherwise a top-level widget gets a window title, and any other widget is
        // left as it is.
        if (pages && pages->indexOf(widget) >= 0)
            pages->setTabText(pages->indexOf(widget), text);
        else if (widget->isWindow())
            widget->setWindowTitle(text);
    }
}
} // namespace

// Applies every caption row, in table order, to root and its descendants. Each name is checked
// against root first, because findChildren searches only below root and never returns root itself.
// Every match, however deeply nested, then goes through setCaption, which picks where the text is
// shown.
void applyCaptions(QObject *root, int language)
{
    const bool english = isEnglish(language);
    for (const Caption &c : captions()) {
        const QString name = QString::fromLatin1(c.object);
        const QString text = QString::fromUtf8(english ? c.english : c.russian);
        if (root->objectName() == name)
            setCaption(root, text);
        for (QObject *object : root->findChildren<QObject *>(name))
            setCaption(object, text);
    }
}

} // namespace lang
