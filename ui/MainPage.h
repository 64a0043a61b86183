#pragma once
// The main page's frame: the contactless sensor settings, the Read and Write
// commands and the shortcut help side by side, the parameter track bars
// below. The window binds the settings and the bars to the table.
#include <QStringList>

class ParameterPanel;
class QAction;
class QPlainTextEdit;
class QWidget;
class SensorSettingsGroup;

class MainPage {
public:
    // Lays the frame out on page; the two buttons run read and write.
    MainPage(QWidget *page, QAction *read, QAction *write);
    // The shortcut help in the language shown, all lines at once (it then
    // reads from its first line).
    void setHelp(const QStringList &lines);

    SensorSettingsGroup *sensorSettings = nullptr;
    ParameterPanel *parameters = nullptr;

private:
    QPlainTextEdit *help_ = nullptr; // Memo1
};
