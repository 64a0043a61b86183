/*
 * Lays the main page out on a page widget it does not own: a row holding the sensor settings, the
 * Read and Write buttons stacked and the hot-key help, with the parameter panel below. The widgets
 * are parented to page or to the help's group box, so the page deletes them, and the window
 * reaches the settings and the panel through the two public pointers.
 */
#include "ui/MainPage.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/ParameterPanel.h"
#include "ui/SensorSettingsGroup.h"
#include "ui/Widgets.h"

MainPage::MainPage(QWidget *page, QAction *read, QAction *write)
{
    auto *mainColumn = new QVBoxLayout(page);
    auto *mainRow = new QHBoxLayout;
    sensorSettings = new SensorSettingsGroup(page);
    mainRow->addWidget(sensorSettings, 0, Qt::AlignTop);
    auto *commands = new QVBoxLayout;
    for (QAction *action : {read, write}) {
        // setDefaultAction makes each button follow its action's caption and enabled state and
        // trigger the action when clicked.
        auto *button = new QToolButton(page);
        button->setDefaultAction(action);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        // As wide as the longer caption needs (fitCaptions), no wider: the
        // page fits 1366 px at 150 % in Russian.
        button->setMinimumWidth(150);
        commands->addWidget(button);
    }
    // The stretch keeps the two buttons at the top of their column.
    commands->addStretch(1);
    mainRow->addLayout(commands);
    auto *hotKeys = named(new QGroupBox(QString::fromUtf8("Горячие клавиши/ Hot keys"), page), "GroupBoxHotKeys");
    help_ = named(new QPlainTextEdit(hotKeys), "Memo1");
    help_->setReadOnly(true);
    growToShowAllText(help_);
    (new QVBoxLayout(hotKeys))->addWidget(help_);
    // Stretch factor 1 gives the help box the row's spare width.
    mainRow->addWidget(hotKeys, 1);
    mainColumn->addLayout(mainRow, 1);
    parameters = new ParameterPanel(page);
    mainColumn->addWidget(parameters);
}

void MainPage::setHelp(const QStringList &lines)
{
    help_->setPlainText(lines.join(QLatin1Char('\n')));
}
