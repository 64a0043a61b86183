/*
 * Starts the windowed configurator: the application is named and themed, the --port option is
 * parsed, and messages go to message boxes for as long as main runs. The main window and its
 * progress window are built inside a try, so an exception from construction or from the event loop
 * becomes a message box and exit status 1. The window is fitted to its screen and shown; with
 * --port, choosePort runs on the event loop's first pass, after the window is already visible.
 */
#include <QCommandLineParser>
#include <QScreen>
#include <QTimer>

#include "app/Application.h"
#include "app/MessageBoxSink.h"
#include "app/SoundEffectPlayer.h"
#include "app/Theme.h"
#include "app/MainWindow.h"
#include "app/ProgressWindow.h"

int main(int argc, char *argv[])
{
    Application app(argc, argv);
    Application::setApplicationName(QStringLiteral("Tarvix"));
    Application::setApplicationDisplayName(QStringLiteral("Tarvix configurator"));
    applyTheme(app);
    // "tarvix --port COM5" (a desktop shortcut's command) connects at start,
    // as choosing the port in the chooser does.
    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral("Configurator for the Tarvix throttle-position sensor unit"));
    options.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Connect to the unit on this port at start."),
                                        QStringLiteral("port"));
    options.addOption(portOption);
    options.process(app);
    MessageBoxSink sink;
    ScopedMessageSink installed(&sink);
    try {
        MainWindow form1;
        // Parenting the sink to the window lets its message boxes open over the window.
        sink.setParent(&form1);
        ProgressWindow form2(&form1);
        form1.setProgressWindow(&form2);
        // The player is given a function rather than a folder, so it reads the window's sound
        // folder whenever it calls that function.
        SoundEffectPlayer sounds([&form1] { return form1.soundFolder(); });
        ScopedSoundPlayer soundsInstalled(&sounds);
        if (const QScreen *screen = form1.screen())
            form1.fitInto(screen->availableGeometry());
        form1.show();
        if (options.isSet(portOption))
            QTimer::singleShot(0, &form1, [&form1, port = options.value(portOption)] { form1.choosePort(port); });
        return app.exec();
    } catch (const std::exception &e) {
        sink.showMessage(QString::fromLocal8Bit(e.what()));
        return 1;
    }
}
