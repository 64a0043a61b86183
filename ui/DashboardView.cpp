/*
 * Renders each dashboard record (MsgDashData) onto the gauges, value labels and lamps built in the
 * constructor, and onto the factory-test group that the window places on another page. The view
 * also keeps running state across records: the largest MAF input and the output extreme. These
 * feed the MaxMaf/MaxOut labels, the log-limit slider and the table's max-MAF position. The
 * window's controls arrive later through setControls, and until then each of them reads as
 * unchecked. Language, live state and autotune state are stored in members so that any of them can
 * redraw the texts without a new record.
 */
#include "ui/DashboardView.h"
#include "link/Numbers.h"

#include "log/Autotune.h"

#include <QAbstractButton>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

#include "link/DeviceInfo.h"
#include "link/Broadcaster.h"
#include "table/TableCommon.h"
#include "table/Table.h"
#include "throttle/TpsCalibration.h"
#include "ui/ChartBase.h"
#include "ui/ChartDashboard.h"
#include "ui/Gauge.h"
#include "ui/Widgets.h"

namespace {

// Pictures are drawn here rather than shipped: a lamp with its text.
void paintLamp(QLabel *label, const QColor &colour, const QString &text)
{
    // The 72×30 pixmap matches the fixed size picture() gives the label, so the lamp fills it
    // exactly.
    QPixmap pixmap(72, 30);
    pixmap.fill(Qt::transparent);
    {
        // The painter lives in its own block so that painting ends before the pixmap is handed to
        // the label.
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(colour);
        p.setPen(QPen(colour.darker(150), 2));
        p.drawRoundedRect(QRectF(1, 1, 70, 28), 8, 8);
        // Dark text on light lamps and white on dark ones. Grey 200,200,200 has lightness 200 and
        // gets black text, while green 0,200,0 has lightness 100 and gets white.
        p.setPen(colour.lightness() > 140 ? Qt::black : Qt::white);
        QFont font = p.font();
        font.setBold(true);
        p.setFont(font);
        p.drawText(QRect(0, 0, 72, 30), Qt::AlignCenter, text);
    }
    label->setPixmap(pixmap);
}

// Builds a named lamp label. The object name is what setLanguage later looks up in kLamps to
// repaint the lamp's text.
QLabel *picture(QWidget *parent, const char *name, const QColor &colour, const QString &text)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    paintLamp(label, colour, text);
    label->setFixedSize(72, 30);
    return label;
}

// The lamps' colours and texts in English and Russian.
struct Lamp {
    const char *name;
    QColor colour;
    const char *english;
    const char *russian;
};
// Each name matches an object name given in the constructor. setLanguage repaints every lamp found
// under these names with the text in the chosen language.
const Lamp kLamps[] = {
    {"IdleSwOnImage", QColor(0, 200, 0), "IDLE", "ХХ"},
    {"IdleSwOffImage", QColor(200, 200, 200), "idle", "хх"},
    {"FullSwOnImage", QColor(255, 140, 0), "FULL", "ПОЛН"},
    {"FullSwOffImage", QColor(200, 200, 200), "full", "полн"},
    {"EngineCold", QColor(0, 110, 255), "COLD", "ХОЛОД"},
    {"EngineHot", QColor(220, 0, 0), "HOT", "ГОРЯЧ"},
};

// widest: the longest text the label will show, so that none is cut.
QLabel *valueLabel(QWidget *parent, const char *name, int minWidth, const QString &widest = QString())
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    QFont font = label->font();
    font.setPointSize(font.pointSize() + 1);
    font.setBold(true);
    label->setFont(font);
    // A fixed size keeps a changing text from re-laying out the page with
    // every live tick: a layout request reaching the page control repaints
    // the whole window.
    const QFontMetrics metrics(font);
    // The width is the larger of minWidth and the widest text plus 4 px of slack. With an empty
    // widest, as for ECTLabel, the width is simply minWidth (120).
    label->setFixedSize(std::max(minWidth, metrics.horizontalAdvance(widest) + 4), metrics.height() + 2);
    return label;
}

Gauge *gauge(QWidget *parent, const char *name, Qt::Orientation o, int max, const QString &caption)
{
    auto *g = new Gauge(o, 0, max, caption, parent);
    g->setObjectName(QString::fromLatin1(name));
    return g;
}

// Setting only on a change keeps unchanged values from triggering a label update on every tick.
void setText(QLabel *label, const QString &text)
{
    if (label->text() != text)
        label->setText(text);
}

void showOne(QWidget *on, QWidget *off, bool first)
{
    // Hide before show, so the pair never shows both at once.
    (first ? off : on)->setVisible(false);
    (first ? on : off)->setVisible(true);
}
} // namespace

// Builds three areas. A gauge grid comes first, then a lamp grid with its MAX labels and the
// autotune line, and last the hidden factory-test group. The constructor ends by resetting the
// trackers so that the MaxMaf label has text from the start.
DashboardView::DashboardView(Table &table, TpsCalibration &calibration, ChartDashboard *chart, QWidget *parent)
    : QWidget(parent), table_(table), calibration_(calibration), chart_(chart)
{
    setObjectName(QStringLiteral("DashboardView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    auto *gauges = new QGridLayout;
    GaugeO2 = gauge(this, "GaugeO2", Qt::Vertical, 255, QStringLiteral("O2"));
    GaugeAuxOut = gauge(this, "GaugeAuxOut", Qt::Vertical, 255, QStringLiteral("AUX"));
    GaugeMarker = gauge(this, "GaugeMarker", Qt::Vertical, 128, QStringLiteral("Mrk"));
    GaugeRpm = gauge(this, "GaugeRpm", Qt::Vertical, 7000, QStringLiteral("RPM"));
    GaugeTps = gauge(this, "GaugeTps", Qt::Vertical, 100, QStringLiteral("TPS%"));
    GaugeAuxOut->setBarColour(QColor(60, 60, 60));
    GaugeMarker->setBarColour(QColor(200, 0, 0));
    GaugeRpm->setBarColour(QColor(255, 192, 128));
    GaugeTps->setBarColour(QColor(128, 192, 255));
    // Each gauge's value right under it; the throttle's code and volts on a
    // line of their own under the TPS% gauge, whose value is the percent.
    LabelO2Val = valueLabel(this, "LabelO2Val", 46, QStringLiteral("4.98V"));
    LabelAuxOutValue = valueLabel(this, "LabelAuxOutValue", 46, QStringLiteral("4.98V"));
    LabelMarkerDash = valueLabel(this, "LabelMarkerDash", 46, QStringLiteral("128"));
    LabelRpmDash = valueLabel(this, "LabelRpmDash", 46, QStringLiteral("7000"));
    LabelTpsPercentDash = valueLabel(this, "LabelTpsPercentDash", 46, QStringLiteral("100%"));
    LabelTpsDash = valueLabel(this, "LabelTpsDash", 46, QStringLiteral("255N5.00V"));
    // Each gauge takes one column, with the gauge in row 0 and its value label in row 1. After the
    // loop, col holds the number of columns (5), which the TPS line below spans.
    int col = 0;
    for (auto pair : {std::pair<Gauge *, QLabel *>{GaugeO2, LabelO2Val}, {GaugeAuxOut, LabelAuxOutValue},
                      {GaugeMarker, LabelMarkerDash}, {GaugeRpm, LabelRpmDash}, {GaugeTps, LabelTpsPercentDash}}) {
        gauges->addWidget(pair.first, 0, col, Qt::AlignHCenter);
        pair.second->setAlignment(Qt::AlignCenter);
        gauges->addWidget(pair.second, 1, col, Qt::AlignHCenter);
        ++col;
    }
    LabelTpsDash->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Row 2 spans all five columns so the long throttle code-and-volts text can sit flush right.
    gauges->addWidget(LabelTpsDash, 2, 0, 1, col, Qt::AlignRight);
    // Any extra height goes to the gauge row, not to the label rows.
    gauges->setRowStretch(0, 1);
    column->addLayout(gauges, 1);

    auto *lamps = new QGridLayout;
    IdleSwOnImage = picture(this, "IdleSwOnImage", QColor(0, 200, 0), QStringLiteral("IDLE"));
    IdleSwOffImage = picture(this, "IdleSwOffImage", QColor(200, 200, 200), QStringLiteral("idle"));
    FullSwOnImage = picture(this, "FullSwOnImage", QColor(255, 140, 0), QStringLiteral("FULL"));
    FullSwOffImage = picture(this, "FullSwOffImage", QColor(200, 200, 200), QStringLiteral("full"));
    // The view filters the four switch pictures' events itself, so that eventFilter can turn a
    // double click into switchPictureDoubleClicked.
    for (QLabel *switchPicture : {IdleSwOnImage, IdleSwOffImage, FullSwOnImage, FullSwOffImage})
        switchPicture->installEventFilter(this);
    EngineCold = picture(this, "EngineCold", QColor(0, 110, 255), QStringLiteral("COLD"));
    EngineHot = picture(this, "EngineHot", QColor(220, 0, 0), QStringLiteral("HOT"));
    ECTLabel = valueLabel(this, "ECTLabel", 120);
    // Each pair shares one fixed place without a layout: showing one and
    // hiding the other re-lays out nothing, for the same reason.
    auto pair = [&](int row, QLabel *on, QLabel *off) {
        // The cell takes the lamp's fixed 72×30 size, and both lamps are placed at its origin.
        // They overlap exactly, and showOne decides which one is seen.
        auto *cell = new QWidget(this);
        cell->setFixedSize(on->size());
        on->setParent(cell);
        off->setParent(cell);
        on->move(0, 0);
        off->move(0, 0);
        lamps->addWidget(cell, row, 0);
    };
    pair(0, IdleSwOnImage, IdleSwOffImage);
    pair(1, FullSwOnImage, FullSwOffImage);
    pair(2, EngineCold, EngineHot);
    lamps->addWidget(ECTLabel, 2, 1);
    LabelMaxMaf = valueLabel(this, "LabelMaxMaf", 120);
    LabelMaxOut = valueLabel(this, "LabelMaxOut", 120);
    lamps->addWidget(LabelMaxMaf, 0, 1);
    lamps->addWidget(LabelMaxOut, 1, 1);
    column->addLayout(lamps);
    // What autotuning is doing, and why it waits or refuses.
    LabelAutotuneState = new QLabel(this);
    LabelAutotuneState->setObjectName(QStringLiteral("LabelAutotuneState"));
    LabelAutotuneState->setWordWrap(true);
    column->addWidget(LabelAutotuneState);
    // Both switches start out showing their "off" picture until a record says otherwise.
    showOne(IdleSwOnImage, IdleSwOffImage, false);
    showOne(FullSwOnImage, FullSwOffImage, false);
    // Nothing is known of the coolant before the first record: neither lamp.
    EngineCold->hide();
    EngineHot->hide();

    GroupBox5 = new QGroupBox(QStringLiteral("Factory Test"), this);
    GroupBox5->setObjectName(QStringLiteral("GroupBox5"));
    // Hidden so that it does not show inside this view before the window moves it to its page.
    GroupBox5->hide(); // until the window places it on its page
    auto *test = new QFormLayout(GroupBox5);
    GaugeO2_1 = gauge(GroupBox5, "GaugeO2_1", Qt::Horizontal, 255, QString());
    GaugeConv = gauge(GroupBox5, "GaugeConv", Qt::Horizontal, 255, QString());
    GaugeMaf_1 = gauge(GroupBox5, "GaugeMaf_1", Qt::Horizontal, 255, QString());
    GaugeTps_1 = gauge(GroupBox5, "GaugeTps_1", Qt::Horizontal, 255, QString());
    // Named so that the language switch finds them.
    auto row = [&](const char *name, const QString &caption, Gauge *gauge) {
        auto *label = new QLabel(caption, GroupBox5);
        label->setObjectName(QString::fromLatin1(name));
        test->addRow(label, gauge);
    };
    row("LabelTestO2", QStringLiteral("O2"), GaugeO2_1);
    row("LabelTestMain", QStringLiteral("MAIN"), GaugeConv);
    row("LabelTestEct", QStringLiteral("ECT"), GaugeMaf_1);
    row("LabelTestTps", QStringLiteral("TPS"), GaugeTps_1);

    // controls_ is still empty here, so resetTrackers sets outputExtreme_ to 0. showMaxima writes
    // MaxMaf=0 but leaves MaxOut blank because no record has been seen.
    resetTrackers();
    showMaxima();
}

bool DashboardView::checked(QAbstractButton *button) const
{
    // A control that has not been wired counts as unchecked, which lets every caller skip its own
    // null test.
    return button && button->isChecked();
}

QString DashboardView::oneDecimalVolts(double volts)
{
    return num::shortestDecimal(volts, 1) + QLatin1Char('V');
}

QString DashboardView::chartTitle(int sensorAngle, int mafInput, int converterOutput, double referenceVolts,
                                  bool english)
{
    // The product is taken in integer arithmetic before the division. For example, angle 90 with
    // MAF input 100 gives 36000/900 = 40°.
    const int angle = num::roundEven(sensorAngle * mafInput * 4 / 900.0);
    // The output code scales to the reference voltage: 51 of 255 at 5.0 V gives 1.0 V.
    const double mainVolts = converterOutput / 255.0 * referenceVolts;
    return QString::fromUtf8("α= ") + QString::number(angle) + QString::fromUtf8("°")
           + (english ? QStringLiteral("  MainOut=") : QString::fromUtf8("  Выход Main=")) + num::voltsText(mainVolts);
}

void DashboardView::showMaxima()
{
    setText(LabelMaxMaf, (english_ ? QStringLiteral("MaxMaf=") : QString::fromUtf8("МаксДМРВ=")) + QString::number(maxMaf_));
    // MaxOut means nothing before the first record, and descending_ is not yet known, so the label
    // is left as it is.
    if (!seen_)
        return;
    // In descending mode the tracker follows a minimum, so the label reads MinOut instead of
    // MaxOut.
    const QString prefix = descending_ ? (english_ ? QStringLiteral("MinOut=") : QString::fromUtf8("МинВых="))
                                       : (english_ ? QStringLiteral("MaxOut=") : QString::fromUtf8("МаксВых="));
    setText(LabelMaxOut, prefix + QString::number(outputExtreme_));
}

void DashboardView::setLanguage(bool english)
{
    english_ = english;
    showMaxima();
    // findChild searches recursively, so it still finds lamps that the constructor moved into
    // their cells.
    for (const Lamp &lamp : kLamps) {
        if (auto *label = findChild<QLabel *>(QString::fromLatin1(lamp.name)))
            paintLamp(label, lamp.colour, QString::fromUtf8(english ? lamp.english : lamp.russian));
    }
    showTitle();
    // The stored colour and reason are rendered again in the new language.
    showAutotuneState(autotuneColour_, autotuneReason_);
}

void DashboardView::showAutotuneState(int colour, int reason)
{
    // Both values are kept so that setLanguage can rebuild the text later.
    autotuneColour_ = colour;
    autotuneReason_ = reason;
    const QString text = autotune::requestText(colour, reason, english_);
    if (LabelAutotuneState->text() != text)
        LabelAutotuneState->setText(text);
}

void DashboardView::resetTrackers()
{
    maxMaf_ = 0;
    // The starting value is chosen so the first record always replaces it: 255 when tracking a
    // minimum, 0 when tracking a maximum.
    outputExtreme_ = checked(controls_.descending) ? 255 : 0;
}

void DashboardView::setLive(bool live)
{
    // Repeated calls with the same state do nothing, which avoids enabling every widget again on
    // each tick.
    if (live == live_)
        return;
    live_ = live;
    for (QWidget *value : std::initializer_list<QWidget *>{
             GaugeO2, GaugeAuxOut, GaugeMarker, GaugeRpm, GaugeTps, LabelO2Val, LabelAuxOutValue, LabelMarkerDash,
             LabelRpmDash, LabelTpsPercentDash, LabelTpsDash, ECTLabel, LabelMaxMaf, LabelMaxOut, EngineCold, EngineHot,
             IdleSwOnImage, FullSwOnImage, GaugeO2_1, GaugeConv, GaugeMaf_1, GaugeTps_1})
        value->setEnabled(live);
}

void DashboardView::showRecord(const MsgDashData &r)
{
    // The mode is read once, so the tracker and the MaxOut/MinOut prefix below agree for this
    // record.
    const bool descending = checked(controls_.descending);

    GaugeO2->setValue(r.o2Gauge);
    GaugeO2_1->setValue(r.o2Gauge);
    GaugeO2->setBarColour(colourOfValue(r.o2Colour));
    GaugeO2_1->setBarColour(colourOfValue(r.o2Colour));
    GaugeO2_1->setValueText(r.o2Text);
    setText(LabelO2Val, r.o2Text);

    GaugeRpm->setValue(r.rpm);
    setText(LabelRpmDash, QString::number(r.rpm));

    // The TPS% gauge shows the calibrated percent, while the factory-test gauge and LabelTpsDash
    // show the raw code and its text.
    GaugeTps->setValue(calibration_.percent(r.tps));
    setText(LabelTpsPercentDash, QString::number(calibration_.percent(r.tps)) + QLatin1Char('%'));
    GaugeTps_1->setValue(r.tps);
    GaugeTps_1->setValueText(r.tpsText);
    setText(LabelTpsDash, r.tpsText);

    GaugeMarker->setValue(r.marker);
    setText(LabelMarkerDash, QString::number(r.marker));
    GaugeConv->setValue(r.converter);
    // The output code is turned into volts with the table's reference voltage, in the same way as
    // chartTitle.
    GaugeConv->setValueText(num::voltsText(r.converter / 255.0 * table_.referenceVoltage()));
    GaugeMaf_1->setValue(r.slot1);

    // The extreme is min or max according to the mode. For example, descending with extreme 255
    // and a converter reading of 180 gives 180.
    outputExtreme_ = descending ? std::min(outputExtreme_, r.converter) : std::max(outputExtreme_, r.converter);

    // A check box that is ticked inverts its switch.
    showOne(IdleSwOnImage, IdleSwOffImage, ((r.slot0 & 1) != 0) != checked(controls_.idleSwitchInverted));
    showOne(FullSwOnImage, FullSwOffImage, ((r.slot0 & 2) != 0) != checked(controls_.fullSwitchInverted));

    maxMaf_ = std::max(maxMaf_, r.maf);
    descending_ = descending;
    seen_ = true;
    showMaxima();
    // The slider is moved only while the lock button is unchecked, or while autocorrection runs
    // without manual borders. It is set to 255 minus the largest MAF seen, so maxMaf_ 200 puts it
    // at 55.
    const bool lockUp = controls_.logLimitLock && !controls_.logLimitLock->isChecked();
    const bool autoTuning = checked(controls_.autocorrection) && !checked(controls_.manualBorders);
    if (controls_.logLimit && (lockUp || autoTuning))
        controls_.logLimit->setValue(255 - maxMaf_);
    // Setting the same position again would only redraw the whole chart.
    if (table_.maxMafPosition() != maxMaf_)
        table_.setMaxMafPosition(maxMaf_);

    currentMaf_ = r.maf;

    // Readings are capped at 255 and scaled to 5 V. For example, 153 gives 3.0 V, and the lamp's
    // cold/hot choice comes from autotune::engineCold on the capped code.
    const int coolant = std::min(r.slot1, 255);
    const double coolantVolts = coolant / 255.0 * 5.0;
    setText(ECTLabel, oneDecimalVolts(coolantVolts));
    GaugeMaf_1->setValueText(num::voltsText(coolantVolts));
    showOne(EngineCold, EngineHot, autotune::engineCold(coolant));

    GaugeAuxOut->setValue(r.auxOut);
    // This scale divides by 256, so the top code 255 reads 4.98V, the widest text the label was
    // sized for.
    setText(LabelAuxOutValue, num::voltsText(r.auxOut / 256.0 * 5.0));

    // The output is kept so that showTitle can rebuild the title on a language change.
    lastConverter_ = r.converter;
    showTitle();
}

void DashboardView::showTitle()
{
    // The title is written only when there is a chart and a record has been seen. With no angle
    // source set, the angle counts as 0.
    if (chart_ && seen_)
        chart_->setBottomTitle(chartTitle(sensorAngle_ ? sensorAngle_() : 0, currentMaf_, lastConverter_,
                                          table_.referenceVoltage(), english_));
}

bool DashboardView::eventFilter(QObject *watched, QEvent *event)
{
    // A double click on either picture of a pair counts for that pair, and idle is true for the
    // idle pair. The event is consumed, and all other events fall through to QWidget.
    if (event->type() == QEvent::MouseButtonDblClick) {
        const bool idle = watched == IdleSwOnImage || watched == IdleSwOffImage;
        if (idle || watched == FullSwOnImage || watched == FullSwOffImage) {
            emit switchPictureDoubleClicked(idle);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
