// Switching the language rewrites every caption at once, the help and the
// sound folder; the state file's language byte selects it at start.
#include <QtTest>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QScrollArea>
#include <QStatusBar>
#include <QTableWidget>
#include <QTabWidget>
#include <QTemporaryDir>

#include <qcustomplot.h>

#include "app/Language.h"
#include "app/MainWindow.h"
#include "app/ProgressWindow.h"
#include "app/WindowTestHelpers.h"
#include "link/MessageSink.h"
#include "log/Log.h"
#include "sim/Emulator.h"
#include "ui/ChartDashboard.h"
#include "ui/Gauge.h"
#include "ui/FileDialogs.h"
#include "ui/ThrottlePanel.h"

namespace {
// Captions of the other language that differ from this one's. Chart series
// titles (the log's column names) stay as they are in both languages.
QStringList foreignCaptions(int language)
{
    // Log column names are collected first, because a caption whose other-language text equals a
    // column name also appears as a series title and must not count as foreign.
    QStringList seriesTitles;
    for (int c = 0; c < kLogColumns; ++c)
        seriesTitles << QString::fromLatin1(logColumnName(c));
    QStringList out;
    // A caption with identical English and Russian text is skipped, since showing it is correct in
    // either language.
    for (const lang::Caption &c : lang::captions()) {
        const QString en = QString::fromUtf8(c.english), ru = QString::fromUtf8(c.russian);
        const QString foreign = lang::isEnglish(language) ? ru : en;
        if (en != ru && !seriesTitles.contains(foreign))
            out << foreign;
    }
    // Tool tips are added without the equality check that captions and menu entries get, so every
    // tool tip's other-language text counts as foreign.
    for (const lang::Caption &c : lang::toolTips())
        out << QString::fromUtf8(lang::isEnglish(language) ? c.russian : c.english);
    // For English this is Russian and the reverse; the axis titles of that language are added
    // whole.
    const int other = lang::isEnglish(language) ? lang::kRussian : lang::kEnglish;
    out << lang::tableAxisTitle(other) << lang::logAxisTitles(other);
    for (const lang::MenuCaption &c : lang::menuCaptions()) {
        const QString en = QString::fromUtf8(c.english), ru = QString::fromUtf8(c.russian);
        if (en != ru)
            out << (lang::isEnglish(language) ? ru : en);
    }
    return out;
}
// Every text the window shows the user, page by page: captions, menus and
// their entries, tabs, list entries, chart titles, gauge headings, table
// headings, the help, tool tips and the status line; with the object that
// shows it, for the failure message. Values (edit boxes, the port list) are
// not texts of a language.
QList<QPair<QString, QString>> everyText(QWidget *root)
{
    // Each entry pairs "objectName(ClassName)" with one shown text; blank or whitespace-only texts
    // are dropped.
    QList<QPair<QString, QString>> out;
    auto add = [&out](QObject *o, const QString &text) {
        if (!text.trimmed().isEmpty())
            out.append({o->objectName() + QLatin1Char('(') + QLatin1String(o->metaObject()->className()) + QLatin1Char(')'),
                        text});
    };
    // The root is included itself, so the main window's own title and tool tip are collected.
    QList<QObject *> objects{root};
    objects += root->findChildren<QObject *>();
    // Only the first matching cast in this chain adds the object's main text. The window title and
    // tool tip below are added for every widget whatever branch matched.
    for (QObject *o : objects) {
        if (auto *l = qobject_cast<QLabel *>(o))
            add(o, l->text());
        else if (auto *b = qobject_cast<QAbstractButton *>(o))
            add(o, b->text());
        else if (auto *g = qobject_cast<QGroupBox *>(o))
            add(o, g->title());
        else if (auto *a = qobject_cast<QAction *>(o))
            add(o, a->text());
        else if (auto *m = qobject_cast<QMenu *>(o))
            add(o, m->title());
        else if (auto *gauge = qobject_cast<Gauge *>(o))
            add(o, gauge->caption());
        else if (auto *text = qobject_cast<QPlainTextEdit *>(o))
            add(o, text->toPlainText());
        else if (auto *status = qobject_cast<QStatusBar *>(o))
            add(o, status->currentMessage());
        else if (auto *plot = qobject_cast<QCustomPlot *>(o)) {
            // Besides both axis labels, every QCPTextElement in the plot layout is read, which
            // covers chart titles.
            add(o, plot->xAxis->label());
            add(o, plot->yAxis->label());
            for (int i = 0; i < plot->plotLayout()->elementCount(); ++i)
                if (auto *title = qobject_cast<QCPTextElement *>(plot->plotLayout()->elementAt(i)))
                    add(o, title->text());
        } else if (auto *t = qobject_cast<QTabWidget *>(o)) {
            for (int i = 0; i < t->count(); ++i)
                add(o, t->tabText(i));
        } else if (auto *c = qobject_cast<QComboBox *>(o)) {
            // A fixed-choice combo box's entries are all texts. An editable one is the port
            // chooser, and of its entries only the demo entry, found by its data, counts.
            if (!c->isEditable())
                for (int i = 0; i < c->count(); ++i)
                    add(o, c->itemText(i));
            // The port chooser: the system's port names are names, the demo unit's entry is text.
            if (const int demo = c->findData(QString::fromLatin1(MainWindow::kDemoUnitEntry)); c->isEditable() && demo >= 0)
                add(o, c->itemText(demo));
        } else if (auto *table = qobject_cast<QTableWidget *>(o)) {
            // Header items may be null for columns or rows without a header, so each is checked
            // before it is read.
            for (int i = 0; i < table->columnCount(); ++i)
                if (table->horizontalHeaderItem(i))
                    add(o, table->horizontalHeaderItem(i)->text());
            for (int i = 0; i < table->rowCount(); ++i)
                if (table->verticalHeaderItem(i))
                    add(o, table->verticalHeaderItem(i)->text());
        }
        // Window titles count only for top-level windows; tool tips count for every widget.
        if (auto *w = qobject_cast<QWidget *>(o)) {
            if (w->isWindow())
                add(o, w->windowTitle());
            add(o, w->toolTip());
        }
    }
    return out;
}
// The texts alone, but for the log chart's series buttons: their titles
// are the series' names in both languages.
QStringList shownTexts(QWidget *root)
{
    // The filter works on the "objectName(ClassName)" label, so it matches object names that begin
    // with that prefix.
    QStringList texts;
    for (const auto &shown : everyText(root))
        if (!shown.first.startsWith(QLatin1String("SpeedButtonLog")))
            texts << shown.second;
    return texts;
}
} // namespace

class TestLanguage : public QObject {
    Q_OBJECT
    QTemporaryDir workDir_;

private slots:
    // Relative paths the window reads and writes, such as config.cfg, resolve inside the temporary
    // directory for the whole test run.
    void initTestCase() { QVERIFY(QDir::setCurrent(workDir_.path())); }
    // Runs before each test function, so no test starts from state left by the one before.
    void init() { startAfresh(); }

    void switchingRewritesEveryCaption()
    {
        RecordingSink sink;
        ScopedMessageSink scoped(&sink);
        MainWindow form;
        ProgressWindow progress(&form);
        form.setProgressWindow(&progress);
        QCOMPARE(control<QComboBox>(form, "ComboBoxLanguage")->currentIndex(), lang::kEnglish);
        // Russian, English, then Russian again covers both directions and a second switch into the
        // same language.
        for (int language : {lang::kRussian, lang::kEnglish, lang::kRussian}) {
            control<QComboBox>(form, "ComboBoxLanguage")->setCurrentIndex(language);
            const QStringList shown = shownTexts(&form);
            // Each foreign caption is reported on its own, so a failure names the text left
            // untranslated.
            for (const QString &foreign : foreignCaptions(language))
                QVERIFY2(!shown.contains(foreign), qPrintable(foreign));
            QCOMPARE(form.soundFolder(), language == lang::kEnglish ? QStringLiteral("Sound/En/")
                                                                    : QStringLiteral("Sound/Ru/"));
            // The help is rewritten, not added to.
            QCOMPARE(control<QPlainTextEdit>(form, "Memo1")->toPlainText().split('\n'), lang::helpLines(language));
            // The hot keys the dashboard answers are all listed.
            for (const char *key : {"'A'", "'O'", "'F8'", "'F9'", "'S'"})
                QVERIFY2(control<QPlainTextEdit>(form, "Memo1")->toPlainText().contains(QLatin1String(key)), key);
        }
        // After the loop the window is in Russian. These checks cover a tab caption, the separate
        // progress window set above, the chart's axis label and a label on a page.
        QCOMPARE(control<QTabWidget>(form, "MainPageControl")->tabText(control<QTabWidget>(form, "MainPageControl")->indexOf(control<QWidget>(form, "DashboardTabSheet"))),
                 QString::fromUtf8("Панель приборов"));
        QCOMPARE(progress.windowTitle(), QString::fromUtf8("Запись таблицы"));
        QCOMPARE(part<ChartDashboard>(form)->yAxis->label(), QString::fromUtf8("Выход Main., Выход Aux"));
        QCOMPARE(form.findChild<QLabel *>("LabelFollowFUpgrade")->text(),
                 QString::fromUtf8("Строго соблюдайте инструкцию по обновлению прошивки устройства"));
    }

    // Every page and menu of a window that has read a unit and shows live
    // data: in Russian no English word outside the kept list, in English no
    // Russian outside the texts the window gives in both at once.
    void everyTextInOneLanguage()
    {
        // Kept in Russian: key names as the key caps print them, signal and
        // output names, units, file and product names.
        const QSet<QString> keptWords{
            "Shift", "Alt", "Ctrl", "CTRL", "SHIFT", "DEL", "F6", "F7", "F8", "F9", "S", "A", "O", "P", "Z",
            "MAF", "TPS", "RPM", "O2", "Main", "Aux", "Max", "Min", "Kick", "Idle", "Full", "SW", "Ref",
            "V", "N", "Tab1", "Tab2", "COM", "CSV", "enc", "Enter", "Tarvix", "Innovate", "MTX", "L", "AEM",
            // the dashboard chart's series titles, spelt out in its tool tip
            "MAIN", "Int", "Points", "Out", "OUT", "AUX",
            // unit symbols after a number are Latin in both languages, as "V" is
            "s", "ms", "rpm", "AFR",
            // a key's name on its cap
            "Esc"};
        // Shown in both languages at once.
        const QStringList bilingual{QString::fromUtf8("Русский"), "English", QString::fromUtf8("Язык/Language"), "COM port",
                                    QString::fromUtf8("On/ВКЛ."), QString::fromUtf8("Off/Выкл."),
                                    QString::fromUtf8("MAF smoothing/сглаживание"),
                                    QString::fromUtf8("Горячие клавиши/ Hot keys")};
        // Series titles and the contactless sensor's vehicle list are names.
        auto isName = [](const QString &object) {
            // Matched by object-name prefix on the everyText label, whose text starts with the
            // object name.
            return object.startsWith("SeriesButton") || object.startsWith("SpeedButtonLog") ||
                   object.startsWith("ComboBoxKmaSensorType");
        };
        RecordingSink sink;
        ScopedMessageSink scoped(&sink);
        MainWindow form;
        ProgressWindow progress(&form);
        form.setProgressWindow(&progress);
        // The option is kept for the user's next windows: the other tests' windows start without it.
        QAction *advanced = form.findChild<QAction *>(QStringLiteral("ActionAdvancedPages"));
        // Shows the advanced pages so their texts are checked too; the guard triggers the action
        // once more on every exit.
        advanced->trigger();
        const auto restore = qScopeGuard([advanced] { advanced->trigger(); });
        // Connects to the built-in demo unit, waits up to 5 s for it to report a read, then
        // streams until more than 20 records have arrived.
        form.choosePort(QString::fromLatin1(MainWindow::kDemoUnitEntry));
        sim::Emulator *unit = form.demoUnit();
        QVERIFY(unit && unit->waitForEvent("read", 5000));
        control<QAction>(form, "ActionStart")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(form.log()->count() > 20, 5000);
        // A Latin run, optionally followed by digits that are not the start of a number. "Tab1"
        // and "O2" match whole; in "V1.5" the digit is followed by a dot, so only "V" matches.
        const QRegularExpression latinWord(QStringLiteral("[A-Za-z]+(?:[0-9]+(?![.,0-9]))?"));
        // Removes whole file paths with the program's extensions before words are checked, so
        // their Latin parts do not count as words.
        const QRegularExpression filePath(QStringLiteral("\\S+\\.(log|tab|csv|cfg|his)\\b"));
        // The Cyrillic block U+0400 to U+04FF; one such letter marks an English text as foreign.
        const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
        for (int language : {lang::kRussian, lang::kEnglish, lang::kRussian}) {
            control<QComboBox>(form, "ComboBoxLanguage")->setCurrentIndex(language);
            // The dashboard's texts are rewritten with the next record too.
            const int seen = form.log()->count();
            // Waits for at least three new records, so dashboard texts rewritten on each record
            // are in the new language before reading.
            QTRY_VERIFY_WITH_TIMEOUT(form.log()->count() > seen + 2, 5000);
            QStringList foreign;
            for (const auto &[object, text] : everyText(&form)) {
                // Bilingual texts are skipped only on an exact match of the whole text.
                if (bilingual.contains(text) || isName(object))
                    continue;
                if (lang::isEnglish(language)) {
                    if (text.contains(cyrillic))
                        foreign << object + ": " + text;
                    continue;
                }
                // A file's path ("recordings/2026-12-11_07-30-00.log") is a name, not a word.
                QString shownWords = text;
                shownWords.remove(filePath);
                for (auto words = latinWord.globalMatch(shownWords); words.hasNext();) {
                    const QString word = words.next().captured();
                    if (!keptWords.contains(word))
                        foreign << object + ": " + text;
                }
            }
            // The failure message starts with the language index, followed by each offending
            // object and text.
            QVERIFY2(foreign.isEmpty(), qPrintable(QString::number(language) + "\n" + foreign.join('\n')));
        }
        // Stops streaming and requires the demo unit to report the stop within 2 s.
        control<QAction>(form, "ActionStop")->trigger();
        QVERIFY(unit->waitForEvent("stream-stop", 2000));
    }

    // At the window's smallest size, in both languages, every caption of
    // every page fits its control: nothing is cut.
    void everyCaptionFitsAtTheSmallestSize()
    {
        RecordingSink sink;
        ScopedMessageSink scoped(&sink);
        MainWindow form;
        QAction *advanced = form.findChild<QAction *>(QStringLiteral("ActionAdvancedPages"));
        advanced->trigger();
        const auto restore = qScopeGuard([advanced] { advanced->trigger(); });
        // The window must be shown and exposed for widget sizes and isVisible to reflect a real
        // layout.
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        for (int language : {lang::kEnglish, lang::kRussian}) {
            control<QComboBox>(form, "ComboBoxLanguage")->setCurrentIndex(language);
            settleLayouts(); // the captions of this language laid out
            // The smallest window on a 1366 x 768 screen.
            form.fitInto(QRect(0, 0, 1366, 768));
            form.resize(form.minimumSize());
            QStringList cut;
            // Includes nested tab widgets. A page is made current before measuring, because
            // widgets on hidden pages report isVisible false and would be skipped.
            const QList<QTabWidget *> pageSets = form.findChildren<QTabWidget *>();
            for (QTabWidget *pages : pageSets)
                for (int i = 0; i < pages->count(); ++i) {
                    if (!pages->isTabVisible(i))
                        continue;
                    pages->setCurrentIndex(i);
                    settleLayouts();

                    for (QWidget *w : pages->widget(i)->findChildren<QWidget *>()) {
                        if (!w->isVisible())
                            continue;
                        const QFontMetrics metrics(w->font());
                        int need = 0, room = 0;
                        QString text;
                        // Word-wrapped, pixmap and rich-text labels are left out, since their
                        // width is not one line of plain text advance.
                        if (auto *l = qobject_cast<QLabel *>(w); l && !l->wordWrap() && l->pixmap().isNull() &&
                                                                 l->textFormat() != Qt::RichText) {
                            text = l->text();
                            need = metrics.horizontalAdvance(text);
                            room = l->contentsRect().width();
                        } else if (auto *b = qobject_cast<QAbstractButton *>(w); b && !b->text().isEmpty()) {
                            text = b->text();
                            // For buttons the size hint's width is the need, so padding and any
                            // icon count, not the text alone.
                            need = b->sizeHint().width();
                            room = b->width();
                        } else if (auto *g = qobject_cast<QGroupBox *>(w)) {
                            QFont bold = g->font();
                            bold.setBold(true);
                            text = g->title();
                            // The group box title is measured in bold with 20 pixels added for the
                            // frame's margin around the title.
                            need = QFontMetrics(bold).horizontalAdvance(text) + 20;
                            room = g->width();
                        }
                        // Multi-line texts are skipped, and one pixel of slack is allowed. For
                        // example, need 101 in room 100 passes, but need 102 is reported.
                        if (!text.contains('\n') && need > room + 1)
                            cut << QStringLiteral("%1 \"%2\" %3>%4").arg(w->objectName(), text).arg(need).arg(room);
                    }
                }
            // A widget on an inner tab page is also a descendant of the outer page, so it can be
            // measured more than once.
            cut.removeDuplicates();
            QVERIFY2(cut.isEmpty(), qPrintable(QString::number(language) + "\n" + cut.join('\n')));
        }
    }

    // Qt's own buttons and dialogs follow the language through Qt's translations.
    void qtDialogsFollowTheLanguage()
    {
        MainWindow form;
        // The button box exists before the switch, so the test shows that already-created Qt
        // buttons are retranslated, not only new ones.
        QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Yes | QDialogButtonBox::No);
        control<QComboBox>(form, "ComboBoxLanguage")->setCurrentIndex(lang::kRussian);
        // Waits, with QTRY, for the retranslation to reach the button after the language changes.
        QTRY_COMPARE(box.button(QDialogButtonBox::Cancel)->text(), QString::fromUtf8("Отмена"));
        // Mnemonic ampersands are stripped because a translation may mark a shortcut letter.
        QCOMPARE(box.button(QDialogButtonBox::Yes)->text().remove('&'), QString::fromUtf8("Да"));
        QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), QString::fromUtf8("Перейти к:"));
        control<QComboBox>(form, "ComboBoxLanguage")->setCurrentIndex(lang::kEnglish);
        QTRY_COMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancel"));
        QCOMPARE(box.button(QDialogButtonBox::No)->text().remove('&'), QStringLiteral("No"));
    }

    // The file dialogs' filters follow the language too; the patterns stay.
    void fileDialogFiltersFollowTheLanguage_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("shown");
        // The int column is the combo index: 1 selects English and 0 Russian, as the state-file
        // test's data also shows.
        QTest::newRow("log en") << 1 << "Log Files (*.log)" << "Log Files (*.log)";
        QTest::newRow("log ru") << 0 << "Log Files (*.log)" << QString::fromUtf8("Файлы логов (*.log)");
        QTest::newRow("tab ru") << 0 << "Tab files (*.tab)" << QString::fromUtf8("Файлы таблиц (*.tab)");
        // Two rows differ only in the capital F, and both spellings of the tab filter must map to
        // the same shown text.
        QTest::newRow("Tab ru") << 0 << "Tab Files (*.tab)" << QString::fromUtf8("Файлы таблиц (*.tab)");
        QTest::newRow("cfg ru") << 0 << "Autotuning Files (*.cfg)"
                                << QString::fromUtf8("Файлы настроек автокоррекции (*.cfg)");
        QTest::newRow("enc ru") << 0 << "Firmware files (*.enc)" << QString::fromUtf8("Файлы прошивки (*.enc)");
        QTest::newRow("csv ru") << 0 << "CSV files (*.csv)" << QString::fromUtf8("Файлы CSV (*.csv)");
    }
    void fileDialogFiltersFollowTheLanguage()
    {
        QFETCH(int, language);
        QFETCH(QString, filter);
        QFETCH(QString, shown);
        MainWindow form;
        control<QComboBox>(form, "ComboBoxLanguage")->setCurrentIndex(language);
        // The platform's own dialog, as the user sees it: read its filter and cancel it.
        QStringList seen;
        QTimer look;
        look.setInterval(10);
        // The dialog runs its own modal loop inside openFileName, so a 10 ms timer polls for it,
        // reads its filters and rejects it, making the call return an empty string.
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
                seen = dialog->nameFilters();
                dialog->reject();
            }
        });
        look.start();
        QtFileDialogs dialogs;
        QCOMPARE(dialogs.openFileName(&form, {QString(), filter, QString(), QString()}), QString());
        // Exactly one filter is shown, translated, with its pattern unchanged.
        QCOMPARE(seen, QStringList{shown});
        control<QComboBox>(form, "ComboBoxLanguage")->setCurrentIndex(lang::kEnglish);
    }

    // The About box speaks the window's language.
    void aboutBoxInTheLanguage()
    {
        RecordingSink sink;
        ScopedMessageSink scoped(&sink);
        MainWindow form;
        QAction *about = form.findChild<QAction *>(QStringLiteral("ActionAbout"));
        QVERIFY(about);
        const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
        const QRegularExpression latinWord(QStringLiteral("[A-Za-z]+"));
        control<QComboBox>(form, "ComboBoxLanguage")->setCurrentIndex(lang::kRussian);
        // Each trigger puts one message into the sink, so the two recorded messages are the
        // Russian and then the English About text.
        about->trigger();
        control<QComboBox>(form, "ComboBoxLanguage")->setCurrentIndex(lang::kEnglish);
        about->trigger();
        QCOMPARE(sink.messages.size(), 2);
        QVERIFY(sink.messages[0].contains(cyrillic));
        // In the Russian text the only Latin words allowed are the product name and "Qt".
        for (auto words = latinWord.globalMatch(sink.messages[0]); words.hasNext();) {
            const QString word = words.next().captured();
            QVERIFY2(word == "Tarvix" || word == "Qt", qPrintable(word));
        }
        QVERIFY(!sink.messages[1].contains(cyrillic));
        // The English text begins with the product name, "configurator" and the version macro,
        // joined at compile time.
        QVERIFY(sink.messages[1].startsWith("Tarvix configurator " TARVIX_VERSION));
    }

    // Short or cryptic captions and readings carry a tool tip that spells
    // them out, in each language; a key's button names its key first.
    void crypticCaptionsExplained_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("starts");
        // These rows use an empty prefix, which every tip starts with, so only the length and the
        // difference between languages are tested for them.
        for (const char *name : {"LabelTpsDash", "LabelMaxMaf", "LabelMaxOut", "GaugeMarker", "ECTLabel", "EngineCold",
                                 "LabelForcedIdleRpm", "LabelForcedIdleTps", "RadioButtonTPSN", "LabelMafTimeCompare",
                                 "SpeedButtonApplyCorrToIat", "SpeedButtonApplyCorrToECT", "LabelTpsMin", "LabelTpsMax",
                                 "ActionCopyOneToTwo"})
            QTest::newRow(name) << name << QString();
        QTest::newRow("Int.Points") << "ChartDashboard" << QString();
        // Key buttons must name their key first, as "F6: ", in both languages.
        QTest::newRow("F6") << "SpeedButtonExtrapolate" << "F6: ";
        QTest::newRow("F7") << "SpeedButtonSetBeginOfTableAsLearned" << "F7: ";
        QTest::newRow("F8") << "SpeedButtonManualBorders" << "F8: ";
        QTest::newRow("F9") << "SpeedButtonToyota" << "F9: ";
        QTest::newRow("O") << "SpeedButtonClrCorrWindow" << "O: ";
    }
    void crypticCaptionsExplained()
    {
        QFETCH(QString, object);
        QFETCH(QString, starts);
        MainWindow form;
        QObject *target = form.findChild<QObject *>(object);
        QVERIFY(target);
        // A QAction is not a QWidget, so its tool tip is read through its own interface.
        auto tip = [target] {
            if (auto *action = qobject_cast<QAction *>(target))
                return action->toolTip();
            return qobject_cast<QWidget *>(target)->toolTip();
        };
        QStringList tips;
        for (int language : {lang::kEnglish, lang::kRussian}) {
            control<QComboBox>(form, "ComboBoxLanguage")->setCurrentIndex(language);
            tips << tip();
            // A tip says more than the caption it explains.
            QVERIFY2(tips.last().size() > 12, qPrintable(tips.last()));
            QVERIFY2(tips.last().startsWith(starts), qPrintable(tips.last()));
        }
        // The two tips must differ, which shows the tip was retranslated.
        QVERIFY(tips[0] != tips[1]);
        if (object == "ChartDashboard")
            QVERIFY(tips[0].contains("Int.Points: ") && tips[1].contains("Int.Points: "));
    }

    // A letter typed into a number box is refused quietly: no message box,
    // the number unchanged. (The O2Ref box alone says so, in both languages
    // at once, as its message always has.)
    void strayLetterInANumberBox_data()
    {
        QTest::addColumn<QString>("box");
        for (const char *name : {"MaskEditMafTime1Compare", "MaskEditEnrichmentFactor2Compare",
                                 "MaskEditForcedIdleRpm", "MaskEditForcedIdleTps"})
            QTest::newRow(name) << name;
    }
    void strayLetterInANumberBox()
    {
        QFETCH(QString, box);
        RecordingSink sink;
        ScopedMessageSink scoped(&sink);
        MainWindow form;
        QAction *advanced = form.findChild<QAction *>(QStringLiteral("ActionAdvancedPages"));
        // Triggered only when not already checked; the guard below triggers it once on every exit.
        if (!advanced->isChecked())
            advanced->trigger();
        const auto restore = qScopeGuard([advanced] { advanced->trigger(); });
        control<QComboBox>(form, "ComboBoxLanguage")->setCurrentIndex(lang::kEnglish);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto *edit = form.findChild<QLineEdit *>(box);
        QVERIFY(edit);
        // Its page shown and the box focused, as a click leaves it.
        for (QWidget *w = edit->parentWidget(); w; w = w->parentWidget())
            if (auto *pages = qobject_cast<QTabWidget *>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr);
                pages && pages->indexOf(w) >= 0)
                pages->setCurrentWidget(w);
        QTest::mouseClick(edit, Qt::LeftButton);
        QTRY_COMPARE(QApplication::focusWidget(), edit);
        // Moves the cursor to the end without selecting, so the typed letter would be added rather
        // than replace a selection.
        edit->end(false);
        const QString before = edit->text();
        // Typed into whatever has focus, which the check above proved is the edit box.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x"));
        QCOMPARE(edit->text(), before);
        // An empty sink shows that no message box was raised.
        QVERIFY2(sink.messages.isEmpty(), qPrintable(sink.messages.join('\n')));
    }

    // Each page's bar, entry by entry, in both languages; "-" marks a hidden entry.
    void menuBarsByPlace_data()
    {
        QTest::addColumn<QString>("bar");
        QTest::addColumn<int>("language");
        QTest::addColumn<QStringList>("entries");
        const QString view = "View", help = "Help", ruView = QString::fromUtf8("Вид"),
                      ruHelp = QString::fromUtf8("Справка");
        QTest::newRow("log en") << "ActionMainMenuBarLogGraph" << 1
                                << QStringList{"Open", "Save", "Export CSV...", view, help};
        QTest::newRow("compare en")
            << "ActionMainMenuBarTableCompare" << 1
            << QStringList{"Open", "Save", "Null", "-1:1 Table", "Copy", "-Read from Converter",
                           "-Write to Converter", view, help};
        QTest::newRow("table graph en")
            << "ActionMainMenuBarTableGraph" << 1
            << QStringList{"Open", "Save", "-Null", "1:1 Table", "Copy 1->2", "Read from Converter",
                           "Write to Converter", view, help};
        QTest::newRow("dashboard en")
            << "ActionMainMenuBarDashboard" << 1
            << QStringList{"Charts", "Write to converter", "Read from converter", "Start", "Stop", "Main", view, help};
        QTest::newRow("options en") << "ActionMainMenuBarOptionsSetup" << 1 << QStringList{"Open", "Save", view, help};
        QTest::newRow("firmware en") << "ActionMainMenuBarFirmwareUpgrade" << 1
                                     << QStringList{"Update from file", "-Update from file with table 1:1", view, help};
        QTest::newRow("dashboard ru")
            << "ActionMainMenuBarDashboard" << 0
            << QString::fromUtf8("Графики|Записать в конвертер|Считать из конвертера|Старт|Стоп|Main|Вид|Справка")
                   .split('|');
        QTest::newRow("table graph ru")
            << "ActionMainMenuBarTableGraph" << 0
            << QString::fromUtf8("Открыть|Сохранить|-Обнулить|Замена 1:1|Копировать 1->2|Считать из конвертера|"
                                 "Записать в конвертер|Вид|Справка")
                   .split('|');
        QTest::newRow("firmware ru") << "ActionMainMenuBarFirmwareUpgrade" << 0
                                     << QStringList{QString::fromUtf8("Обновить из файла"),
                                                    QString::fromUtf8("-Обновить с заменой таблицы 1:1"), ruView,
                                                    ruHelp};
    }
    void menuBarsByPlace()
    {
        QFETCH(QString, bar);
        QFETCH(int, language);
        QFETCH(QStringList, entries);
        MainWindow form;
        control<QComboBox>(form, "ComboBoxLanguage")->setCurrentIndex(language);
        auto *menuBar = form.findChild<QMenuBar *>(bar);
        QVERIFY(menuBar);
        QStringList shown;
        for (QAction *entry : menuBar->actions())
            shown << (entry->isVisible() ? QString() : QStringLiteral("-")) + entry->text();
        QCOMPARE(shown, entries);
    }

    // The dashboard's table submenu in both languages.
    void dashboardTableSubmenu()
    {
        MainWindow form;
        // The first action of the dashboard's bar must carry the charts submenu.
        QMenu *charts = form.findChild<QMenuBar *>("ActionMainMenuBarDashboard")->actions().value(0)->menu();
        QVERIFY(charts);
        QStringList names;
        for (QAction *entry : charts->actions())
            names << entry->objectName();
        // The object names fix the order, so index 0 is the open entry and index 6 is the 12 V
        // reference entry.
        QCOMPARE(names, QStringList({"TabFileOpen", "TabFileSave", "ActionTableOneToOne", "ActionTableOneToOne_Ref_5V",
                                     "ActionTableOneToOne_Ref_8V", "ActionTableOneToOne_Ref_10V",
                                     "ActionTableOneToOne_Ref_12V"}));
        for (int language : {lang::kRussian, lang::kEnglish}) {
            control<QComboBox>(form, "ComboBoxLanguage")->setCurrentIndex(language);
            QStringList texts;
            for (QAction *entry : charts->actions())
                texts << entry->text();
            // Any non-zero language is treated here as English, which matches kEnglish being 1.
            QCOMPARE(texts.value(0), language ? QStringLiteral("Open") : QString::fromUtf8("Открыть"));
            QCOMPARE(texts.value(6), language ? QStringLiteral("Replace 1:1 Ref=12V")
                                              : QString::fromUtf8("Замена 1:1 Ref=12V"));
        }
    }

    // In the smoothing mode the edit menu and the smoothing label follow the language.
    void smoothingCaptionFollows()
    {
        MainWindow form;
        // The mode is chosen before the switch, so retranslation must follow the mode already in
        // use.
        part<ThrottlePanel>(form)->chooseMode(EditSmoothing);
        control<QComboBox>(form, "ComboBoxLanguage")->setCurrentIndex(lang::kRussian);
        QCOMPARE(part<ThrottlePanel>(form)->editMenu()->menuAction()->text(), QString::fromUtf8("Сглаживание сигнала TPS"));
        QVERIFY(control<QLabel>(form, "LabelSmoothTPSSignal")->text().startsWith(QString::fromUtf8("Сглаживание  сигнала датчика: ")));
        control<QComboBox>(form, "ComboBoxLanguage")->setCurrentIndex(lang::kEnglish);
        QCOMPARE(part<ThrottlePanel>(form)->editMenu()->menuAction()->text(), QStringLiteral("TPS signal smoothing"));
        // In English the whole label is checked, including its current value of 100; in Russian
        // only its prefix is checked.
        QCOMPARE(control<QLabel>(form, "LabelSmoothTPSSignal")->text(), QStringLiteral("TPS signal smoothing: 100"));
    }

    // The state file's language byte: 0 starts in Russian, 1 in English; any
    // other byte (255 from a damaged file) leaves the default, English.
    void languageFromTheStateFile_data()
    {
        QTest::addColumn<int>("byte");
        QTest::addColumn<QString>("dashboard");
        QTest::addColumn<QString>("sounds");
        QTest::addColumn<bool>("help");
        QTest::newRow("Russian") << 0 << QString::fromUtf8("Панель приборов") << "Sound/Ru/" << true;
        QTest::newRow("English") << 1 << "Dashboard" << "Sound/En/" << true;
        QTest::newRow("out of range") << 255 << "Dashboard" << "Sound/En/" << true;
    }
    void languageFromTheStateFile()
    {
        QFETCH(int, byte);
        QFETCH(QString, dashboard);
        QFETCH(QString, sounds);
        QFETCH(bool, help);
        // A one-byte config.cfg is written in the temporary working directory before the window is
        // built, so the window reads it at start.
        QFile f("config.cfg");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(1, char(byte)));
        f.close();
        RecordingSink sink;
        ScopedMessageSink scoped(&sink);
        MainWindow form;
        QCOMPARE(control<QTabWidget>(form, "MainPageControl")->tabText(control<QTabWidget>(form, "MainPageControl")->indexOf(control<QWidget>(form, "DashboardTabSheet"))), dashboard);
        QCOMPARE(form.soundFolder(), sounds);
        QCOMPARE(control<QPlainTextEdit>(form, "Memo1")->toPlainText().isEmpty(), !help);
        // A byte of 255 leaves the combo at index 1, English; 0 and 1 select their own index.
        QCOMPARE(control<QComboBox>(form, "ComboBoxLanguage")->currentIndex(), byte == 255 ? 1 : byte);
    }
};

QTEST_MAIN(TestLanguage)
#include "tst_language.moc"
