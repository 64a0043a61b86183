// The main window shell: pages, port chooser, identification of the demo unit.
#include <QtTest>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QTabWidget>
#include <QToolButton>

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QSlider>
#include <QTemporaryDir>
#include <QDateTime>
#include <QAction>

#include "app/MainWindow.h"
#include "app/WindowTestHelpers.h"
#include "app/ProgressWindow.h"
#include "link/MessageSink.h"
#include "link/TableTransfer.h"
#include "sim/Emulator.h"
#include "table/Table.h"

// Each test builds its own window. The temporary folder lives as long as the test object, so
// whatever the windows write into the working folder is removed when the run ends.
class TestWindow : public QObject {
    Q_OBJECT
    QTemporaryDir workDir_;

private slots:
    // The window keeps its history in the working folder.
    void initTestCase() { QVERIFY(QDir::setCurrent(workDir_.path())); }
    // Runs before every test function and before every data row, so each test starts after
    // startAfresh instead of inheriting what the previous one left.
    void init() { startAfresh(); }

    // The tab widget holds six pages, but a new window shows only three. The names are compared in
    // tab order, so reordering or renaming the visible pages fails this test.
    void createdWithThreePagesAndStoppedActions()
    {
        // The sink collects the messages the window reports for as long as the scoped installer
        // lives. The final isEmpty check means that building the window reported nothing.
        RecordingSink sink;
        ScopedMessageSink scoped(&sink);
        MainWindow form;
        QTabWidget *pages = control<QTabWidget>(form, "MainPageControl");
        QCOMPARE(pages->count(), 6);
        QStringList visible;
        for (int i = 0; i < pages->count(); ++i)
            if (pages->isTabVisible(i))
                visible.append(pages->widget(i)->objectName());
        QCOMPARE(visible, QStringList({"MainTabSheet", "DashboardTabSheet", "SetupTabSheet"}));
        QVERIFY(!control<QAction>(form, "ActionReadCoverter")->isEnabled());
        QVERIFY(!control<QAction>(form, "ActionWriteConverter")->isEnabled());
        QVERIFY(!control<QAction>(form, "ActionStop")->isEnabled());
        QVERIFY(control<QLabel>(form, "LabelHwVersion")->isHidden());
        QVERIFY(control<QLabel>(form, "LabelFOsc")->isHidden());
        // No port has been chosen yet, so the channel must be closed.
        QVERIFY(!form.channel()->isConnected());
        // Subscribers in delivery order: the window's live data control, then the channel.
        QCOMPARE(form.broadcaster()->subscribers().front(), static_cast<Subscriber *>(part<LiveDataControl>(form)));
        QCOMPARE(form.broadcaster()->subscribers().at(1), static_cast<Subscriber *>(form.channel()));
        // The port list ends with the demo unit; nothing is chosen.
        QComboBox *ports = control<QComboBox>(form, "ComComboBox1");
        QCOMPARE(ports->itemText(ports->count() - 1), QString::fromLatin1(MainWindow::kDemoUnitEntry));
        // An index of -1 means the combo box has no selected item, even though its list is filled.
        QCOMPARE(ports->currentIndex(), -1);
        QVERIFY(sink.messages.isEmpty());
    }

    // No sink is installed here; only the action states that follow the live-data messages are
    // checked.
    void liveDataMessagesSwitchActions()
    {
        MainWindow form;
        MsgStartLiveData start(2);
        form.broadcaster()->broadcast(start);
        QVERIFY(!control<QAction>(form, "ActionStart")->isEnabled());
        QVERIFY(control<QAction>(form, "ActionStop")->isEnabled());
        MsgStopLiveData stop;
        form.broadcaster()->broadcast(stop);
        // Stop is broadcast twice, so a repeated stop must leave the actions as the first stop
        // left them.
        form.broadcaster()->broadcast(stop);
        QVERIFY(control<QAction>(form, "ActionStart")->isEnabled());
        QVERIFY(!control<QAction>(form, "ActionStop")->isEnabled());
        // Read and write become enabled after a stop even though no port is connected, so these
        // two actions follow the messages alone.
        QVERIFY(control<QAction>(form, "ActionReadCoverter")->isEnabled());
        QVERIFY(control<QAction>(form, "ActionWriteConverter")->isEnabled());
    }

    void choosingTheDemoUnitIdentifiesIt()
    {
        RecordingSink sink;
        ScopedMessageSink scoped(&sink);
        MainWindow form;
        // Choosing the listed demo entry creates an emulated unit inside the window, reachable
        // through demoUnit, instead of opening a real port.
        form.choosePort(QString::fromLatin1(MainWindow::kDemoUnitEntry));
        QVERIFY(form.channel()->isConnected());
        QVERIFY(form.demoUnit());
        QVERIFY(form.demoUnit()->waitForEvent("identify", 1000));
        QCOMPARE(control<QLabel>(form, "LabelFirmware")->text(), QStringLiteral("FW_Version:2.3"));
        QCOMPARE(control<QLabel>(form, "LabelHwVersion")->text(), QStringLiteral("HW_Version: 3"));
        QCOMPARE(control<QLabel>(form, "LabelFOsc")->text(), QStringLiteral("F_OSC: 16MHz"));
        QVERIFY(!control<QLabel>(form, "LabelHwVersion")->isHidden());
        QVERIFY(control<QToolButton>(form, "SpeedButtonReconnect")->isEnabled());
        // The firmware generation is read through a free function, not from the window, so it is
        // state shared across the process after identification.
        QCOMPARE(transfer::firmwareGeneration(), 2);
        QVERIFY(sink.messages.isEmpty());
        // Then the sensor record and the table read.
        QVERIFY(form.demoUnit()->waitForEvent("sensor-query", 1000));
        QVERIFY(form.demoUnit()->waitForEvent("read", 1000));
        QVERIFY(!control<QGroupBox>(form, "GroupBoxContactlessSettings")->isHidden());
        QCOMPARE(control<QComboBox>(form, "ComboBoxKmaAngleDegrees")->currentText(), QString::fromUtf8("90°"));
        QCOMPARE(control<QComboBox>(form, "ComboBoxKmaCalAtMinOrMaxAngle")->currentIndex(), 1);
        QVERIFY(control<QAction>(form, "ActionReadCoverter")->isEnabled());
        QVERIFY(control<QAction>(form, "ActionWriteConverter")->isEnabled());
        const sim::Image ram = form.demoUnit()->ram();
        // The table's image 1 must equal the leading 392 bytes of the unit's RAM, so the read
        // copies them byte for byte.
        QCOMPARE(form.mainTable()->imageBytes(1), QByteArray(reinterpret_cast<const char *>(ram.data()), 392));
    }

    // Each row gives the raw identify reply the emulator sends, the firmware label expected
    // afterwards and the single message expected. The truncated and silent rows leave the label
    // without a version.
    void choiceOutcomes_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("message");
        QTest::newRow("other id") << QByteArray("\x00\x07\x01\x17\x01\x03\x3E\x80", 8) << "FW_Version:2.3"
                                  << QString::fromUtf8("Программа не совместима с этим устройством! \nThis software is "
                                                       "not compatible with this device!\nreaded DEVICE_ID=7");
        QTest::newRow("old unit") << QByteArray("\x17", 1) << "FW_Version:2.3"
                                  << QString::fromUtf8("Устройство не опознано. Попробуйте обновить прошивку. \n"
                                                       "Unknown device. Try to update a firmware");
        QTest::newRow("truncated") << QByteArray("\x00\x06\x01\x17", 4) << "FW_Version:"
                                   << QString::fromUtf8("Try again!\nПопробуйте еще раз!");
        QTest::newRow("silence") << QByteArray() << "FW_Version:" << QString::fromUtf8("Try again!\nПопробуйте еще раз!");
    }
    void choiceOutcomes()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, label);
        QFETCH(QString, message);
        RecordingSink sink;
        ScopedMessageSink scoped(&sink);
        sim::Config config;
        config.identifyReply.assign(reply.begin(), reply.end());
        sim::Emulator unit(config);
        const QString path = QString::fromStdString(unit.start());
        MainWindow form;
        // The checks follow choosePort with no wait, so the identification outcome must be settled
        // by the time it returns.
        form.choosePort(path);
        QCOMPARE(control<QLabel>(form, "LabelFirmware")->text(), label);
        // Exactly one message is allowed, and its text must match the row's.
        QCOMPARE(sink.messages, QStringList{message});
        QVERIFY(control<QLabel>(form, "LabelHwVersion")->isHidden());
    }

    // The inputs are the record's angle, direction and point, and how many record bytes the
    // emulator serves. The expected values are the angle text, the side index and whether the
    // group shows. With 4 of 5 bytes served, the record is ignored and the choosers show 45° and
    // side 1.
    void sensorRecordChoosers_data()
    {
        QTest::addColumn<int>("angle");
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("point");
        QTest::addColumn<int>("served");
        QTest::addColumn<QString>("angleText");
        QTest::addColumn<int>("side");
        QTest::addColumn<bool>("groupShown");
        QTest::newRow("70 between 60 and 80: later wins") << 70 << 1 << 51 << 5 << QString::fromUtf8("80°") << 0 << true;
        QTest::newRow("exact 85") << 85 << 0 << 949 << 5 << QString::fromUtf8("85°") << 1 << true;
        QTest::newRow("middle point keeps side") << 45 << 0 << 500 << 5 << QString::fromUtf8("45°") << 1 << true;
        QTest::newRow("short record ignored") << 90 << 1 << 51 << 4 << QString::fromUtf8("45°") << 1 << false;
    }
    void sensorRecordChoosers()
    {
        QFETCH(int, angle);
        QFETCH(int, direction);
        QFETCH(int, point);
        QFETCH(int, served);
        QFETCH(QString, angleText);
        QFETCH(int, side);
        QFETCH(bool, groupShown);
        RecordingSink sink;
        ScopedMessageSink scoped(&sink);
        sim::Config config;
        // The five record bytes are the angle, 135, the direction with bit 0x80 set, and the point
        // split high then low. For example, point 949 gives 0x03 and 0xB5.
        config.sensorRecord = {std::uint8_t(angle), 135, std::uint8_t(direction | 0x80), std::uint8_t(point >> 8),
                               std::uint8_t(point & 0xFF)};
        config.sensorRecordBytes = served;
        sim::Emulator unit(config);
        const QString path = QString::fromStdString(unit.start());
        MainWindow form;
        form.choosePort(path);
        QCOMPARE(control<QGroupBox>(form, "GroupBoxContactlessSettings")->isHidden(), !groupShown);
        QCOMPARE(control<QComboBox>(form, "ComboBoxKmaAngleDegrees")->currentText(), angleText);
        QCOMPARE(control<QComboBox>(form, "ComboBoxKmaCalAtMinOrMaxAngle")->currentIndex(), side);
        // The direction chooser is checked only when the group is visible; for an ignored record
        // its value is not compared.
        if (groupShown)
            QCOMPARE(control<QComboBox>(form, "ComboBoxKmaDirection")->currentIndex(), direction);
        QVERIFY(sink.messages.isEmpty());
        QVERIFY(control<QAction>(form, "ActionReadCoverter")->isEnabled()); // the table read still runs
    }

    void readConverterSetsSwitchBoxesAndWriteVerifies()
    {
        RecordingSink sink;
        ScopedMessageSink scoped(&sink);
        sim::Emulator unit;
        sim::Image image = sim::defaultImage();
        // These two RAM bytes are set before the unit starts, so the read that follows choosePort
        // gives the idle and full switch boxes the states checked below.
        image[266] = 0;
        image[269] = 128;
        unit.setRam(image);
        const QString path = QString::fromStdString(unit.start());
        MainWindow form;
        // A progress window is attached for the write; after the write returns it must already be
        // hidden.
        ProgressWindow progress(&form);
        form.setProgressWindow(&progress);
        form.choosePort(path);
        QVERIFY(!control<QCheckBox>(form, "CheckBoxIdleSwitch")->isChecked());
        QVERIFY(control<QCheckBox>(form, "CheckBoxFullSwitch")->isChecked());
        // A track bar drives its hidden box, which goes to the unit with the next write.
        part<ParameterPanel>(form)->trackBars[0]->setValue(50); // MAF smoothing 50 %
        QCOMPARE(part<ParameterPanel>(form)->edits[4]->text(), QStringLiteral("50"));
        control<QAction>(form, "ActionWriteConverter")->trigger();
        QVERIFY(sink.messages.isEmpty());
        QVERIFY(!progress.isVisible());
        // The write lands in the unit's EEPROM, so the check reads EEPROM byte 260, not RAM.
        QCOMPARE(int(unit.eeprom()[260]), 64);
    }

    // Bytes the percentage boxes cannot express, and values outside the
    // track bars' ranges, go back to the unit as they came.
    void untouchedParametersKeepTheirBytes_data()
    {
        QTest::addColumn<QList<int>>("unit");     // slots 256..263 as the unit holds them
        QTest::addColumn<QList<int>>("expected"); // after read and write back
        // In the last two rows, slot 263 is the only one that changes: both 100 and 0 come back as
        // 255, while every other slot keeps its byte.
        QTest::newRow("odd percentages") << QList<int>{4, 5, 130, 2, 2, 7, 11, 255}
                                         << QList<int>{4, 5, 130, 2, 2, 7, 11, 255};
        QTest::newRow("outside the bars") << QList<int>{2, 101, 255, 0, 255, 1, 0, 100}
                                          << QList<int>{2, 101, 255, 0, 255, 1, 0, 255};
        QTest::newRow("top and bottom") << QList<int>{255, 0, 0, 255, 129, 254, 3, 0}
                                        << QList<int>{255, 0, 0, 255, 129, 254, 3, 255};
    }
    void untouchedParametersKeepTheirBytes()
    {
        QFETCH(QList<int>, unit);
        QFETCH(QList<int>, expected);
        RecordingSink sink;
        ScopedMessageSink scoped(&sink);
        sim::Emulator device;
        sim::Image image = sim::defaultImage();
        // The eight slot bytes go into the image before the unit starts, so the window reads them
        // on choosePort.
        for (int k = 0; k < 8; ++k)
            image[size_t(256 + k)] = std::uint8_t(unit[k]);
        device.setRam(image);
        MainWindow form;
        ProgressWindow progress(&form);
        form.setProgressWindow(&progress);
        form.choosePort(QString::fromStdString(device.start()));
        // The write is triggered with no box touched, so anything that differs afterwards comes
        // from reading the bytes and writing them back.
        control<QAction>(form, "ActionWriteConverter")->trigger();
        QVERIFY2(sink.messages.isEmpty(), qPrintable(sink.messages.join('|')));
        // The unit's RAM is reset to defaults before the quick write. The RAM values checked below
        // can then come only from that write, not from what was loaded earlier.
        device.setRam(sim::defaultImage());
        form.mainTable()->quickWriteHook();
        // The quick write hook is called directly, and the unit's event confirms it reached the
        // emulator within 5000 ms.
        QVERIFY(device.waitForEvent("quick-write", 5000));
        for (int k = 0; k < 8; ++k) {
            QCOMPARE(int(device.eeprom()[size_t(256 + k)]), expected[k]);
            QCOMPARE(int(device.ram()[size_t(256 + k)]), expected[k]);
        }
        // The label tells the box's value even where the bar cannot reach it.
        QCOMPARE(form.findChild<QLabel *>("LabelMafViborka")->text(),
                 tbl::trackBarLabelText(tbl::TrackBarMafTime, unit[0]));
    }

    void parameterBoxesFollowTheTable()
    {
        // No port is chosen, so the boxes show a new table's defaults.
        MainWindow form;
        // Defaults of a new table shown through the track bars and their labels.
        QCOMPARE(part<ParameterPanel>(form)->edits[0]->text(), QStringLiteral("4"));
        QCOMPARE(form.findChild<QLabel *>("LabelMafViborka")->text(), QStringLiteral("0.04s"));
        QCOMPARE(form.findChild<QSlider *>("TrackBarEnleanment")->value(), 50);
        QCOMPARE(form.findChild<QLabel *>("LabelMafEnleanment")->text(), QStringLiteral("-50%"));
        // Typing into the edit moves its track bar. Together with the bar driving the edit in the
        // switch-box test, this covers both directions.
        part<ParameterPanel>(form)->edits[3]->setText(QStringLiteral("25"));
        QCOMPARE(form.findChild<QSlider *>("TrackBarEnleanment")->value(), 25);
        // The compare view's sixteen boxes show both images.
        QCOMPARE(form.findChild<QLineEdit *>("MaskEditMaf1Compare")->text(), QStringLiteral("100"));
        QCOMPARE(form.findChild<QLineEdit *>("MaskEditTpsThreshold2Compare")->text(), QStringLiteral("255"));
    }

    void firmwareUpdateFromTheWindow()
    {
        RecordingSink sink;
        ScopedMessageSink scoped(&sink);
        QTemporaryDir dir;
        const QString file = dir.filePath("fw.enc");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file's content is written as text. The test only requires that the update from this
        // file ends with two firmware blocks received by the unit.
        f.write("00 03 AA BB CC 00 01 DD");
        f.close();
        MainWindow form;
        form.updateFirmwareFrom(file);
        // Without a chosen port, the update stops with this single message and no transfer.
        QCOMPARE(sink.messages, QStringList{"COM port!!!"});
        sim::Config config;
        config.startInBootloader = true;
        sim::Emulator unit(config);
        // Recovery is checked before the port is chosen, so the unit, started in its bootloader,
        // is not identified.
        control<QCheckBox>(form, "CheckBoxFirmwareRecovery")->setChecked(true);
        form.choosePort(QString::fromStdString(unit.start()));
        QVERIFY(unit.events().empty()); // recovery: no identification
        form.updateFirmwareFrom(file);
        // The last message must begin with the success text; anything after it is not compared.
        QVERIFY(sink.messages.last().startsWith(QString::fromUtf8("Firmware updated successfully.\n\nПрошивка успешно обновлена")));
        QCOMPARE(control<QProgressBar>(form, "ProgressBar1")->value(), control<QProgressBar>(form, "ProgressBar1")->maximum());
        // A successful update clears the recovery option.
        QVERIFY(!control<QCheckBox>(form, "CheckBoxFirmwareRecovery")->isChecked());
        QCOMPARE(int(unit.firmwareBlocks().size()), 2);
    }

    void typedPathChosenWithEnter()
    {
        RecordingSink sink;
        ScopedMessageSink scoped(&sink);
        sim::Emulator unit;
        const QString path = QString::fromStdString(unit.start());
        MainWindow form;
        control<QComboBox>(form, "ComComboBox1")->lineEdit()->setText(path);
        QTest::keyClick(control<QComboBox>(form, "ComComboBox1")->lineEdit(), Qt::Key_Return);
        // QTRY_VERIFY polls the connection while events run, because the choice made by Enter
        // arrives through the event loop.
        QTRY_VERIFY(form.channel()->isConnected());
        // The short wait lets any second choice of the same path happen before identify events are
        // counted, so a double trigger would show up as 2.
        QTest::qWait(50);
        QCOMPARE(form.channel()->portName(), path);
        int identifies = 0;
        for (const std::string &e : unit.events())
            identifies += e == "identify";
        QCOMPARE(identifies, 1);
        // Enter on the listed demo entry chooses it once as well.
        control<QComboBox>(form, "ComComboBox1")->lineEdit()->setText(QString::fromLatin1(MainWindow::kDemoUnitEntry));
        QTest::keyClick(control<QComboBox>(form, "ComComboBox1")->lineEdit(), Qt::Key_Return);
        QVERIFY(form.demoUnit());
        // waitForEvent is polled with a 10 ms timeout inside QTRY_VERIFY, which keeps the event
        // loop running between tries until the read appears or QTRY's default timeout ends.
        QTRY_VERIFY(form.demoUnit()->waitForEvent("read", 10));
        int demoIdentifies = 0;
        for (const std::string &e : form.demoUnit()->events())
            demoIdentifies += e == "identify";
        QCOMPARE(demoIdentifies, 1);
    }

    void oneByteReplyAfterALongOne()
    {
        RecordingSink sink;
        ScopedMessageSink scoped(&sink);
        sim::Emulator unit;
        MainWindow form;
        form.choosePort(QString::fromStdString(unit.start()));
        QVERIFY(sink.messages.isEmpty());
        // The generation stays once a long reply was seen, so an old unit on
        // the same run is refused by its id.
        sim::Config old;
        // The reconnected unit now answers identification with a single byte, after the first
        // connection got a full reply from the default configuration.
        old.identifyReply = {23};
        unit.setConfig(old);
        control<QToolButton>(form, "SpeedButtonReconnect")->click();
        QCOMPARE(control<QLabel>(form, "LabelFirmware")->text(), QStringLiteral("FW_Version:2.3"));
        // The label keeps the version from the earlier long reply, and the single message names
        // the id read from the short one.
        QCOMPARE(sink.messages, QStringList{QString::fromUtf8("Программа не совместима с этим устройством! \nThis "
                                                              "software is not compatible with this device!\n"
                                                              "readed DEVICE_ID=65535")});
    }

    // Every row expects the same name, so only the locale varies. For example, 9 December 2026 at
    // 14:05:07 gives D09_12_2026_T14_05_07: day, month and year after D, then the time after T.
    void proposedNames_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("name");
        // Numeric whatever the system's language and date format.
        QTest::newRow("Russian") << "ru_RU" << "D09_12_2026_T14_05_07";
        QTest::newRow("German") << "de_DE" << "D09_12_2026_T14_05_07";
        QTest::newRow("C") << "C" << "D09_12_2026_T14_05_07";
        QTest::newRow("US English") << "en_US" << "D09_12_2026_T14_05_07";
    }
    void proposedNames()
    {
        QFETCH(QString, locale);
        QFETCH(QString, name);
        // The default locale is saved and restored before QCOMPARE. A failing compare returns from
        // the function, and restoring afterwards would then be skipped, leaving the row's locale
        // for later rows and tests.
        const QLocale before;
        QLocale::setDefault(QLocale(locale));
        const QDateTime when(QDate(2026, 12, 9), QTime(14, 5, 7));
        const QString proposed = proposedDateTimeName(when);
        QLocale::setDefault(before);
        QCOMPARE(proposed, name);
    }

    void logSaveAndOpenFollowTheStream()
    {
        RecordingSink sink;
        ScopedMessageSink scoped(&sink);
        MainWindow form;
        QVERIFY(control<QAction>(form, "LogFileOpen")->isEnabled());
        MsgStartLiveData start(2);
        form.broadcaster()->broadcast(start);
        // While live data streams, opening a log is disabled and saving is enabled; the stop makes
        // opening available again.
        QVERIFY(!control<QAction>(form, "LogFileOpen")->isEnabled());
        QVERIFY(control<QAction>(form, "LogFileSave")->isEnabled());
        MsgStopLiveData stop;
        form.broadcaster()->broadcast(stop);
        QVERIFY(control<QAction>(form, "LogFileOpen")->isEnabled());
    }

    void missingPortSaysTryAgain()
    {
        RecordingSink sink;
        ScopedMessageSink scoped(&sink);
        MainWindow form;
        // A path that does not exist is chosen directly, with no emulator behind it.
        form.choosePort(QStringLiteral("/dev/no-such-port"));
        QCOMPARE(sink.messages.size(), 1);
        // Only the start of the message is fixed, which includes the path and "is gone". On
        // failure the whole message is printed.
        QVERIFY2(sink.messages[0].startsWith(QString::fromUtf8("Try again!\nПопробуйте еще раз!\n\n/dev/no-such-port is gone")),
                 qPrintable(sink.messages[0]));
        QVERIFY(!form.channel()->isConnected());
    }
};

// QTEST_MAIN supplies main, running each private slot in declaration order. The moc include is
// needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestWindow)
#include "tst_window.moc"
