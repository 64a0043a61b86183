// The window's keys, sent as the keyboard sends them (to the control that has
// the focus): which command runs, and whether the control still sees the key.
#include <QtTest>

#include <algorithm>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include "app/MainWindow.h"
#include "throttle/CorrectionWindow.h"
#include "ui/ChartLog.h"
#include "ui/ChartTableGraph.h"
#include "ui/LogPage.h"
#include "ui/TablePage.h"
#include "ui/TableCommands.h"
#include "app/WindowTestHelpers.h"
#include "sim/Emulator.h"
#include "link/MessageSink.h"
#include "log/Log.h"
#include "table/Table.h"

namespace {
// A control of the window that counts the key presses reaching it.
class KeyProbe : public QWidget {
public:
    // StrongFocus lets the probe take the keyboard focus, so the keys these tests send land on it
    // first. Its parent is the page passed in, so the page owns it and it is deleted with the
    // window; the tests create it with new and never delete it.
    explicit KeyProbe(QWidget *parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }
    // This counts only the key presses the window let through to the control. The tests expect 0
    // when the window consumed the key and exactly 1 when it passed the key on.
    int presses = 0;

protected:
    // A key the window takes as a command should never get here. A key that does get here is
    // counted once.
    void keyPressEvent(QKeyEvent *event) override
    {
        // QTest presses the modifiers as keys of their own; they are not counted.
        const int k = event->key();
        if (k != Qt::Key_Control && k != Qt::Key_Shift && k != Qt::Key_Alt)
            ++presses;
        // Accepting the event stops Qt from passing it on to the page and the window. Without
        // this, a key the probe saw could still reach the window's handling as it travels up
        // through the parents.
        event->accept();
    }
};
// This is the exact text the window reports through the message sink when Start runs with no
// usable port. Both language parts are compared in full.
const QString kPortMessage = QString::fromUtf8("Please choose right COM port\n\n Пожалуйста выберите правильный COM порт");
} // namespace

// Each test builds its own MainWindow and sends keys to whichever widget has the focus. The
// working directory is a QTemporaryDir, so any relative path the window uses points into a
// directory that is removed when the test object goes away.
class TestWindowKeys : public QObject {
    Q_OBJECT
    QTemporaryDir workDir_;

private slots:
    // This runs once before all tests. QVERIFY aborts the whole run if the directory cannot be
    // made current, so the ".tab" check in tableFileKeys always refers to the temporary directory.
    void initTestCase() { QVERIFY(QDir::setCurrent(workDir_.path())); }
    // QtTest calls init before every test function and before every data row, so startAfresh runs
    // once per row.
    void init() { startAfresh(); }

    // Each row gives the page in front, the key and its modifiers, and whether the window consumes
    // the key. It also gives an effect string that keys() turns into one check. An empty effect
    // matches no check branch, so only the probe count and the empty sink are verified.
    void keys_data()
    {
        QTest::addColumn<bool>("dashboard"); // the page in front
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("consumed");
        QTest::addColumn<QString>("effect");
        // The modifiers column is of type int, so the value is stored as int and turned back into
        // Qt::KeyboardModifiers when the key is pressed.
        const int none = Qt::NoModifier;
        QTest::newRow("2 shows the dashboard") << false << int(Qt::Key_2) << none << true << "dashboard";
        QTest::newRow("3 shows the settings") << true << int(Qt::Key_3) << none << true << "settings";
        QTest::newRow("4 does nothing") << false << int(Qt::Key_4) << none << true << "main";
        QTest::newRow("0 does nothing") << false << int(Qt::Key_0) << none << true << "main";
        // "window N" and "correction N" hold the expected value after the key. For example,
        // "window 0" expects TrackBarMafNach at 0 after Left, and "correction 1" expects
        // UpDownCorrection at 1 after Up on the dashboard.
        QTest::newRow("Left off the dashboard is consumed") << false << int(Qt::Key_Left) << none << true << "window 0";
        QTest::newRow("Up off the dashboard passes on") << false << int(Qt::Key_Up) << none << false << "correction 0";
        QTest::newRow("Up on the dashboard") << true << int(Qt::Key_Up) << none << true << "correction 1";
        QTest::newRow("Right on the dashboard") << true << int(Qt::Key_Right) << none << true << "window 1";
        // This is the only row that expects a message. Every other row requires the sink to stay
        // empty.
        QTest::newRow("S runs Start") << false << int(Qt::Key_S) << none << true << "port message";
        QTest::newRow("F9 on the dashboard") << true << int(Qt::Key_F9) << none << true << "descending";
        // Off the dashboard, F9 reaches the probe and the table stays ascending, that is,
        // descending() is false.
        QTest::newRow("F9 elsewhere does nothing") << false << int(Qt::Key_F9) << none << false << "ascending";
        QTest::newRow("F8 on the dashboard") << true << int(Qt::Key_F8) << none << true << "manual borders";
        QTest::newRow("A with automatic borders") << true << int(Qt::Key_A) << none << true << "autotuning";
        // Delete and O share the "cleared" effect. That effect makes keys() set up a learned point
        // first, so there is something for the key to clear.
        QTest::newRow("Delete") << true << int(Qt::Key_Delete) << none << true << "cleared";
        QTest::newRow("O") << true << int(Qt::Key_O) << none << true << "cleared";
        // K is bound to no command here, so it must reach the probe once and change nothing that
        // is reported.
        QTest::newRow("an unlisted key passes on") << true << int(Qt::Key_K) << none << false << "";
    }
    // Only the press is sent before the checks. Everything the row expects must already be visible
    // before the release.
    void keys()
    {
        QFETCH(bool, dashboard);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, consumed);
        QFETCH(QString, effect);
        // The window's reports gather in sink.messages while scoped lives, so the checks below can
        // compare them.
        RecordingSink sink;
        ScopedMessageSink scoped(&sink);
        MainWindow form;
        // The probe sits on the dashboard or on the main page, as the row's first column says.
        QWidget *page = dashboard ? control<QWidget>(form, "DashboardTabSheet") : control<QWidget>(form, "MainTabSheet");
        auto *probe = new KeyProbe(page);
        // The page holding the probe is made current, so the key is handled with that page in
        // front.
        control<QTabWidget>(form, "MainPageControl")->setCurrentWidget(page);
        // focusOn returns the widget that ended up with the focus. Requiring the probe makes the
        // press count a real measure of what the window let through.
        QCOMPARE(focusOn(probe), probe);
        Table &table = *form.mainTable();
        // Only the "cleared" rows need this table state.
        if (effect == "cleared") {
            // Min 10, Kick 128, Max 250, a learned point 50 inside the window 40..60.
            table.setSlot(tbl::kSlotMax, 250);
            table.setSlot(tbl::kSlotMin, 10);
            table.setSlot(tbl::kSlotKick, 128);
            for (int i = 0; i < 256; ++i)
                table.setSlot(i, i);
            // Slot 50 gets a learned value and lies inside the correction window 40..60.
            table.learnedValues()[50] = 50;
            form.correctionWindow()->moveEnd(60);
            form.correctionWindow()->moveStart(40);
            // The search from the window start at 40 finds 50. This proves the setup holds, so a 0
            // afterwards can only come from the key.
            QCOMPARE(table.nextLearnedPoint(40, true), 50);
        }
        // What the press does, seen before the release (which may apply it).
        pressKey(key, Qt::KeyboardModifiers(modifiers));
        // Consumed means the window took the press before the probe: 0 presses. Passed on means
        // the probe saw it exactly once.
        QCOMPARE(probe->presses, consumed ? 0 : 1);
        // The current page is read again after the press, because the 2, 3, 4 and 0 rows may
        // switch it.
        page = control<QTabWidget>(form, "MainPageControl")->currentWidget();
        if (effect == "dashboard")
            QCOMPARE(page, control<QWidget>(form, "DashboardTabSheet"));
        else if (effect == "settings")
            QCOMPARE(page, control<QWidget>(form, "SetupTabSheet"));
        else if (effect == "main")
            QCOMPARE(page, control<QWidget>(form, "MainTabSheet"));
        else if (effect.startsWith("window "))
            QCOMPARE(control<QSlider>(form, "TrackBarMafNach")->value(), effect.mid(7).toInt());
        else if (effect.startsWith("correction "))
            QCOMPARE(control<QSpinBox>(form, "UpDownCorrection")->value(), effect.mid(11).toInt());
        else if (effect == "port message")
            QCOMPARE(sink.messages, QStringList{kPortMessage});
        else if (effect == "descending" || effect == "ascending")
            QCOMPARE(form.mainTable()->descending(), effect == "descending");
        else if (effect == "manual borders")
            QVERIFY(control<QToolButton>(form, "SpeedButtonManualBorders")->isChecked());
        else if (effect == "autotuning")
            QVERIFY(control<QToolButton>(form, "SpeedButtonAutocorr")->isChecked() && form.log()->settings().autocorrection);
        else if (effect == "cleared")
            QCOMPARE(table.learnedValues()[50], 0);
        // The message check runs for every row. A stray message fails any row except the Start
        // row.
        if (effect != "port message")
            QVERIFY(sink.messages.isEmpty());
        // The release comes last, after all checks, so the checks above see only the press.
        releaseKey(key, Qt::KeyboardModifiers(modifiers));
    }

    // Ctrl+O and Ctrl+S ask for a table file from any page, with the table
    // filters and, for a save, the date-time name; a cancelled dialog changes nothing.
    void tableFileKeys_data()
    {
        QTest::addColumn<bool>("dashboard");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("filter");
        QTest::newRow("Ctrl+O on the main page") << false << int(Qt::Key_O) << false << "Tab files (*.tab)";
        QTest::newRow("Ctrl+O on the dashboard") << true << int(Qt::Key_O) << false << "Tab files (*.tab)";
        QTest::newRow("Ctrl+S on the main page") << false << int(Qt::Key_S) << true << "Tab Files (*.tab)";
        QTest::newRow("Ctrl+S on the dashboard") << true << int(Qt::Key_S) << true << "Tab Files (*.tab)";
    }
    void tableFileKeys()
    {
        QFETCH(bool, dashboard);
        QFETCH(int, key);
        QFETCH(bool, save);
        QFETCH(QString, filter);
        RecordingSink sink;
        ScopedMessageSink scoped(&sink);
        MainWindow form;
        // FakeDialogs records each file request in asked, so no real dialog opens during the test.
        FakeDialogs dialogs;
        // The fake dialogs must be installed before the key is sent. Otherwise the shortcut would
        // reach the window's own dialogs.
        part<TableCommands>(form)->setDialogs(&dialogs);
        QWidget *page = dashboard ? control<QWidget>(form, "DashboardTabSheet") : control<QWidget>(form, "MainTabSheet");
        auto *probe = new KeyProbe(page);
        control<QTabWidget>(form, "MainPageControl")->setCurrentWidget(page);
        focusOn(probe);
        // A snapshot of the table image, used later to show that neither key touched the table.
        const QByteArray image = form.mainTable()->imageBytes(1);
        clickKey(key, Qt::ControlModifier);
        // Exactly one request means Ctrl+O or Ctrl+S asked once, and the plain O or S command did
        // not also run.
        QCOMPARE(dialogs.asked.size(), 1);
        // The shortcut was consumed, so the control in focus never saw the letter.
        QCOMPARE(probe->presses, 0);
        QCOMPARE(dialogs.asked[0].save, save);
        QCOMPARE(dialogs.asked[0].request.filter, filter);
        QCOMPARE(dialogs.asked[0].request.defaultSuffix, QStringLiteral("tab"));
        // The proposed name must start with D and a digit, followed by one or more characters that
        // are not a colon, dot, slash or space. So "D1a" matches, but a name with an extension or
        // a path separator fails.
        if (save)
            QVERIFY(QRegularExpression(QStringLiteral("^D[0-9][^:./ ]+$"))
                        .match(dialogs.asked[0].request.proposedName)
                        .hasMatch());
        // Neither the window clearing (O) nor live data (S) ran.
        QCOMPARE(form.mainTable()->imageBytes(1), image);
        // Start still being enabled shows that Ctrl+S did not start live data.
        QVERIFY(control<QAction>(form, "ActionStart")->isEnabled());
        QVERIFY(sink.messages.isEmpty());
        // The cancelled dialog must leave behind no file named only by the default suffix.
        QVERIFY(!QFileInfo::exists(QStringLiteral(".tab")));
    }

    // Changing the page lets go of every latched modifier button of the charts.
    void pageChangeReleasesModifiers()
    {
        // The window is never shown. The check is about the buttons' state, not about keys.
        MainWindow form;
        // These are four latched buttons from the charts on the table page and the log page.
        const QList<QToolButton *> latched{part<TablePage>(form)->graph()->shiftButton(), part<TablePage>(form)->graph()->ctrlButton(),
                                           part<TablePage>(form)->compare()->shiftButton(),
                                           part<LogPage>(form)->chart()->shiftButton()};
        for (QToolButton *b : latched)
            b->setChecked(true);
        // Switching to the dashboard is the only action taken. Every button must come up
        // unchecked, and a failure names the button by its objectName.
        control<QTabWidget>(form, "MainPageControl")->setCurrentWidget(control<QWidget>(form, "DashboardTabSheet"));
        for (QToolButton *b : latched)
            QVERIFY2(!b->isChecked(), qPrintable(b->objectName()));
    }

    // A release acts only when the window took the press: Down scrolling a
    // control off the dashboard changes nothing; Up pressed on the dashboard
    // applies when it comes up, whichever page is in front by then.
    void releaseActsOnlyAfterTheWindowsPress()
    {
        // The first half uses a control on the main page. Down reaches it, so the window never saw
        // the press, and its release must change nothing.
        MainWindow form;
        auto *list = new KeyProbe(control<QWidget>(form, "MainTabSheet"));
        control<QTabWidget>(form, "MainPageControl")->setCurrentWidget(control<QWidget>(form, "MainTabSheet"));
        // The correction starts at 20, so any change made by the Down release would show in this
        // value.
        control<QSpinBox>(form, "UpDownCorrection")->setValue(20);
        const QByteArray before = form.mainTable()->imageBytes(1);
        focusOn(list);
        clickKey(Qt::Key_Down);
        // The probe got the Down press, which means the window passed it on.
        QCOMPARE(list->presses, 1);
        QCOMPARE(form.mainTable()->imageBytes(1), before);
        QCOMPARE(control<QSpinBox>(form, "UpDownCorrection")->value(), 20);

        // The second half: the window takes Up on the dashboard.
        auto *probe = new KeyProbe(control<QWidget>(form, "DashboardTabSheet"));
        control<QTabWidget>(form, "MainPageControl")->setCurrentWidget(control<QWidget>(form, "DashboardTabSheet"));
        focusOn(probe);
        pressKey(Qt::Key_Up);
        // The press alone raises the correction from 20 to 21 and leaves the table image
        // unchanged.
        QCOMPARE(control<QSpinBox>(form, "UpDownCorrection")->value(), 21);
        QCOMPARE(form.mainTable()->imageBytes(1), before);
        // The page is switched to the settings before the release, to show that the release acts
        // no matter which page is in front.
        control<QTabWidget>(form, "MainPageControl")->setCurrentWidget(control<QWidget>(form, "SetupTabSheet"));
        releaseKey(Qt::Key_Up);
        // The release applies the correction: the table image now differs and the correction is
        // back at 0.
        QVERIFY(form.mainTable()->imageBytes(1) != before);
        QCOMPARE(control<QSpinBox>(form, "UpDownCorrection")->value(), 0);
    }

    // S starts live data with the demo unit, and S again stops it.
    void sStartsAndStops()
    {
        // This test runs against the window's own demo unit.
        RecordingSink sink;
        ScopedMessageSink scoped(&sink);
        MainWindow form;
        form.choosePort(QString::fromLatin1(MainWindow::kDemoUnitEntry));
        sim::Emulator *unit = form.demoUnit();
        // The test waits up to 5 s for the demo unit to log a read before sending keys.
        QVERIFY(unit && unit->waitForEvent("read", 5000));
        auto *probe = new KeyProbe(control<QWidget>(form, "MainTabSheet"));
        focusOn(probe);
        // Starting is checked at once with no wait. Stopping below is awaited with QTRY for up to
        // 5 s.
        clickKey(Qt::Key_S);
        QVERIFY(control<QAction>(form, "ActionStop")->isEnabled());
        QVERIFY(!control<QAction>(form, "ActionStart")->isEnabled());
        clickKey(Qt::Key_S);
        // This waits up to 5 s for Start to be enabled again after the second S.
        QTRY_VERIFY_WITH_TIMEOUT(control<QAction>(form, "ActionStart")->isEnabled(), 5000);
        QVERIFY(!control<QAction>(form, "ActionStop")->isEnabled());
        QCOMPARE(probe->presses, 0);
        QVERIFY(sink.messages.isEmpty());
    }

    // S held down starts live data once, whether the platform marks its
    // repeats or sends them as plain press and release pairs.
    void heldSStartsOnce_data()
    {
        QTest::addColumn<bool>("flagged");
        QTest::newRow("repeats flagged") << true;
        QTest::newRow("repeats unflagged") << false;
    }
    void heldSStartsOnce()
    {
        QFETCH(bool, flagged);
        RecordingSink sink;
        ScopedMessageSink scoped(&sink);
        MainWindow form;
        form.choosePort(QString::fromLatin1(MainWindow::kDemoUnitEntry));
        sim::Emulator *unit = form.demoUnit();
        QVERIFY(unit && unit->waitForEvent("read", 5000));
        // The log is cleared after connecting, so the counts below cover only what the held key
        // caused.
        unit->clearLog();
        auto *probe = new KeyProbe(control<QWidget>(form, "MainTabSheet"));
        QWidget *focus = focusOn(probe);
        // The probe must really hold the application focus. Otherwise the held key would test
        // nothing.
        QCOMPARE(QApplication::focusWidget(), focus);
        // The row decides how the 12 repeats arrive: flagged as repeats, or as plain press and
        // release pairs.
        if (flagged)
            holdKeyWithRepeatFlag(Qt::Key_S, 12);
        else
            holdKeyWithoutRepeatFlag(Qt::Key_S, 12);
        // All keys must be up before the checks, so a late repeat cannot slip in afterwards.
        QVERIFY(waitForKeysUp());
        QVERIFY(unit->waitForEvent("stream-start", 5000));
        // More than five log entries within 5 s show that data is actually flowing, not just that
        // the stream was asked to start.
        QTRY_VERIFY_WITH_TIMEOUT(form.log()->count() > 5, 5000);
        QVERIFY(control<QAction>(form, "ActionStop")->isEnabled());
        const auto events = unit->events();
        // Exactly one stream-start and no stream-stop. If each unflagged pair acted like a fresh
        // S, the stream would start and stop by turns.
        QCOMPARE(std::count(events.begin(), events.end(), std::string("stream-start")), 1);
        QCOMPARE(std::count(events.begin(), events.end(), std::string("stream-stop")), 0);
        QCOMPARE(probe->presses, 0);
        // One more S stops the stream, and the test waits for Start to come back.
        clickKey(Qt::Key_S);
        QTRY_VERIFY_WITH_TIMEOUT(control<QAction>(form, "ActionStart")->isEnabled(), 5000);
    }

    // After a port is chosen with Enter in the chooser, the keys reach the
    // page: S starts and stops live data instead of typing into the port's
    // name, and Down switches to no other port, not even in the closed chooser.
    void keysReachThePageAfterChoosingAPort()
    {
        RecordingSink sink;
        ScopedMessageSink scoped(&sink);
        MainWindow form;
        // The window is shown and exposed, so the combo box and its line edit can take real focus
        // and handle Enter.
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QString demo = QString::fromLatin1(MainWindow::kDemoUnitEntry);
        focusOn(control<QComboBox>(form, "ComComboBox1"));
        // A second entry gives Down a port to switch to, so staying on the demo entry below means
        // something.
        control<QComboBox>(form, "ComComboBox1")->addItem(QStringLiteral("/dev/ttyUSB-no-such")); // another entry below it
        control<QComboBox>(form, "ComComboBox1")->lineEdit()->setText(demo);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // Choosing the demo unit can take a while. This waits up to 10 s for the unit and the
        // ReadCoverter action.
        QTRY_VERIFY_WITH_TIMEOUT(form.demoUnit() && control<QAction>(form, "ActionReadCoverter")->isEnabled(), 10000);
        sim::Emulator *unit = form.demoUnit();
        QWidget *focus = QApplication::focusWidget();
        // After Enter, the focus must lie in MainPageControl or one of its children. A failure
        // prints the class of whatever has the focus instead.
        QVERIFY2(focus && (focus == control<QTabWidget>(form, "MainPageControl") || control<QTabWidget>(form, "MainPageControl")->isAncestorOf(focus)),
                 focus ? focus->metaObject()->className() : "no focus");
        clickKey(Qt::Key_S);
        QVERIFY(control<QAction>(form, "ActionStop")->isEnabled());
        QVERIFY(unit->waitForEvent("stream-start", 5000));
        clickKey(Qt::Key_S);
        QTRY_VERIFY_WITH_TIMEOUT(control<QAction>(form, "ActionStart")->isEnabled(), 5000);
        // Down is sent first on the page, then again with the closed combo box focused.
        clickKey(Qt::Key_Down);
        focusOn(control<QComboBox>(form, "ComComboBox1"));
        clickKey(Qt::Key_Down);
        // A short wait lets any queued port switch happen before the checks.
        QTest::qWait(50);
        QCOMPARE(control<QComboBox>(form, "ComComboBox1")->currentText(), demo);
        QCOMPARE(form.demoUnit(), unit);
        const auto events = unit->events();
        // One identify event, the same unit and a live connection show that the window never
        // reconnected.
        QCOMPARE(std::count(events.begin(), events.end(), std::string("identify")), 1);
        QVERIFY(form.channel()->isConnected());
        // On failure the messages are printed, joined with '|'.
        QVERIFY2(sink.messages.isEmpty(), qPrintable(sink.messages.join('|')));
    }

    // After "1" the keys are on the page, not in the sensor-type list; Up and
    // Down, even held or in the closed list itself, apply no preset.
    void digitThenArrowsApplyNoPreset()
    {
        RecordingSink sink;
        ScopedMessageSink scoped(&sink);
        // This emulator belongs to the test, and unit.start() supplies the port name
        // chooseAndIdentify connects to.
        sim::Emulator unit;
        MainWindow form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(chooseAndIdentify(form, QString::fromStdString(unit.start()), unit));
        auto *presets = form.findChild<QComboBox *>(QStringLiteral("ComboBoxKmaSensorType"));
        QVERIFY(presets);
        presets->setCurrentIndex(0); // the first preset, so that Down has one to go to
        QTest::qWait(300); // its write, if it changed anything, is out
        // The preset index and the table image are noted after the settling wait, so later
        // differences come only from the keys.
        const int preset = presets->currentIndex();
        const QByteArray before = form.mainTable()->imageBytes(1);
        // The log is cleared, so the quick-write count covers only the keys below.
        unit.clearLog();
        focusOn(control<QTabWidget>(form, "MainPageControl"));
        // The 1 key shows the main page and takes the focus away from the sensor-type list.
        clickKey(Qt::Key_1);
        QCOMPARE(control<QTabWidget>(form, "MainPageControl")->currentWidget(), control<QWidget>(form, "MainTabSheet"));
        QVERIFY(QApplication::focusWidget() != presets);
        // A single Down, then Up held over eight unflagged repeats, all on the page.
        clickKey(Qt::Key_Down);
        holdKeyWithoutRepeatFlag(Qt::Key_Up, 8);
        QVERIFY(waitForKeysUp());
        // The list itself gets the focus, to check the closed list on its own.
        focusOn(presets);
        clickKey(Qt::Key_Down);
        QCOMPARE(presets->currentIndex(), preset);
        holdKeyWithoutRepeatFlag(Qt::Key_Down, 4);
        QVERIFY(waitForKeysUp());
        // A short wait lets any delayed preset change show before the index is read again.
        QTest::qWait(100);
        QCOMPARE(presets->currentIndex(), preset);
        // Comparing in hex gives a readable difference if the images differ.
        QCOMPARE(form.mainTable()->imageBytes(1).toHex(), before.toHex());
        const auto events = unit.events();
        // No quick-write reached the unit, so no preset was sent to it either.
        QCOMPARE(std::count(events.begin(), events.end(), std::string("quick-write")), 0);
    }

    // A switches autotuning on and off with either kind of borders; F8, up or
    // down, releases it.
    void autotuningKey()
    {
        // The window is shown and the dashboard brought to front. The sequence checks A with
        // automatic borders, then with manual borders, then A alone switching on and off.
        MainWindow form;
        form.show();
        control<QTabWidget>(form, "MainPageControl")->setCurrentWidget(control<QWidget>(form, "DashboardTabSheet"));
        focusOn(control<QTabWidget>(form, "MainPageControl"));
        // The button and the log agree, on or off.
        auto autotuning = [&form] {
            return control<QToolButton>(form, "SpeedButtonAutocorr")->isChecked() && form.log()->settings().autocorrection;
        };
        // Both the button and the log setting must be off. Simply negating autotuning() would pass
        // when only one of them is off.
        auto released = [&form] {
            return !control<QToolButton>(form, "SpeedButtonAutocorr")->isChecked() && !form.log()->settings().autocorrection;
        };
        clickKey(Qt::Key_A);
        QVERIFY(autotuning());
        // F8 switches manual borders on and releases autotuning in the same step.
        clickKey(Qt::Key_F8);
        QVERIFY(control<QToolButton>(form, "SpeedButtonManualBorders")->isChecked());
        QVERIFY(released());
        clickKey(Qt::Key_A);
        QVERIFY(autotuning());
        // F8 also releases autotuning when it switches manual borders off.
        clickKey(Qt::Key_F8);
        QVERIFY(!control<QToolButton>(form, "SpeedButtonManualBorders")->isChecked());
        QVERIFY(released());
        clickKey(Qt::Key_A);
        QVERIFY(autotuning());
        // A pressed a second time switches autotuning off again.
        clickKey(Qt::Key_A);
        QVERIFY(released());
    }

    // A path typed into the port chooser keeps every letter and digit, and
    // Ctrl+A there selects the text instead of switching autotuning on.
    void typingStaysInTextFields_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("USB adapter") << "/dev/ttyUSB0";
        QTest::newRow("pseudo-terminal") << "/dev/pts/12";
        QTest::newRow("letters the window uses") << "/dev/SAO9";
    }
    void typingStaysInTextFields()
    {
        QFETCH(QString, path);
        MainWindow form;
        // With no entry selected and the edit text cleared, the typed path is the whole text.
        control<QComboBox>(form, "ComComboBox1")->setCurrentIndex(-1);
        control<QComboBox>(form, "ComComboBox1")->clearEditText();
        focusOn(control<QComboBox>(form, "ComComboBox1"));
        // keyClicks types into the combo's line edit, which holds the focus. The third row uses
        // letters the window binds (S, A, O) and the digit 9.
        QTest::keyClicks(QApplication::focusWidget(), path);
        QCOMPARE(control<QComboBox>(form, "ComComboBox1")->currentText(), path);
        // Still the main page: no typed digit switched pages.
        QCOMPARE(control<QTabWidget>(form, "MainPageControl")->currentWidget(), control<QWidget>(form, "MainTabSheet"));
        QVERIFY(control<QAction>(form, "ActionStart")->isEnabled()); // S did not start anything
        // Manual borders are switched on first. autotuningKey shows that A turns autotuning on
        // with these too, so an unchecked button afterwards means Ctrl+A stayed in the line edit.
        control<QToolButton>(form, "SpeedButtonManualBorders")->click();
        clickKey(Qt::Key_A, Qt::ControlModifier);
        // Ctrl+A selected exactly the typed path.
        QCOMPARE(control<QComboBox>(form, "ComComboBox1")->lineEdit()->selectedText(), path);
        QVERIFY(!control<QToolButton>(form, "SpeedButtonAutocorr")->isChecked());
    }

    // One press of F8 or F9 toggles once, however deep the focused control sits.
    void functionKeysToggleOnce()
    {
        MainWindow form;
        control<QTabWidget>(form, "MainPageControl")->setCurrentWidget(control<QWidget>(form, "DashboardTabSheet"));
        // The spin box sits several levels down inside the dashboard.
        focusOn(control<QSpinBox>(form, "UpDownCorrection"));
        // Two presses of F8 must give on and then off. If a single press were handled twice, the
        // button would stay where it was.
        clickKey(Qt::Key_F8);
        QVERIFY(control<QToolButton>(form, "SpeedButtonManualBorders")->isChecked());
        clickKey(Qt::Key_F8);
        QVERIFY(!control<QToolButton>(form, "SpeedButtonManualBorders")->isChecked());
        // One F9 sets descending and checks the Toyota button.
        clickKey(Qt::Key_F9);
        QVERIFY(form.mainTable()->descending());
        QVERIFY(control<QToolButton>(form, "SpeedButtonToyota")->isChecked());
    }
};

// QTEST_MAIN supplies main(). The .moc include that follows is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_MAIN(TestWindowKeys)
#include "tst_window_keys.moc"
