/*
 * Lays out the log page. On the left are the MAF-limit group with its lock and slider, plus any
 * side groups the window adds. To the right sit a tool row, and under it the log chart beside its
 * readout. The lock button gates the slider, so moves are reported as mafLimitChanged only while
 * it is unlocked. The page also exports the chart's log to CSV through dialogs_ and reports the
 * result as a status message in both languages.
 */
#include "ui/LogPage.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include "log/LogCsv.h"
#include "ui/ChartLog.h"
#include "ui/LogReadout.h"
#include "ui/Widgets.h"

LogPage::LogPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("LogPage"));
    auto *page = new QHBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    auto *limit = named(new QGroupBox(QStringLiteral("MAF limit"), this), "GroupBoxLogLimit");
    auto *limitColumn = new QVBoxLayout(limit);
    LockLogLimitSpeedButton = named(new QToolButton(limit), "LockLogLimitSpeedButton");
    LockLogLimitSpeedButton->setText(QStringLiteral("Lock"));
    LockLogLimitSpeedButton->setCheckable(true);
    // The slider covers 0..255 and starts at 255.
    LogLimitTrackBar = verticalBar(limit, "LogLimitTrackBar", 0, 255, 255);
    Label30 = named(new QLabel(QStringLiteral("0"), limit), "Label30");
    limitColumn->addWidget(LockLogLimitSpeedButton, 0, Qt::AlignHCenter);
    limitColumn->addWidget(LogLimitTrackBar, 0, Qt::AlignHCenter);
    limitColumn->addWidget(Label30, 0, Qt::AlignHCenter);
    sideGroups_ = new QHBoxLayout;
    sideGroups_->addWidget(limit, 0, Qt::AlignTop);
    page->addLayout(sideGroups_);
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    page->addLayout(column, 1);
    tools_ = new QHBoxLayout;
    SpeedButtonLogMagicLearn = new QToolButton(this);
    SpeedButtonLogMagicLearn->setObjectName(QStringLiteral("SpeedButtonLogMagicLearn"));
    SpeedButtonLogMagicLearn->setText(QStringLiteral("Magic learn"));
    SpeedButtonLogMagicLearn->setToolTip(QStringLiteral("Learn the table from the records in view"));
    tools_->addWidget(SpeedButtonLogMagicLearn);
    // The stretch stays last in the row, and addTool inserts before it.
    tools_->addStretch(1);
    column->addLayout(tools_);
    ChartLog_ = new ChartLog(this);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(ChartLog_, 1);
    readout_ = new LogReadout(ChartLog_, this);
    row->addWidget(readout_, 0);
    column->addLayout(row, 1);

    ActionLogExportCsv = new QAction(QStringLiteral("Export CSV..."), this);
    ActionLogExportCsv->setObjectName(QStringLiteral("ActionLogExportCsv"));

    connect(SpeedButtonLogMagicLearn, &QToolButton::clicked, this, &LogPage::magicLearnRequested);
    connect(ActionLogExportCsv, &QAction::triggered, this, &LogPage::exportCsv);
    connect(LockLogLimitSpeedButton, &QToolButton::clicked, this, &LogPage::limitLockClicked);
    connect(LogLimitTrackBar, &QSlider::valueChanged, this, &LogPage::limitMoved);
    // The page starts locked, with the slider disabled.
    lockLimit();
}

void LogPage::addSideGroup(QWidget *group)
{
    sideGroups_->addWidget(group, 0, Qt::AlignTop);
}

void LogPage::lockLimit()
{
    LockLogLimitSpeedButton->setChecked(true);
    // Runs the click handler directly because setChecked does not emit clicked.
    limitLockClicked();
}

void LogPage::limitLockClicked()
{
    LogLimitTrackBar->setEnabled(!LockLogLimitSpeedButton->isChecked());
}

void LogPage::limitMoved()
{
    // A locked limit reports nothing, even if the slider moves.
    if (LockLogLimitSpeedButton->isChecked())
        return;
    const int limit = barValue(LogLimitTrackBar);
    Label30->setText(QString::number(limit));
    emit mafLimitChanged(limit);
}

void LogPage::addTool(QWidget *tool)
{
    // Inserting at count − 1 places the tool just before the trailing stretch, so tools stay
    // packed to the left in the order added.
    tools_->insertWidget(tools_->count() - 1, tool);
}

void LogPage::redraw()
{
    if (Log *log = ChartLog_->log())
        log->redraw();
}

void LogPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The log is redrawn each time the page becomes visible.
    redraw();
}

void LogPage::setEnglish(bool english)
{
    ChartLog_->setEnglish(english);
    readout_->setEnglish(english);
}

void LogPage::exportCsv()
{
    Log *log = ChartLog_->log();
    // Nothing is exported with no log, an empty log, or a log still recording.
    if (!log || log->count() == 0 || log->recording())
        return;
    // The log's own name with ".csv", beside it; "log.csv" for a log never in a file.
    const QString source = log->sourceFile();
    const QString proposed = source.isEmpty() ? QStringLiteral("log.csv") : logcsv::csvNameFor(source);
    // dialogs_ is dereferenced without a check, so it must be set before this action can fire.
    const QString name = dialogs_->saveFileName(
        this, {QString(), QStringLiteral("CSV files (*.csv)"), QStringLiteral("csv"), proposed});
    // A cancelled dialog or a failed export returns quietly, with no status message.
    if (name.isEmpty() || !logcsv::exportCsv(*log, name))
        return;
    const QString where = QDir::toNativeSeparators(QFileInfo(name).absoluteFilePath());
    // The row count reported is the log's record count.
    const int rows = log->count();
    emit statusMessage(QStringLiteral("CSV saved: %1, %2 rows").arg(where).arg(rows),
                       QString::fromUtf8("CSV сохранён: %1, строк: %2").arg(where).arg(rows));
}

void LogPage::retranslate(bool english, const QStringList &axisTitles)
{
    // value() returns an empty title when the list is shorter, so a missing title clears the axis
    // label.
    chart()->yAxis->setLabel(axisTitles.value(0));
    chart()->xAxis->setLabel(axisTitles.value(1));
    setEnglish(english);
    // Replotting after the labels and language change makes the new texts show at once.
    chart()->replot();
}
