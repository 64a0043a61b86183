// The advanced pages of the window: the option, and the table commands.
#include <QtTest>
#include <QStatusBar>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>

#include "app/MainWindow.h"
#include "app/WindowTestHelpers.h"
#include "link/MessageSink.h"
#include "table/Table.h"
#include "ui/AdvancedPages.h"
#include "log/Log.h"
#include "ui/ChartLog.h"
#include "ui/ChartTableGraph.h"
#include "ui/LogPage.h"
#include "ui/TablePage.h"
#include "sim/Emulator.h"
#include "ui/FileDialogs.h"
#include "ui/TableCommands.h"

#include <QPushButton>
#include <QRadioButton>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolButton>

namespace {
// Collects the objectName of each page whose tab is shown, in tab order. Tabs hidden with
// setTabVisible still count in count() and are skipped here, so comparing with an ordered list
// checks both which pages show and where they sit.
QStringList visiblePages(QTabWidget *tabs)
{
    QStringList names;
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->isTabVisible(i))
            names.append(tabs->widget(i)->objectName());
    return names;
}

// 392 bytes where the conversion points, parameters and both corrections differ.
QByteArray fixtureImage(int seed)
{
    // Each byte is (i * 7 + seed) & 0xFF, so different seeds give images that differ at almost
    // every offset. For example, seed 3 gives byte 0 = 3 and byte 40 = 283 & 0xFF = 27, and a test
    // can tell which image a load went into.
    QByteArray bytes(392, 0);
    for (int i = 0; i < 392; ++i)
        bytes[i] = char((i * 7 + seed) & 0xFF);
    // Written after the loop, so this byte is 255 whatever the seed.
    bytes[263] = char(255); // the parameter the unit always holds at 255
    return bytes;
}

// Returns an empty array when the file cannot be opened, so a save that never produced the file
// fails the comparison with the fixture instead of aborting the test.
QByteArray readAll(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Finds a menu bar by objectName anywhere below the window, or null when none has that name.
QMenuBar *bar(QWidget &form, const char *name)
{
    return form.findChild<QMenuBar *>(QString::fromLatin1(name));
}

// Looks only one level deep: the first top-level entry whose own menu directly holds the action.
// Returns {menu text, action text}, or an empty list when no such menu exists, so a misplaced
// action fails the comparison plainly.
QStringList menuPath(QMenuBar *bar, QAction *action)
{
    for (QAction *top : bar->actions())
        if (top->menu() && top->menu()->actions().contains(action))
            return {top->text(), action->text()};
    return {};
}
} // namespace

// QtTest runs the private slots in declaration order, and both temporary directories live as long
// as this object, so files and settings written by one test stay visible to the later ones.
class TestWindowAdvanced : public QObject {
    Q_OBJECT
    QTemporaryDir workDir_;
    // Becomes the user-scope QSettings location in initTestCase.
    // advancedPagesOffByDefaultAndRemembered expects the option off when it starts, so neither
    // test before it may switch it on; demoUnitSession, the last test, leaves it on.
    QTemporaryDir settingsDir_;

private slots:
    // Runs once before any test. Making the working directory temporary keeps relative files such
    // as config.cfg, in.tab and out.tab out of the real working directory, and QVERIFY stops the
    // run if the directory cannot be entered.
    void initTestCase()
    {
        QVERIFY(QDir::setCurrent(workDir_.path()));
        // The user's own settings stay untouched.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir_.path());
    }

    // The menu bar in front follows the page and, on the settings and table
    // pages, the inner page; the digits' page keys bring their bars along.
    void menuBarFollowsThePage_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("inner");
        QTest::addColumn<QString>("bar");
        // Rows with an empty inner page test the outer page alone; the others pick an inner tab
        // first and expect its own bar.
        QTest::newRow("main") << "MainTabSheet" << "" << "MenuBarPlain";
        QTest::newRow("dashboard") << "DashboardTabSheet" << "" << "ActionMainMenuBarDashboard";
        QTest::newRow("firmware") << "SetupTabSheet" << "TabSheetFirmwareUpdate" << "ActionMainMenuBarFirmwareUpgrade";
        QTest::newRow("options") << "SetupTabSheet" << "TabSheetAutotuningSetup" << "ActionMainMenuBarOptionsSetup";
        QTest::newRow("table graph") << "TableTabSheet" << "TabSheetTableGraph" << "ActionMainMenuBarTableGraph";
        QTest::newRow("comparison") << "TableTabSheet" << "TabSheetTableCompare" << "ActionMainMenuBarTableCompare";
        QTest::newRow("log") << "LogTabSheet" << "" << "ActionMainMenuBarLogGraph";
        // The gauges page has no bar of its own and falls back to the same plain bar as the main
        // page.
        QTest::newRow("gauges") << "TabSheet1" << "" << "MenuBarPlain";
    }
    void menuBarFollowsThePage()
    {
        QFETCH(QString, page);
        QFETCH(QString, inner);
        QFETCH(QString, bar);
        MainWindow form;
        // The stacked widget that holds every page's menu bar; a failed cast means the window
        // installed an ordinary bar instead.
        auto *menuBars = qobject_cast<QStackedWidget *>(form.menuWidget());
        QVERIFY(menuBars);
        // Start from another page, so that the change is seen.
        control<QTabWidget>(form, "MainPageControl")->setCurrentWidget(page == "DashboardTabSheet" ? control<QWidget>(form, "MainTabSheet") : control<QWidget>(form, "DashboardTabSheet"));
        // The inner tab is chosen before the outer page is switched, so the bar picked at the
        // moment of the outer switch already has to reflect it.
        if (!inner.isEmpty()) {
            auto *innerPage = form.findChild<QWidget *>(inner);
            // QTabWidget parents its pages to an internal QStackedWidget, so the page's
            // grandparent is the tab widget that owns it.
            auto *tabs = qobject_cast<QTabWidget *>(innerPage->parentWidget()->parentWidget());
            tabs->setCurrentWidget(innerPage);
        }
        control<QTabWidget>(form, "MainPageControl")->setCurrentWidget(form.findChild<QWidget *>(page));
        QCOMPARE(menuBars->currentWidget()->objectName(), bar);
        // Nothing left the stacked bars for a bar of QMainWindow's own making.
        QCOMPARE(form.findChildren<QMenuBar *>().size(), 7);
    }

    // The table graph's own entries run the dashboard's commands and are
    // enabled with them.
    void tableGraphEntriesRunTheCommands()
    {
        // Declared before the window, so the sink outlives it; a message that reaches the sink
        // fails the tests that end by requiring sink.messages to be empty.
        RecordingSink sink;
        ScopedMessageSink scoped(&sink);
        MainWindow form;
        auto *read = form.findChild<QAction *>(QStringLiteral("TableGraphReadConverter"));
        auto *write = form.findChild<QAction *>(QStringLiteral("TableGraphWriteConverter"));
        auto *oneToOne = form.findChild<QAction *>(QStringLiteral("TableGraphOneToOne"));
        QVERIFY(read && write && oneToOne);
        // Both converter entries start disabled. Enabling only the dashboard's ActionReadCoverter
        // then turns on the read entry, which shows that the entry follows that action's enabled
        // state.
        QVERIFY(!read->isEnabled() && !write->isEnabled());
        control<QAction>(form, "ActionReadCoverter")->setEnabled(true);
        QVERIFY(read->isEnabled());
        Table &t = *form.mainTable();
        // Moves point 40 of Tab1 to 200. The one-to-one entry must bring it back to 40, its own
        // index, showing that it rewrites the table rather than just refreshing the view.
        t.editPoint(TableSeries::Tab1, 40, 200, false, false);
        QCOMPARE(t.slot(40), 200);
        oneToOne->trigger();
        QCOMPARE(t.slot(40), 40);
    }

    // Three windows are built one after another and share the redirected QSettings. The first
    // starts with the option off and switches it on, the second starts on and switches it off, and
    // the third starts off; the stored value is then read back directly.
    void advancedPagesOffByDefaultAndRemembered()
    {
        RecordingSink sink;
        ScopedMessageSink scoped(&sink);
        // The pages shown whatever the option is, in their tab order.
        const QStringList basic{"MainTabSheet", "DashboardTabSheet", "SetupTabSheet"};
        {
            MainWindow form;
            QAction *option = form.findChild<QAction *>(QStringLiteral("ActionAdvancedPages"));
            QVERIFY(option);
            // The option sits in the View menu of the dashboard's bar, not on a bar of its own.
            QCOMPARE(menuPath(bar(form, "ActionMainMenuBarDashboard"), option), QStringList({"View", "Advanced pages"}));
            QVERIFY(option->isCheckable());
            QVERIFY(!option->isChecked());
            QCOMPARE(visiblePages(control<QTabWidget>(form, "MainPageControl")), basic);
            // With the option off, the firmware page is the only inner setup page shown; the
            // autotuning page is hidden.
            QCOMPARE(visiblePages(control<QTabWidget>(form, "PageControl1")), QStringList({"TabSheetFirmwareUpdate"}));
            QVERIFY(!control<QAction>(form, "ActionUpgradeFirmwareOneToOne")->isVisible());
            // isVisibleTo(page) asks whether the checkbox would show if the page were shown, so it
            // tests the checkbox's own hidden flag even though the autotuning page itself is not
            // visible here.
            QVERIFY(!control<QCheckBox>(form, "CheckBoxWotCorr")->isVisibleTo(control<QWidget>(form, "TabSheetAutotuningSetup")));
            // The table menu of the default window: open, save and the one-to-one tables.
            QVERIFY(part<TableCommands>(form)->TabFileOpen->isVisible());
            // QAction::isVisible reports the action's own visibility flag, so this holds even
            // though the window was never shown.
            QVERIFY(!part<TableCommands>(form)->ActionNullTable->isVisible());
            // Hiding the firmware one-to-one action does not take it off the firmware bar; only
            // its visibility changes.
            QVERIFY(bar(form, "ActionMainMenuBarFirmwareUpgrade")->actions().contains(control<QAction>(form, "ActionUpgradeFirmwareOneToOne")));

            // Triggering a checkable action flips it, here from off to on.
            option->trigger();
            QCOMPARE(visiblePages(control<QTabWidget>(form, "MainPageControl")),
                     basic + QStringList({"TableTabSheet", "LogTabSheet", "TabSheet1"}));
            QCOMPARE(visiblePages(control<QTabWidget>(form, "PageControl1")),
                     QStringList({"TabSheetFirmwareUpdate", "TabSheetAutotuningSetup"}));
            QVERIFY(control<QAction>(form, "ActionUpgradeFirmwareOneToOne")->isVisible());
            QVERIFY(control<QCheckBox>(form, "CheckBoxWotCorr")->isVisibleTo(control<QWidget>(form, "TabSheetAutotuningSetup")));
            QVERIFY(part<TableCommands>(form)->ActionNullTable->isVisible());
            // Showing the WOT checkbox does not check it.
            QVERIFY(!control<QCheckBox>(form, "CheckBoxWotCorr")->isChecked());
            control<QTabWidget>(form, "MainPageControl")->setCurrentWidget(control<QWidget>(form, "LogTabSheet"));
        }
        {
            // The next run starts with the option on; config.cfg has nothing to do with it.
            QFile::remove(QStringLiteral("config.cfg"));
            // config.cfg was removed just above, so only the stored QSettings value can turn the
            // option back on in this window.
            MainWindow form;
            QAction *option = form.findChild<QAction *>(QStringLiteral("ActionAdvancedPages"));
            QVERIFY(option->isChecked());
            QVERIFY(control<QTabWidget>(form, "MainPageControl")->isTabVisible(control<QTabWidget>(form, "MainPageControl")->indexOf(control<QWidget>(form, "TableTabSheet"))));
            // An advanced page is made current before the option is switched off, so hiding it has
            // to move the current page elsewhere.
            control<QTabWidget>(form, "MainPageControl")->setCurrentWidget(control<QWidget>(form, "TableTabSheet"));
            option->trigger();
            QCOMPARE(visiblePages(control<QTabWidget>(form, "MainPageControl")), basic);
            // The hidden page does not stay the current one.
            QCOMPARE(control<QTabWidget>(form, "MainPageControl")->currentWidget(), control<QWidget>(form, "MainTabSheet"));
        }
        {
            // The off state written by the previous window is the one this window reads.
            MainWindow form;
            QVERIFY(!form.findChild<QAction *>(QStringLiteral("ActionAdvancedPages"))->isChecked());
            QCOMPARE(visiblePages(control<QTabWidget>(form, "MainPageControl")), basic);
        }
        // Opened with the same organisation and application names the option uses; setPath in
        // initTestCase sends the read to the temporary settings directory. The value must be false
        // after the last toggle.
        QSettings settings(QString::fromLatin1(AdvancedPages::kOrganisation),
                           QString::fromLatin1(AdvancedPages::kApplication));
        QCOMPARE(settings.value(QString::fromLatin1(AdvancedPages::kSettingsKey)), QVariant(false));
        QVERIFY(sink.messages.isEmpty());
    }

    // action holds either "TabFile", expanded to the main open and save actions, or "open|save"
    // names. which is the image number the commands act on. filter holds the open and the save
    // filters separated by '|', and the same caption is expected for both dialogs.
    void tabFileDialogs_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("compare");
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("filter");
        // The main table's two filters differ only in letter case ("files" against "Files").
        QTest::newRow("main") << "TabFile" << false << 1 << "" << "Tab files (*.tab)|Tab Files (*.tab)";
        QTest::newRow("compare Tab1") << "FileOpenCompare|FileSaveAsCompare" << true << 1 << ""
                                      << "Tab files (*.tab)|Tab Files (*.tab)";
        // The second compare image uses its own caption and a singular "Tab File" filter for both
        // dialogs.
        QTest::newRow("compare Tab2") << "FileOpenCompare2|FileSaveAsCompare2" << true << 2 << "Tab2"
                                      << "Tab File (*.tab)|Tab File (*.tab)";
    }

    // Open, then save under a name without extension: the file holds the
    // image loaded, byte for byte, and the other image is left alone.
    void tabFileDialogs()
    {
        QFETCH(QString, action);
        QFETCH(bool, compare);
        QFETCH(int, which);
        QFETCH(QString, caption);
        QFETCH(QString, filter);
        RecordingSink sink;
        ScopedMessageSink scoped(&sink);
        MainWindow form;
        FakeDialogs dialogs;
        part<TableCommands>(form)->setDialogs(&dialogs);
        // Compare rows act on the compare table, the main row on the main table.
        Table &table = compare ? *form.compareTable() : *form.mainTable();
        const QStringList names = action == "TabFile" ? QStringList({"TabFileOpen", "TabFileSave"}) : action.split('|');
        // A snapshot of the image not being loaded (2 when which is 1, otherwise 1), used to check
        // that the load left it untouched.
        const QByteArray other = table.imageBytes(which == 2 ? 1 : 2);

        // The seed is which * 3 plus 1 for compare rows: 3 for the main row, 4 for compare Tab1
        // and 7 for compare Tab2, so each row loads an image of its own.
        const QByteArray fixture = fixtureImage(which * 3 + (compare ? 1 : 0));
        {
            // The inner scope closes the file, flushing its bytes, before the open command reads
            // it.
            QFile file(QStringLiteral("in.tab"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(fixture);
        }
        // The path the fake dialog hands back for the next request; dialogs.asked records each
        // request it receives.
        dialogs.answer = QDir::current().absoluteFilePath(QStringLiteral("in.tab"));
        form.findChild<QAction *>(names[0])->trigger();
        QCOMPARE(table.imageBytes(which), fixture);
        QCOMPARE(table.imageBytes(which == 2 ? 1 : 2), other);

        // The working directory is shared by all rows and tests, so a leftover out.tab could
        // otherwise pass the check below.
        QFile::remove(QStringLiteral("out.tab"));
        // The name has no extension; out.tab must appear, so the save appends the requested
        // default suffix "tab".
        dialogs.answer = QDir::current().absoluteFilePath(QStringLiteral("out"));
        form.findChild<QAction *>(names[1])->trigger();
        QCOMPARE(readAll(QStringLiteral("out.tab")), fixture);

        // Exactly one open dialog and then one save dialog.
        QCOMPARE(dialogs.asked.size(), 2);
        QVERIFY(!dialogs.asked[0].save);
        QVERIFY(dialogs.asked[1].save);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(dialogs.asked[i].request.caption, caption);
            // section picks field i of the '|'-separated filter: field 0 for the open dialog,
            // field 1 for the save dialog.
            QCOMPARE(dialogs.asked[i].request.filter, filter.section('|', i, i));
            QCOMPARE(dialogs.asked[i].request.defaultSuffix, QStringLiteral("tab"));
        }
        // The save dialog proposes the date and time; the open dialog nothing.
        QVERIFY(dialogs.asked[0].request.proposedName.isEmpty());
        // The proposed save name must start with 'D' followed by a digit.
        QVERIFY(QRegularExpression(QStringLiteral("^D\\d")).match(dialogs.asked[1].request.proposedName).hasMatch());
        QVERIFY(sink.messages.isEmpty());
    }

    // The fake gets no answer, so both the open and the save dialog come back without a file. The
    // image bytes and the undo history count must both be unchanged, and a cancel is not reported
    // as a message.
    void cancelledDialogChangesNothing()
    {
        RecordingSink sink;
        ScopedMessageSink scoped(&sink);
        MainWindow form;
        FakeDialogs dialogs;
        part<TableCommands>(form)->setDialogs(&dialogs);
        const QByteArray before = form.mainTable()->imageBytes(1);
        const int snapshots = form.mainTable()->history().count();
        part<TableCommands>(form)->TabFileOpen->trigger();
        part<TableCommands>(form)->TabFileSave->trigger();
        QCOMPARE(form.mainTable()->imageBytes(1), before);
        QCOMPARE(form.mainTable()->history().count(), snapshots);
        QVERIFY(sink.messages.isEmpty());
    }

    // Undo and redo from every pair of buttons restore the whole state, and
    // the parameter boxes follow the restored image.
    void undoRedoButtonsRestoreTheExactImage_data()
    {
        QTest::addColumn<QString>("undo");
        QTest::addColumn<QString>("redo");
        // The dashboard's pair and the table page's pair; SpeedButtonUndo2 on the log page is
        // exercised in logPageChartExportAndMagicLearn.
        QTest::newRow("dashboard") << "SpeedButtonUndo1" << "SpeedButtonRedo1";
        QTest::newRow("table page") << "SpeedButtonUndo3" << "SpeedButtonRedo3";
    }
    void undoRedoButtonsRestoreTheExactImage()
    {
        QFETCH(QString, undo);
        QFETCH(QString, redo);
        RecordingSink sink;
        ScopedMessageSink scoped(&sink);
        MainWindow form;
        Table &table = *form.mainTable();
        FakeDialogs dialogs;
        part<TableCommands>(form)->setDialogs(&dialogs);
        {
            QFile file(QStringLiteral("undo.tab"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(fixtureImage(11));
        }
        dialogs.answer = QDir::current().absoluteFilePath(QStringLiteral("undo.tab"));
        part<TableCommands>(form)->TabFileOpen->trigger();
        // A HistoryStep copy of the loaded state, including image1 and the learned values, taken
        // before the one-to-one change.
        const HistoryStep loaded = table.currentState();
        // The first parameter box's text after the load; it must change with the one-to-one table
        // and return after undo.
        const QString loadedParam = part<ParameterPanel>(form)->edits[0]->text();
        part<TableCommands>(form)->oneToOne[4]->trigger(); // Ref=12V
        const HistoryStep oneToOne = table.currentState();
        QVERIFY(oneToOne.image1 != loaded.image1);
        // Four bytes from offset 277 are checked against a fixed pattern both after the one-to-one
        // table and again after redo.
        QCOMPARE(table.imageBytes(1).mid(277, 4), QByteArray::fromHex("00004041"));
        QVERIFY(part<ParameterPanel>(form)->edits[0]->text() != loadedParam);

        // Undo must restore image1 and the learned values exactly, and also redraw the parameter
        // box from the restored image.
        form.findChild<QToolButton *>(undo)->click();
        QCOMPARE(table.currentState().image1, loaded.image1);
        QCOMPARE(table.currentState().learned, loaded.learned);
        QCOMPARE(part<ParameterPanel>(form)->edits[0]->text(), loadedParam);
        form.findChild<QToolButton *>(redo)->click();
        QCOMPARE(table.currentState().image1, oneToOne.image1);
        QCOMPARE(table.imageBytes(1).mid(277, 4), QByteArray::fromHex("00004041"));
        QVERIFY(sink.messages.isEmpty());
    }

    void copyNullDefaultsAndExtrapolateSwitch()
    {
        RecordingSink sink;
        ScopedMessageSink scoped(&sink);
        MainWindow form;
        Table &compare = *form.compareTable();
        // One point of Tab1 and one IAT correction bin are changed, so a copy that covered only
        // the table part would leave image 2 different from image 1.
        compare.editPoint(TableSeries::Tab1, 40, 200, false, false);
        compare.editPoint(TableSeries::IATCorr, 8, -7, false, false);
        part<TableCommands>(form)->ActionCopyOneToTwo->trigger();
        QCOMPARE(compare.imageBytes(2), compare.imageBytes(1));
        compare.editPoint(TableSeries::Tab2, 41, 9, false, false);
        // Copying the other way carries point 41, changed only in Tab2, back into image 1.
        part<TableCommands>(form)->ActionCopyTwoToOne->trigger();
        QCOMPARE(compare.image(1).at(41), 9);

        Table &table = *form.mainTable();
        part<TableCommands>(form)->oneToOne[2]->trigger(); // Ref=8V
        // Taken after the reference voltage is set, so the check after nulling shows the null
        // table zeroes the 256 points and keeps the reference voltage.
        const float volts = table.referenceVoltage();
        part<TableCommands>(form)->ActionNullTable->trigger();
        for (int i = 0; i < 256; ++i)
            QCOMPARE(table.image(1).at(size_t(i)), 0);
        QCOMPARE(table.referenceVoltage(), volts);

        // 77 differs from the 4 that Button1 must leave in slot 256, so the check proves the
        // button wrote that slot.
        table.setSlot(256, 77);
        form.findChild<QPushButton *>(QStringLiteral("Button1"))->click();
        QCOMPARE(table.slot(256), 4);

        // The extrapolate speed button, the On/Off radio pair and the extrapolateEnds flag of both
        // tables stay in step. Clicking the button checks On and sets both flags; clicking Off
        // releases the button and clears both.
        QToolButton *f6 = part<TableCommands>(form)->SpeedButtonExtrapolate;
        QVERIFY(!table.extrapolateEnds());
        f6->click();
        QVERIFY(part<TableCommands>(form)->RadioButtonIntEndsOn->isChecked());
        QVERIFY(table.extrapolateEnds());
        QVERIFY(compare.extrapolateEnds());
        part<TableCommands>(form)->RadioButtonIntEndsOff->click();
        QVERIFY(!f6->isChecked());
        QVERIFY(!table.extrapolateEnds() && !compare.extrapolateEnds());
    }

    // F7 sets the beginning up to the window start as learned at the level
    // of that point plus the correction, and leaves the window end where it was.
    void f7AndClearWindowButtons()
    {
        RecordingSink sink;
        ScopedMessageSink scoped(&sink);
        MainWindow form;
        Table &table = *form.mainTable();
        // The window runs from 30 to 90 with a correction of 5. The expected 35 at slots 0, 17 and
        // 30 means slot 30 stands at 30 after this table.
        part<TableCommands>(form)->oneToOne[0]->trigger();
        control<QSlider>(form, "TrackBarMafNach")->setValue(30);
        control<QSlider>(form, "TrackBarMafKon")->setValue(90);
        control<QSpinBox>(form, "UpDownCorrection")->setValue(5);
        form.findChild<QToolButton *>(QStringLiteral("SpeedButtonSetBeginOfTableAsLearned"))->click();
        for (int i : {0, 17, 30})
            QCOMPARE(table.slot(i), 35);
        // Point 30 is also recorded as learned with the same value, and the learned range starts
        // there; the correction box is reset to 0 afterwards.
        QCOMPARE(table.learnedValues()[30], 35);
        QCOMPARE(table.learnedStart(), 30);
        QCOMPARE(control<QSpinBox>(form, "UpDownCorrection")->value(), 0);
        QCOMPARE(control<QSlider>(form, "TrackBarMafKon")->value(), 90);

        // "O" clears the learned points of the window (never Min, Max or Kick).
        table.learnedValues()[60] = table.slot(60);
        control<QSlider>(form, "TrackBarMafNach")->setValue(50);
        control<QSlider>(form, "TrackBarMafKon")->setValue(70);
        form.findChild<QToolButton *>(QStringLiteral("SpeedButtonClrCorrWindow"))->click();
        QCOMPARE(table.learnedValues()[60], 0);
        // In this window the clear-all button is hidden.
        QVERIFY(form.findChild<QToolButton *>(QStringLiteral("ButtonClrAllLearned"))->isHidden());
        QVERIFY(sink.messages.isEmpty());
    }

    // While recording, a correction dragged on CorrPanel and released goes to
    // the IAT correction bin of the current IAT code when that target is down.
    void correctionPanelAppliesToIat()
    {
        RecordingSink sink;
        ScopedMessageSink scoped(&sink);
        MainWindow form;
        // Closing through a scope guard that is declared after the window means the close runs
        // before the window is destroyed, also when a failing QVERIFY returns early.
        form.setTemperatureCorrections(true); // the air-flow converter family
        // Closed as the program closes it, before the window goes, whatever the outcome.
        auto closeFirst = qScopeGuard([&form] { form.close(); });
        // The window is shown and exposed, so the panel has real geometry for the event
        // coordinates below.
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        control<QTabWidget>(form, "MainPageControl")->setCurrentWidget(control<QWidget>(form, "DashboardTabSheet"));
        form.choosePort(QString::fromLatin1(MainWindow::kDemoUnitEntry));
        // Waits up to 3 s for the demo unit to report a read; a demo unit that never reads fails
        // here.
        QVERIFY(form.demoUnit() && form.demoUnit()->waitForEvent("read", 3000));
        control<QAction>(form, "ActionStart")->trigger();
        // Recording until more than 30 log records have arrived, waiting at most 5 s, so a live
        // operating point with an IAT code exists.
        QTRY_VERIFY_WITH_TIMEOUT(form.log()->count() > 30, 5000);
        control<QToolButton>(form, "SpeedButtonApplyCorrToIat")->click();
        Table &table = *form.mainTable();
        const int code = table.operatingPoint().iatCode;
        // The correction bin for the current IAT code is cleared, so a single step must leave it
        // at exactly 1.
        const int slot = Table::correctionSlot(TempTarget::IAT, code);
        table.setSlot(slot, 0);
        QLabel *panel = control<QLabel>(form, "CorrPanel");
        const int x = panel->width() / 2;
        // Qt gives the causing button for a press or release and NoButton for a move; held is the
        // set of buttons down after the event. sendEvent delivers straight to the panel, with no
        // routing through the window.
        auto send = [panel](QEvent::Type type, const QPoint &at, Qt::MouseButtons held) {
            QMouseEvent e(type, at, panel->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          held, Qt::NoModifier);
            QApplication::sendEvent(panel, &e);
        };
        // 10 pixels upwards inside the panel: one step.
        QVERIFY(panel->height() > 11);
        // The press is one pixel above the bottom edge and the move ends 11 pixels above it, which
        // keeps both points inside the panel.
        send(QEvent::MouseButtonPress, QPoint(x, panel->height() - 1), Qt::LeftButton);
        send(QEvent::MouseMove, QPoint(x, panel->height() - 11), Qt::LeftButton);
        // The step shows in the correction box during the drag, before the release applies it.
        QCOMPARE(control<QSpinBox>(form, "UpDownCorrection")->value(), 1);
        send(QEvent::MouseButtonRelease, QPoint(x, panel->height() - 11), Qt::NoButton);
        // The live code may change during the drag; the check only keeps it in the same block of
        // four codes as before (codes 8 to 11 all give 2), the condition under which slot still
        // has to receive the step.
        QCOMPARE(table.operatingPoint().iatCode / 4, code / 4);
        QCOMPARE(table.slot(slot), 1);
        // After the correction is applied, the box returns to 0.
        QCOMPARE(control<QSpinBox>(form, "UpDownCorrection")->value(), 0);
        control<QAction>(form, "ActionStop")->trigger();
        // On failure, the collected messages are printed joined by '|'.
        QVERIFY2(sink.messages.isEmpty(), qPrintable(sink.messages.join('|')));
    }

    // Without live recording the temperature targets only release autotuning.
    void temperatureTargetsWithoutRecordingChangeNothing()
    {
        RecordingSink sink;
        ScopedMessageSink scoped(&sink);
        MainWindow form;
        form.setTemperatureCorrections(true); // the air-flow converter family
        const QByteArray before = form.mainTable()->imageBytes(1);
        // A nonzero correction is set first, so an IAT target that wrote to the table would show
        // in the bytes compared at the end.
        control<QSpinBox>(form, "UpDownCorrection")->setValue(5);
        control<QToolButton>(form, "SpeedButtonApplyCorrToIat")->click();
        QVERIFY(control<QToolButton>(form, "SpeedButtonApplyCorrToIat")->isChecked());
        // Choosing a temperature target releases the table target and disables autocorrection.
        QVERIFY(!control<QToolButton>(form, "SpeedButtonAplToTable")->isChecked());
        QVERIFY(!control<QToolButton>(form, "SpeedButtonAutocorr")->isEnabled());
        // The temperature targets exclude each other: choosing ECT releases IAT.
        control<QToolButton>(form, "SpeedButtonApplyCorrToECT")->click();
        QVERIFY(!control<QToolButton>(form, "SpeedButtonApplyCorrToIat")->isChecked());
        QCOMPARE(form.mainTable()->imageBytes(1), before);
    }

    // The table page's charts draw the main and the compare table; a page
    // change lets go of the latched modifiers.
    void tablePageCharts()
    {
        RecordingSink sink;
        ScopedMessageSink scoped(&sink);
        MainWindow form;
        auto *graph = form.findChild<ChartTableGraph *>(QStringLiteral("ChartTableGraph"));
        auto *compare = form.findChild<ChartTableGraph *>(QStringLiteral("ChartCompare"));
        QVERIFY(graph && compare);
        form.mainTable()->editPoint(TableSeries::Tab1, 7, 99, false, false);
        // An edit to the main table shows in the table graph's Tab1 curve at the same index.
        QCOMPARE(graph->series(ChartTableGraph::Tab1)->data()->at(7)->value, 99.0);
        form.compareTable()->editPoint(TableSeries::Tab2, 9, 33, false, false);
        // The compare chart carries nine series.
        QCOMPARE(compare->seriesCount(), 9);
        QCOMPARE(compare->series(ChartTableGraph::Tab2)->data()->at(9)->value, 33.0);
        // Point 9 was edited only in the compare table, so the main graph must still show the main
        // table's own value there.
        QCOMPARE(graph->series(ChartTableGraph::Tab1)->data()->at(9)->value,
                 double(form.mainTable()->slot(9)));
        // Latched modifier buttons on both charts are set, and leaving the table page must release
        // both of them.
        graph->shiftButton()->setChecked(true);
        compare->altButton()->setChecked(true);
        control<QTabWidget>(form, "MainPageControl")->setCurrentWidget(control<QWidget>(form, "DashboardTabSheet"));
        QVERIFY(!graph->shiftButton()->isChecked());
        QVERIFY(!compare->altButton()->isChecked());
    }

    // A loaded log is drawn, exported through the dialog seam, and magic
    // learn from its button changes the table and the "Tab" curve.
    void logPageChartExportAndMagicLearn()
    {
        RecordingSink sink;
        ScopedMessageSink scoped(&sink);
        MainWindow form;
        Log &log = *form.log();
        auto *chart = form.findChild<ChartLog *>(QStringLiteral("ChartLog"));
        QVERIFY(chart);
        for (int i = 0; i < 500; ++i) {
            LogRecord r{};
            // Each of the 500 records has MAF 200, converter 90 and O2SM 255; the other columns
            // are value-initialised.
            r[ColMaf] = 200;
            r[ColConverter] = 90;
            r[ColO2SM] = 255; // lean against any reference below 255
            QVERIFY(log.addRecord(r));
        }
        // The records are saved and loaded back, so the chart draws from a log loaded from a file.
        QVERIFY(log.saveToFile(QStringLiteral("page.log")));
        QVERIFY(log.loadFromFile(QStringLiteral("page.log")));
        QVERIFY(chart->series(ChartLog::Maf)->data()->size() > 0);

        FakeDialogs dialogs;
        part<LogPage>(form)->setDialogs(&dialogs);
        dialogs.answer = QDir::current().absoluteFilePath(QStringLiteral("page.csv"));
        part<LogPage>(form)->exportCsvAction()->trigger();
        const QList<QByteArray> lines = readAll(QStringLiteral("page.csv")).split('\n');
        // Splitting on '\n' leaves an empty element after the final line end, which gives 1 + 500
        // + 1 = 502 parts.
        QCOMPARE(lines.size(), 502); // header, 500 records, the last line end
        QVERIFY(lines[0].startsWith("Time (s),MAF (V),TPS (%),Converter (V),Tab (V),Marker,RPM,O2 (V),"));
        // MAF 200 = 3.92 V, Converter 90 = 1.76 V, O2SM 255 = 5 V on the 0-5 V sensor; Tab is the table's point.
        const QByteArray tab = QByteArray::number(form.mainTable()->slot(200) * 5.0 / 255.0, 'f', 2);
        QCOMPARE(lines[1], "0.00,3.92,0,1.76," + tab + ",0,0,0.00,0,0.00,0.00,5.00,0,90,0,0,200,0,0,0,0,0,0,,,255,0");
        // The export asked for exactly one dialog, so the first request is the export's.
        QCOMPARE(dialogs.asked.constFirst().request.filter, QStringLiteral("CSV files (*.csv)"));
        // Offered beside the log under its name; the status line says where and how much.
        QCOMPARE(dialogs.asked.constFirst().request.proposedName, QStringLiteral("page.csv"));
        QCOMPARE(form.statusBar()->currentMessage(),
                 QStringLiteral("CSV saved: %1, 500 rows")
                     .arg(QDir::toNativeSeparators(QDir::current().absoluteFilePath(QStringLiteral("page.csv")))));

        // Point 200 is set to a known 150, and the check below requires the recorded MAF of 200 to
        // exceed the log's mafLimit before learning runs.
        form.mainTable()->editPoint(TableSeries::Tab1, 200, 150, false, false);
        const int before = 150;
        QVERIFY(log.settings().mafLimit < 200);
        part<LogPage>(form)->magicLearnButton()->click();
        // Every record is at MAF 200 and reads lean, so magic learn moves point 200 up by one,
        // from 150 to 151. The first point of the Tab curve follows, because the first record's
        // MAF is also 200.
        QCOMPARE(form.mainTable()->slot(200), before + 1);
        QCOMPARE(chart->series(ChartLog::Tab)->data()->at(0)->value, double(before + 1));
        // Undo from the log page's button redraws the curve with the old point.
        form.findChild<QToolButton *>(QStringLiteral("SpeedButtonUndo2"))->click();
        QCOMPARE(form.mainTable()->slot(200), before);
        QCOMPARE(chart->series(ChartLog::Tab)->data()->at(0)->value, double(before));
        QVERIFY(sink.messages.isEmpty());
    }

    // With the demo unit: a table from a file edited on the chart, compared
    // with a second file, undone, redone and saved; a recording drawn,
    // zoomed and learned from.
    void demoUnitSession()
    {
        RecordingSink sink;
        ScopedMessageSink scoped(&sink);
        MainWindow form;
        // A fixed size and an exposed window give the chart a real pixel mapping for the double
        // click below.
        form.resize(1200, 760);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Turns the advanced pages on so the table and log pages can be shown; the option stays
        // stored on after this test.
        form.findChild<QAction *>(QStringLiteral("ActionAdvancedPages"))->trigger();
        form.choosePort(QString::fromLatin1(MainWindow::kDemoUnitEntry));
        QVERIFY(form.demoUnit() && form.demoUnit()->waitForEvent("read", 3000));
        FakeDialogs dialogs;
        part<TableCommands>(form)->setDialogs(&dialogs);

        {
            QFile file(QStringLiteral("session.tab"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(fixtureImage(5));
        }
        dialogs.answer = QDir::current().absoluteFilePath(QStringLiteral("session.tab"));
        part<TableCommands>(form)->TabFileOpen->trigger();
        Table &table = *form.mainTable();
        QCOMPARE(table.imageBytes(1), fixtureImage(5));

        control<QTabWidget>(form, "MainPageControl")->setCurrentWidget(control<QWidget>(form, "TableTabSheet"));
        ChartTableGraph *graph = part<TablePage>(form)->graph();
        QTRY_VERIFY(graph->isVisible());
        graph->replot();
        // replot first, so the axis mapping is current when input 100 and value 200 are converted
        // to the pixel to click.
        const QPoint at(qRound(graph->inputPixel(100)), qRound(graph->valuePixel(200)));
        // What a real double click delivers to the chart: press, release,
        // double click, release (straight to the chart, so that no double
        // click is made up from the test's own timestamps).
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                  QEvent::MouseButtonRelease}) {
            QMouseEvent e(type, at, graph->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(graph, &e);
        }
        // Rounding to whole pixels can miss the value by one.
        QVERIFY(qAbs(table.slot(100) - 200) <= 1);
        const QByteArray edited = table.imageBytes(1);

        dialogs.answer = QDir::current().absoluteFilePath(QStringLiteral("session.tab"));
        // The same file is loaded into both compare images, and image 2 is checked.
        part<TableCommands>(form)->FileOpenCompare->trigger();
        part<TableCommands>(form)->FileOpenCompare2->trigger();
        QCOMPARE(form.compareTable()->imageBytes(2), fixtureImage(5));

        // A single undo returns the main image to the loaded fixture, so the two compare loads
        // added no undo step to the main table.
        form.findChild<QToolButton *>(QStringLiteral("SpeedButtonUndo3"))->click();
        QCOMPARE(table.imageBytes(1), fixtureImage(5));
        form.findChild<QToolButton *>(QStringLiteral("SpeedButtonRedo3"))->click();
        QCOMPARE(table.imageBytes(1), edited);
        // Again saved without an extension; the command appends ".tab".
        dialogs.answer = QDir::current().absoluteFilePath(QStringLiteral("session-saved"));
        part<TableCommands>(form)->TabFileSave->trigger();
        QCOMPARE(readAll(QStringLiteral("session-saved.tab")), edited);

        control<QAction>(form, "ActionStart")->trigger();
        // Recording until more than 400 records have arrived, waiting at most 10 s, so the zoom
        // range from 100 to 300 lies inside the log.
        QTRY_VERIFY_WITH_TIMEOUT(form.log()->count() > 400, 10000);
        control<QAction>(form, "ActionStop")->trigger();
        QVERIFY(control<QAction>(form, "ActionStart")->isEnabled());
        control<QTabWidget>(form, "MainPageControl")->setCurrentWidget(control<QWidget>(form, "LogTabSheet"));
        ChartLog *chart = part<LogPage>(form)->chart();
        QTRY_VERIFY(chart->isVisible());
        QVERIFY(chart->series(ChartLog::Maf)->data()->size() > 0);
        // The log's view history starts with one entry; zooming pushes one entry with a decimation
        // step of 1 for the 200 records, and undoZoom pops it again.
        QCOMPARE(form.log()->viewHistory().size(), size_t(1));
        chart->zoomToRecords(100, 300);
        QCOMPARE(form.log()->viewHistory().size(), size_t(2));
        QCOMPARE(form.log()->decimationStep(), 1);
        chart->undoZoom();
        QCOMPARE(form.log()->viewHistory().size(), size_t(1));
        const int snapshots = table.history().count();
        part<LogPage>(form)->magicLearnButton()->click();
        // What magic learn does with live demo data cannot be fixed in advance, so only a
        // shrinking undo history would fail.
        QVERIFY(table.history().count() >= snapshots);
        QVERIFY(sink.messages.isEmpty());
        // Closed as the program closes it, before the window goes.
        form.close();
    }
};

// QTEST_MAIN supplies main with the application object and runs the slots; the .moc include is
// needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestWindowAdvanced)
#include "tst_window_advanced.moc"
