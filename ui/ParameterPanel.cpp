/*
 * Shows the table's signal-processing parameters as track bars with value labels, backed by eight
 * hidden line edits that hold each parameter's text. Moving a bar writes its text into the edit
 * and asks the bound table to read the parameter. A text change coming from the table moves the
 * matching bars without writing back. Changes are grouped for the table's edits: a drag is
 * bracketed by press and release, a wheel run by a gap timer, and other steps by a TableEdit per
 * step. Until bind is called, bars and edits update only each other.
 */
#include "ui/ParameterPanel.h"

#include <QEvent>
#include <QGridLayout>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>

#include <optional>

#include "table/Table.h"
#include "ui/Widgets.h"

namespace {
// Object names of the parameter boxes by parameter index.
const std::array<const char *, 8> kEditNames = {"MaskEditMafTime", "MaskEditTreshold", "MaskEditEnrichmentFactor",
                                                "MaskEditEnleanmentFactor", "MaskEditSmoothMaf", "MaskEditTps",
                                                "MaskEditRpm", "MaskEditTpsThreshold"};
// Captions and their names are indexed by track-bar id, whereas kEditNames is indexed by
// parameter; trackBarInfo(id).param links the two.
const std::array<const char *, 7> kCaptions = {"MAF smoothing", "TPS smoothing", "RPM smoothing", "MAF sampling",
                                               "Trigger threshold", "Enrichment", "Enrichment decay"};
// Object names of those captions.
const std::array<const char *, 7> kCaptionNames = {"CaptionTrackBarMafSm", "CaptionTrackBarTpsSm",
                                                   "CaptionTrackBarRpmSm", "LabelMafTime",
                                                   "LabelThreshold",       "LabelEnrichmentFactor",
                                                   "LabelEnleanmentFactor"};
} // namespace

ParameterPanel::ParameterPanel(QWidget *parent) : QGroupBox(QStringLiteral("Signal processing"), parent)
{
    setObjectName(QStringLiteral("GroupBoxParameters"));
    auto *grid = new QGridLayout(this);
    for (int param = 0; param < 8; ++param) {
        edits[size_t(param)] = parameterEdit(this, QString::fromLatin1(kEditNames[size_t(param)]));
        // The main view shows these values through the track bars only.
        edits[size_t(param)]->hide();
        // Every text change, including one made by setText from outside, goes through editChanged.
        connect(edits[size_t(param)], &QLineEdit::textChanged, this, [this, param] { editChanged(param); });
    }
    for (int id = 0; id < tbl::TrackBarCount; ++id) {
        const tbl::TrackBarInfo &info = tbl::trackBarInfo(id);
        auto *bar = named(new QSlider(Qt::Horizontal, this), info.trackBar);
        bar->setRange(info.min, info.max);
        // Bars start at their design position until the table sets the edits.
        bar->setValue(info.designPosition);
        bar->setMinimumWidth(260);
        auto *label = named(new QLabel(this), info.label);
        label->setMinimumWidth(56);
        trackBars[size_t(id)] = bar;
        trackBarLabels[size_t(id)] = label;
        auto *caption = new QLabel(QString::fromLatin1(kCaptions[size_t(id)]), this);
        caption->setObjectName(QString::fromLatin1(kCaptionNames[size_t(id)]));
        grid->addWidget(caption, id, 0);
        grid->addWidget(bar, id, 1);
        grid->addWidget(label, id, 2);
        connect(bar, &QSlider::valueChanged, this, [this, id](int position) { trackBarChanged(id, position); });
        // The filter lets the panel see wheel, press, key and focus events, so it can group wheel
        // steps into one edit.
        bar->installEventFilter(this);
        // A drag is one edit from press to release; trackBarChanged skips its own grouping while
        // the slider is down.
        connect(bar, &QSlider::sliderPressed, this, [this] {
            if (table_)
                table_->beginEdit();
        });
        connect(bar, &QSlider::sliderReleased, this, [this] {
            if (table_)
                table_->endEdit();
        });
    }
    // The empty fourth column takes the spare width, so the bars keep their size.
    grid->setColumnStretch(3, 1);
}

void ParameterPanel::bind(Table &table)
{
    table_ = &table;
}

bool ParameterPanel::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // Consecutive wheel steps on one bar share one beginEdit; turning another bar first closes the
    // previous run.
    if (type == QEvent::Wheel && table_) {
        if (wheelBar_ != watched) {
            endWheelEdit();
            wheelBar_ = watched;
            table_->beginEdit();
        }
        // The timer is made once, on the first wheel step after bind.
        if (!wheelGap_) {
            wheelGap_ = new QTimer(this);
            wheelGap_->setSingleShot(true);
            wheelGap_->setInterval(kWheelGapMs);
            connect(wheelGap_, &QTimer::timeout, this, &ParameterPanel::endWheelEdit);
        }
        // Each step restarts the single-shot timer, so the run ends after kWheelGapMs without a
        // wheel event.
        wheelGap_->start();
    } else if (type == QEvent::MouseButtonPress || type == QEvent::KeyPress || type == QEvent::FocusOut) {
        endWheelEdit(); // another gesture begins
    }
    // Events are never consumed, so the slider still handles them.
    return QGroupBox::eventFilter(watched, event);
}

void ParameterPanel::endWheelEdit()
{
    // The guard keeps endEdit to one call per wheel run's beginEdit.
    if (!wheelBar_)
        return;
    wheelBar_ = nullptr;
    if (wheelGap_)
        wheelGap_->stop();
    if (table_)
        table_->endEdit();
}

QString ParameterPanel::text(int param) const
{
    return edits.at(size_t(param))->text();
}

void ParameterPanel::setText(int param, const QString &text)
{
    edits.at(size_t(param))->setText(text);
}

void ParameterPanel::trackBarChanged(int id, int position)
{
    // The unit gets every parameter change: a step of the bar is one edit, a
    // drag one edit from press to release.
    std::optional<TableEdit> step;
    // A step that is not part of a drag gets its own TableEdit, held until this method returns.
    if (table_ && !trackBars[size_t(id)]->isSliderDown())
        step.emplace(*table_);
    showLabels(id, position);
    const int param = tbl::trackBarInfo(id).param;
    const QString text = tbl::trackBarEditText(position);
    // The text is written only when it differs. The write fires editChanged, which sets the bar
    // again under a signal blocker, so no loop results.
    if (edits[size_t(param)]->text() != text)
        edits[size_t(param)]->setText(text);
    if (table_)
        table_->readParameter(1, param);
}

void ParameterPanel::showLabels(int id, int value)
{
    trackBarLabels[size_t(id)]->setText(tbl::trackBarLabelText(id, value));
    if (id == tbl::TrackBarMafSm)
        emit smoothingChanged(value);
}

void ParameterPanel::editChanged(int param)
{
    // The box follows the table (a read, a file, undo). Its bar goes as near
    // as its range allows but does not write back: a value outside the bar's
    // range (a sampling time of 2 from the unit) must reach the unit again
    // unchanged. The labels tell the box's own value.
    const QString text = edits[size_t(param)]->text();
    for (int id = 0; id < tbl::TrackBarCount; ++id) {
        if (tbl::trackBarInfo(id).param != param)
            continue;
        bool ok = false;
        // Bars whose position cannot be derived from the text are left where they are.
        const int position = tbl::trackBarPositionFromText(id, text, &ok);
        if (!ok)
            continue;
        {
            // Blocking stops setValue from reaching trackBarChanged, which would write the bar's
            // clamped value back to the edit and the table.
            const QSignalBlocker blocker(trackBars[size_t(id)]);
            trackBars[size_t(id)]->setValue(position);
        }
        // The label shows the text's leading integer rather than the bar's position, so a value
        // outside the range, such as 2, appears as it is.
        showLabels(id, tbl::parseLeadingInt(text));
    }
}
