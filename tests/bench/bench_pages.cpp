// Page switch benchmark: the time from choosing a page of the window to the
// end of its first paint, for every page (the advanced ones too), at 100 %
// and at 200 % scaling, in Russian (the longer captions). Run under a real X
// server the size of the screen the user has, e.g.
//   xvfb-run -a -s "-screen 0 1920x1080x24" bench_pages
// Without QT_SCALE_FACTOR set it runs itself once per scaling and prints both.
#include <algorithm>
#include <cstdio>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QProcess>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>

#include "app/Language.h"
#include "app/MainWindow.h"
#include "app/WindowLookup.h"
#include "link/MessageSink.h"

namespace {
constexpr int kRounds = 7;

int runEachScaling(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int status = 0;
    for (const char *scale : {"1", "2"}) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(scale));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), QStringList());
        child.waitForFinished(-1);
        status |= child.exitCode();
    }
    return status;
}
} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
        return runEachScaling(argc, argv);
    QApplication app(argc, argv);
    RecordingSink sink;
    ScopedMessageSink scoped(&sink);
    QTemporaryDir work;
    QDir::setCurrent(work.path());

    MainWindow form;
    QAction *advanced = form.findChild<QAction *>(QStringLiteral("ActionAdvancedPages"));
    const bool advancedBefore = advanced->isChecked();
    if (!advancedBefore)
        advanced->trigger();
    control<QComboBox>(form, "ComboBoxLanguage")->setCurrentIndex(lang::kRussian);
    form.fitInto(QGuiApplication::primaryScreen()->availableGeometry());
    form.show();
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();

    QTabWidget *pages = control<QTabWidget>(form, "MainPageControl");
    std::printf("page switch at %s x scaling, screen %dx%d logical, window %dx%d (median and slowest of %d, ms):\n",
                qgetenv("QT_SCALE_FACTOR").constData(), QGuiApplication::primaryScreen()->geometry().width(),
                QGuiApplication::primaryScreen()->geometry().height(), form.width(), form.height(), kRounds);
    double slowest = 0;
    std::vector<std::vector<double>> times(size_t(pages->count()));
    for (int round = 0; round < kRounds; ++round) {
        for (int i = 0; i < pages->count(); ++i) {
            if (!pages->isTabVisible(i))
                continue;
            QElapsedTimer clock;
            clock.start();
            pages->setCurrentIndex(i);
            // Layouts first, then the paint that shows the page.
            QCoreApplication::sendPostedEvents();
            form.repaint();
            QCoreApplication::sendPostedEvents();
            times[size_t(i)].push_back(double(clock.nsecsElapsed()) / 1e6);
            QApplication::processEvents();
        }
    }
    for (int i = 0; i < pages->count(); ++i) {
        std::vector<double> &t = times[size_t(i)];
        if (t.empty())
            continue;
        std::sort(t.begin(), t.end());
        slowest = std::max(slowest, t.back());
        const QString name = pages->widget(i)->objectName();
        std::printf("  %-26s %7.1f %7.1f\n", qPrintable(name), t[t.size() / 2], t.back());
    }
    std::printf("  slowest page switch: %.1f ms\n", slowest);
    if (!advancedBefore)
        advanced->trigger(); // the option is kept for the user's next windows
    return 0;
}
