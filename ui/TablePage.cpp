/*
 * Lays out the table page as two tabs. The graph tab has a tool row above a ChartTableGraph. The
 * comparison tab has a compare chart beside a grid of eight parameter boxes for each of Tab1 and
 * Tab2. Both charts are refreshed when the page is shown and whenever the current tab changes, and
 * a tab change first releases anything latched on both charts. addGraphTool inserts each tool
 * before the stretch that ends the tool row.
 */
#include "ui/TablePage.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "ui/Widgets.h"

#include <QHBoxLayout>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ui/ChartTableGraph.h"

TablePage::TablePage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TablePage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    TablePageControl = new QTabWidget(this);
    TablePageControl->setObjectName(QStringLiteral("TablePageControl"));
    TabSheetTableGraph = new QWidget;
    TabSheetTableGraph->setObjectName(QStringLiteral("TabSheetTableGraph"));
    TabSheetTableCompare = new QWidget;
    TabSheetTableCompare->setObjectName(QStringLiteral("TabSheetTableCompare"));
    TablePageControl->addTab(TabSheetTableGraph, QStringLiteral("Table Graph"));
    TablePageControl->addTab(TabSheetTableCompare, QStringLiteral("Comparison"));
    column->addWidget(TablePageControl);

    auto *graphColumn = new QVBoxLayout(TabSheetTableGraph);
    graphTools_ = new QHBoxLayout;
    // The stretch goes in first and stays last. addGraphTool inserts at count() - 1, so tools keep
    // the order they were added in; for example, with two tools the count is 3 and the next tool
    // goes to index 2.
    graphTools_->addStretch(1);
    ChartTableGraph_ = new ChartTableGraph(TabSheetTableGraph);
    graphColumn->addLayout(graphTools_);
    graphColumn->addWidget(ChartTableGraph_, 1);

    compareRow_ = new QHBoxLayout(TabSheetTableCompare);
    ChartCompare = new ChartTableGraph(TabSheetTableCompare);
    ChartCompare->setObjectName(QStringLiteral("ChartCompare"));
    compareRow_->addWidget(ChartCompare, 1);
    compareRow_->addWidget(buildCompareParameters(), 0, Qt::AlignTop);

    // The chart shows the table as it is now whenever its tab comes up.
    connect(TablePageControl, &QTabWidget::currentChanged, this, [this] {
        // Latched state is released before the charts redraw.
        releaseLatched();
        ChartTableGraph_->refresh();
        ChartCompare->refresh();
    });
}

void TablePage::addGraphTool(QWidget *tool)
{
    graphTools_->insertWidget(graphTools_->count() - 1, tool);
}

void TablePage::releaseLatched()
{
    ChartTableGraph_->releaseLatched();
    ChartCompare->releaseLatched();
}

void TablePage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    ChartTableGraph_->refresh();
    ChartCompare->refresh();
}

namespace {
// The three arrays are matched by parameter index 0..7. %1 is replaced by the image number, so
// "MaskEditMaf%1Compare" becomes "MaskEditMaf1Compare" and "MaskEditMaf2Compare".
const std::array<const char *, 8> kCompareEditStems = {"MaskEditMafTime%1Compare", "MaskEditTreshold%1Compare",
                                                       "MaskEditEnrichmentFactor%1Compare",
                                                       "MaskEditEnleanmentFactor%1Compare", "MaskEditMaf%1Compare",
                                                       "MaskEditTps%1Compare", "MaskEditRpm%1Compare",
                                                       "MaskEditTpsThreshold%1Compare"};
const std::array<const char *, 8> kParamCaptions = {"MAF sampling, 1/100 s", "Trigger threshold", "Enrichment +%",
                                                    "Enrichment decay -%", "MAF smoothing %", "TPS smoothing %",
                                                    "RPM smoothing %", "Table 2 at TPS >"};
const std::array<const char *, 8> kCompareCaptionNames = {
    "LabelMafTimeCompare", "LabelThresholdCompare", "CaptionCompareParam2", "CaptionCompareParam3",
    "CaptionCompareParam4", "CaptionCompareParam5", "CaptionCompareParam6", "CaptionCompareParam7"};
} // namespace

QWidget *TablePage::buildCompareParameters()
{
    auto *group = named(new QGroupBox(QStringLiteral("Compare"), TabSheetTableCompare), "GroupBoxCompare");
    auto *grid = new QGridLayout(group);
    grid->addWidget(new QLabel(QStringLiteral("Tab1"), group), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Tab2"), group), 0, 2);
    // Row 0 holds the Tab1 and Tab2 headers, and parameter p goes in row p + 1: its caption, then
    // the box for image 1, then the box for image 2.
    for (int param = 0; param < 8; ++param) {
        const QString stem = QString::fromLatin1(kCompareEditStems[size_t(param)]);
        compareEdits1_[size_t(param)] = parameterEdit(group, stem.arg(1));
        compareEdits2_[size_t(param)] = parameterEdit(group, stem.arg(2));
        auto *caption = new QLabel(QString::fromLatin1(kParamCaptions[size_t(param)]), group);
        caption->setObjectName(QString::fromLatin1(kCompareCaptionNames[size_t(param)]));
        grid->addWidget(caption, param + 1, 0);
        grid->addWidget(compareEdits1_[size_t(param)], param + 1, 1);
        grid->addWidget(compareEdits2_[size_t(param)], param + 1, 2);
    }
    // The empty stretching column 3 keeps the three columns packed to the left.
    grid->setColumnStretch(3, 1);
    return group;
}

void TablePage::retranslate(const QString &valueAxisTitle)
{
    // Both charts get the same value-axis title.
    for (ChartTableGraph *chart : {ChartTableGraph_, ChartCompare})
        chart->setValueAxisTitle(valueAxisTitle);
}
