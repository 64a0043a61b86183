/*
 * Builds the autotuning setup page and connects it to the log and to the O2 reference controls
 * that live on another page. The constructor only creates the widgets and restores the limit and
 * lag settings. bind must come next: it stores the log and the reference controls, then wires each
 * control. Slider moves go into o2Setpoints_, and showO2Setpoints writes the resulting ranges,
 * positions and labels back with signals blocked. sendToLog pushes the bars, the lag and the
 * warm-engine choice into the log. saveState and loadState carry the bars, the forced-idle fields
 * and their copies through the program state words.
 */
#include "ui/AutotuningSetupPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include "log/Autotune.h"
#include "log/Log.h"
#include "log/OxygenSensor.h"
#include "log/O2TargetGrid.h"
#include "table/TableCommon.h"
#include "ui/ProgramState.h"
#include "ui/AdvancedPages.h"
#include "ui/Widgets.h"

namespace {
// Cells of the O2 target grid take as many digits as their mask has places.
class O2GridDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Each cell allows at most as many digits as its edit mask has '9' characters. A mask with
    // three of them accepts 0 to 3 digits. An editor that is not a line edit is returned without a
    // validator.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        auto *edit = qobject_cast<QLineEdit *>(QStyledItemDelegate::createEditor(parent, option, index));
        if (edit) {
            const int places = int(O2TargetGrid::editMask(index.column(), index.row()).count(QLatin1Char('9')));
            edit->setValidator(new QRegularExpressionValidator(
                QRegularExpression(QStringLiteral("\\d{0,%1}").arg(places)), edit));
        }
        return edit;
    }
};
} // namespace

AutotuningSetupPage::AutotuningSetupPage(const QColor &tpsAxis, const QColor &rpmAxis, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TabSheetAutotuningSetup"));
    auto *row = new QHBoxLayout(this);

    auto *options = named(new QGroupBox(QStringLiteral("Live autotuning"), this), "GroupBoxAutotuning");
    auto *form = new QGridLayout(options);
    // Its changes go straight to the log as the maximum MAF spread once bind has run, not through
    // sendToLog.
    UpDown1 = named(new QSpinBox(options), "UpDown1");
    UpDown1->setRange(0, 255);
    UpDown1->setValue(10);
    // These fields accept zero to five digits, so saveState may meet an empty field and reads its
    // leading integer.
    auto digitsEdit = [&](const char *objectName, const char *text) {
        auto *edit = named(new QLineEdit(QString::fromLatin1(text), options), objectName);
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,5}")), edit));
        edit->setMaximumWidth(70);
        return edit;
    };
    MaskEditForcedIdleRpm = digitsEdit("MaskEditForcedIdleRpm", "1200");
    MaskEditForcedIdleTps = digitsEdit("MaskEditForcedIdleTps", "2");
    TrackBarB = verticalBar(options, "TrackBarB", 1, 1000, 1000);
    TrackBarT = verticalBar(options, "TrackBarT", 10, 1000, 1000);
    LabelTrackBarB = named(new QLabel(options), "LabelTrackBarB");
    LabelTrackBarT = named(new QLabel(options), "LabelTrackBarT");
    CheckBoxWotCorr = named(new QCheckBox(QString::fromUtf8("MAF smoothing/сглаживание"), options), "CheckBoxWotCorr");
    CheckBoxWotCorr->setChecked(false);
    CheckBoxWotCorr->hide();
    form->addWidget(named(new QLabel(QStringLiteral("Max MAF spread"), options), "LabelMaxSpread"), 0, 0);
    form->addWidget(UpDown1, 0, 1);
    form->addWidget(named(new QLabel(QStringLiteral("Forced idle from, rpm"), options), "LabelForcedIdleRpm"), 1, 0);
    form->addWidget(MaskEditForcedIdleRpm, 1, 1);
    form->addWidget(named(new QLabel(QStringLiteral("Forced idle up to TPS, %"), options), "LabelForcedIdleTps"), 2, 0);
    form->addWidget(MaskEditForcedIdleTps, 2, 1);
    // What autotuning may do at most, and how long the sensor trails the
    // mixture; kept for the user between sessions.
    auto spin = [&](const char *objectName, int min, int max, int step, const char *suffix) {
        auto *box = named(new QSpinBox(options), objectName);
        box->setRange(min, max);
        box->setSingleStep(step);
        box->setSuffix(QString::fromLatin1(suffix));
        return box;
    };
    SpinBoxLiveLimit = spin("SpinBoxLiveLimit", 1, 100, 1, " %");
    SpinBoxCommitLimit = spin("SpinBoxCommitLimit", 1, 50, 1, " %");
    // 0 stands for the chosen sensor type's own lag.
    SpinBoxSensorLag = spin("SpinBoxSensorLag", 0, 2000, 10, " ms");
    SpinBoxSensorLag->setSpecialValueText(QStringLiteral("by sensor"));
    // Settings are read once here. A missing key falls back to the defaults of autotune::Limits, 0
    // for the lag (shown as "by sensor") and true for waiting for a warm engine. Later changes are
    // written back in bind.
    const QSettings settings = programSettings();
    const autotune::Limits defaults;
    SpinBoxLiveLimit->setValue(settings.value(QStringLiteral("autotuning/liveLimitPercent"), defaults.livePercent).toInt());
    SpinBoxCommitLimit->setValue(
        settings.value(QStringLiteral("autotuning/commitLimitPercent"), defaults.commitPercent).toInt());
    SpinBoxSensorLag->setValue(settings.value(QStringLiteral("autotuning/sensorLagMs"), 0).toInt());
    form->addWidget(named(new QLabel(QStringLiteral("Live correction up to"), options), "LabelLiveLimit"), 3, 0);
    form->addWidget(SpinBoxLiveLimit, 3, 1);
    form->addWidget(named(new QLabel(QStringLiteral("One store up to"), options), "LabelCommitLimit"), 4, 0);
    form->addWidget(SpinBoxCommitLimit, 4, 1);
    form->addWidget(named(new QLabel(QStringLiteral("O2 sensor lag"), options), "LabelSensorLag"), 5, 0);
    form->addWidget(SpinBoxSensorLag, 5, 1);
    CheckBoxWaitWarm = named(new QCheckBox(QStringLiteral("Wait for a warm engine"), options), "CheckBoxWaitWarm");
    CheckBoxWaitWarm->setChecked(settings.value(QStringLiteral("autotuning/waitForWarmEngine"), true).toBool());
    form->addWidget(CheckBoxWaitWarm, 6, 0, 1, 2);
    form->addWidget(CheckBoxWotCorr, 7, 0, 1, 2);
    auto *bars = new QGridLayout;
    bars->addWidget(named(new QLabel(QStringLiteral("Fast"), options), "LabelFast"), 0, 0, Qt::AlignHCenter);
    bars->addWidget(named(new QLabel(QStringLiteral("Fine"), options), "LabelFine"), 0, 1, Qt::AlignHCenter);
    bars->addWidget(TrackBarB, 1, 0, Qt::AlignHCenter);
    bars->addWidget(TrackBarT, 1, 1, Qt::AlignHCenter);
    bars->addWidget(LabelTrackBarB, 2, 0, Qt::AlignHCenter);
    bars->addWidget(LabelTrackBarT, 2, 1, Qt::AlignHCenter);
    // The stretch on row 9 takes the spare height, so the rows above stay at the top of the group.
    form->addLayout(bars, 8, 0, 1, 2);
    form->setRowStretch(9, 1);
    // The options with the O2 target below them: side by side the page
    // would not fit a small or strongly scaled screen.
    auto *optionsColumn = new QVBoxLayout;
    optionsColumn->addWidget(options);
    row->addLayout(optionsColumn);

    GroupBoxO2Target = named(new QGroupBox(QStringLiteral("O2 target"), this), "GroupBoxO2Target");
    auto *targetGrid = new QGridLayout(GroupBoxO2Target);
    TrackBarLogO2Target = verticalBar(GroupBoxO2Target, "TrackBarLogO2Target", 0, 255, 127);
    LabelRefO2Log = named(new QLabel(GroupBoxO2Target), "LabelRefO2Log");
    LabelLogMixtuePercent = named(new QLabel(GroupBoxO2Target), "LabelLogMixtuePercent");
    for (QLabel *label : {LabelRefO2Log, LabelLogMixtuePercent})
        label->setMinimumWidth(48);
    targetGrid->addWidget(TrackBarLogO2Target, 0, 0, 3, 1, Qt::AlignHCenter);
    targetGrid->addWidget(LabelRefO2Log, 0, 1);
    targetGrid->addWidget(LabelLogMixtuePercent, 1, 1);
    targetGrid->setRowStretch(2, 1);
    optionsColumn->addWidget(GroupBoxO2Target, 0, Qt::AlignLeft);
    optionsColumn->addStretch(1);

    auto *table = named(new QGroupBox(QStringLiteral("O2 target table (TPS % by rpm)"), this), "GroupBoxO2Table");
    auto *tableColumn = new QVBoxLayout(table);
    // Headers are hidden because the axes are cells of the grid itself, coloured by their kind
    // below.
    StringGridO2Table = named(new QTableWidget(O2TargetGrid::kRows, O2TargetGrid::kCols, table), "StringGridO2Table");
    StringGridO2Table->horizontalHeader()->hide();
    StringGridO2Table->verticalHeader()->hide();
    StringGridO2Table->horizontalHeader()->setDefaultSectionSize(46);
    StringGridO2Table->verticalHeader()->setDefaultSectionSize(24);
    StringGridO2Table->setItemDelegate(new O2GridDelegate(StringGridO2Table));
    // Every cell gets an item, so fillGrid and the itemChanged handler can rely on item(row, col)
    // existing. Axis cells take the caller's colours, the corner is grey, and cells that
    // O2TargetGrid marks as not editable lose the editable flag.
    for (int row = 0; row < O2TargetGrid::kRows; ++row) {
        for (int col = 0; col < O2TargetGrid::kCols; ++col) {
            auto *item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
            switch (O2TargetGrid::kind(col, row)) {
            case O2TargetGrid::Cell::TpsAxis:
                item->setBackground(tpsAxis);
                break;
            case O2TargetGrid::Cell::RpmAxis:
                item->setBackground(rpmAxis);
                break;
            case O2TargetGrid::Cell::Corner:
                item->setBackground(QColor(128, 128, 128));
                break;
            case O2TargetGrid::Cell::Value:
                break;
            }
            if (!O2TargetGrid::editable(col, row))
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            StringGridO2Table->setItem(row, col, item);
        }
    }
    // With the scroll bars off, AdjustToContents and a fixed size policy, the grid takes exactly
    // the size of its cells.
    StringGridO2Table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StringGridO2Table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StringGridO2Table->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    StringGridO2Table->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *fillRow = new QHBoxLayout;
    // This field has no validator. The key filter installed in bind decides which characters it
    // accepts.
    MaskEditO2REF = named(new QLineEdit(QStringLiteral("30"), table), "MaskEditO2REF");
    MaskEditO2REF->setMaximumWidth(70);
        ButtonFillLoadTableWithO2RefValue = named(new QPushButton(QStringLiteral("Fill with O2Ref"), table),
                                              "ButtonFillLoadTableWithO2RefValue");
    fillRow->addWidget(named(new QLabel(QStringLiteral("O2Ref"), table), "LabelO2RefFill"));
    fillRow->addWidget(MaskEditO2REF);
    fillRow->addWidget(ButtonFillLoadTableWithO2RefValue);
    fillRow->addStretch(1);
    // What each axis of the grid is: its last row holds engine speeds, its
    // first column throttle openings, both typed in by the user.
    // Headings over and under the grid, not beside it: the page keeps its width.
    auto *headed = new QVBoxLayout;
    headed->setSpacing(2);
    headed->addWidget(named(new QLabel(QString::fromUtf8("↓ TPS, %"), table), "LabelO2TableTps"));
    headed->addWidget(StringGridO2Table);
    headed->addWidget(named(new QLabel(QString::fromUtf8("Engine speed, rpm →"), table), "LabelO2TableRpm"));
    tableColumn->addLayout(headed);
    tableColumn->addLayout(fillRow);
    row->addWidget(table, 0, Qt::AlignTop);
    row->addStretch(1);

}

void AutotuningSetupPage::bind(Log &log, const O2Reference &reference)
{
    // The reference struct is copied, and the widgets it points to belong to another page.
    // sensorChosen, selectCell and eventFilter use these members, so they work only after this
    // call.
    log_ = &log;
    reference_ = reference;
    o2Setpoints_.bindLog(&log);
    {
        // The sensor's set points keep their design positions until the user picks a sensor.
        const QSignalBlocker blocker(reference.sensor);
        reference.sensor->clear();
        reference.sensor->addItems(o2::sensorNames());
        reference.sensor->setCurrentIndex(o2::kDefaultType);
    }
    connect(reference.sensor, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &AutotuningSetupPage::sensorChosen);
    // Each slider move updates o2Setpoints_, and showO2Setpoints then sets both bars silently, so
    // the new ranges and positions do not call back into these handlers.
    connect(reference.reference, &QSlider::valueChanged, this, [this](int position) {
        o2Setpoints_.referencePositionChanged(position);
        showO2Setpoints();
    });
    connect(TrackBarLogO2Target, &QSlider::valueChanged, this, [this](int position) {
        o2Setpoints_.targetPositionChanged(position);
        showO2Setpoints();
    });
    // The labels of both bars show from the start.
    o2Setpoints_.referencePositionChanged(reference.reference->value());
    showO2Setpoints();
    o2Setpoints_.targetPositionChanged(TrackBarLogO2Target->value());
    showO2Setpoints();
    MaskEditO2REF->installEventFilter(this);
    // The spin box goes straight to the log, with no settings key and no sendToLog.
    connect(UpDown1, QOverload<int>::of(&QSpinBox::valueChanged), this, [this](int v) { log_->setMaxMafSpread(v); });
    connect(TrackBarB, &QSlider::valueChanged, this, &AutotuningSetupPage::sendToLog);
    connect(TrackBarT, &QSlider::valueChanged, this, &AutotuningSetupPage::sendToLog);
    connect(ButtonFillLoadTableWithO2RefValue, &QPushButton::clicked, this, &AutotuningSetupPage::fillGrid);
    // Each limit or lag change is stored at once under its key and then resent to the log together
    // with the bars.
    auto keep = [this](QSpinBox *box, const char *key) {
        connect(box, QOverload<int>::of(&QSpinBox::valueChanged), this, [this, key](int v) {
            programSettings().setValue(QString::fromLatin1(key), v);
            sendToLog();
        });
    };
    keep(SpinBoxLiveLimit, "autotuning/liveLimitPercent");
    keep(SpinBoxCommitLimit, "autotuning/commitLimitPercent");
    keep(SpinBoxSensorLag, "autotuning/sensorLagMs");
    connect(CheckBoxWaitWarm, &QCheckBox::toggled, this, [this](bool on) {
        programSettings().setValue(QStringLiteral("autotuning/waitForWarmEngine"), on);
        sendToLog();
    });
    connect(StringGridO2Table, &QTableWidget::currentCellChanged, this,
            [this](int row, int column, int, int) { selectCell(row, column); });
    connect(StringGridO2Table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        // Text the user types reaches grid_ here. fillGrid blocks these signals, so its own writes
        // do not come back.
        grid_.setText(item->column(), item->row(), item->text());
    });
    // This pushes the restored lag, the warm-engine choice and the bar values to the log once
    // wiring is done.
    sendToLog();
}

void AutotuningSetupPage::sendToLog()
{
    // The raw bar positions are kept as copies for saveState, while the labels and the log get
    // barValue, which derives a value from the bar.
    trackBarBCopy = TrackBarB->value();
    trackBarTCopy = TrackBarT->value();
    LabelTrackBarB->setText(QString::number(barValue(TrackBarB)));
    LabelTrackBarT->setText(QString::number(barValue(TrackBarT)));
    // Before bind there is no log, so only the copies and the labels are updated.
    if (!log_)
        return;
    log_->setTrackBarB(barValue(TrackBarB));
    log_->setTrackBarT(barValue(TrackBarT));
    // A lag of 0 ("by sensor") is sent as -1, and 250 ms is sent as 250.
    log_->setSensorLagMs(SpinBoxSensorLag->value() > 0 ? SpinBoxSensorLag->value() : -1);
    log_->setWaitForWarmEngine(CheckBoxWaitWarm->isChecked());
}

autotune::Limits AutotuningSetupPage::limits() const
{
    // Only the two percentages come from the page, and the other fields keep their Limits
    // defaults.
    autotune::Limits limits;
    limits.livePercent = SpinBoxLiveLimit->value();
    limits.commitPercent = SpinBoxCommitLimit->value();
    return limits;
}

void AutotuningSetupPage::fillGrid()
{
    // grid_ parses the O2Ref text and fills its cells. Every cell's text is then copied into the
    // table with signals blocked, so itemChanged does not write each text back into grid_.
    grid_.fill(MaskEditO2REF->text());
    const QSignalBlocker blocker(StringGridO2Table);
    for (int row = 0; row < O2TargetGrid::kRows; ++row)
        for (int col = 0; col < O2TargetGrid::kCols; ++col)
            StringGridO2Table->item(row, col)->setText(grid_.text(col, row));
}

void AutotuningSetupPage::selectCell(int row, int column)
{
    // The hint depends on the cell and on the sensor type currently chosen. Clearing comes after
    // setting, so when grid_ reports hints as not shown, the tooltip ends up empty even if a hint
    // was just set.
    const std::optional<QString> hint = grid_.selectCell(column, row, reference_.sensor->currentIndex());
    if (hint)
        StringGridO2Table->setToolTip(*hint);
    if (!grid_.hintsShown())
        StringGridO2Table->setToolTip(QString());
}

bool AutotuningSetupPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == MaskEditO2REF && event->type() == QEvent::KeyPress) {
        // Keys that type a character are checked; editing keys such as the
        // arrows and Delete type none and pass.
        auto *key = static_cast<QKeyEvent *>(event);
        // Returning true drops the key. Delete always passes, and so does any key whose text is
        // empty.
        if (key->key() != Qt::Key_Delete && !key->text().isEmpty() && !o2::o2RefKeyAccepted(key->text().at(0)))
            return true;
    } else if (watched == MaskEditO2REF && event->type() == QEvent::Enter) {
        // Each time the mouse enters the field, the tooltip is worked out again from its text and
        // the current sensor. With no hint, the previous tooltip stays.
        if (const std::optional<QString> hint = o2::hintForText(MaskEditO2REF->text(), reference_.sensor->currentIndex()))
            MaskEditO2REF->setToolTip(*hint);
    }
    return QWidget::eventFilter(watched, event);
}

void AutotuningSetupPage::saveState(ProgramState &state) const
{
    auto &w = state.words;
    w[ProgramState::Delta] = UpDown1->value();
    w[ProgramState::TrackBarB] = TrackBarB->value();
    w[ProgramState::TrackBarT] = TrackBarT->value();
    // The forced-idle fields are stored by their leading integer, so "1200" becomes 1200.
    w[ProgramState::ForcedIdleRpm] = tbl::parseLeadingInt(MaskEditForcedIdleRpm->text());
    w[ProgramState::ForcedIdleTps] = tbl::parseLeadingInt(MaskEditForcedIdleTps->text());
    // The spare value is saved unchanged from what loadState read.
    w[ProgramState::Spare] = spareSetting_;
    w[ProgramState::TrackBarBCopy] = trackBarBCopy;
    w[ProgramState::TrackBarTCopy] = trackBarTCopy;
}

void AutotuningSetupPage::loadState(ProgramStateReader &reader)
{
    // Each word is applied only when the reader has it within range. For the bars that is the
    // range read from the bar widget itself. The spread is set silently, so the log is not told of
    // it here.
    if (reader.has(ProgramState::Delta, UpDown1->minimum(), UpDown1->maximum())) {
        const QSignalBlocker blocker(UpDown1);
        UpDown1->setValue(reader.value(ProgramState::Delta));
    }
    // Setting a bar to a new value runs sendToLog, which overwrites the copies. The saved copies
    // are therefore loaded last, after both bars.
    if (reader.has(ProgramState::TrackBarB, TrackBarB))
        TrackBarB->setValue(reader.value(ProgramState::TrackBarB));
    if (reader.has(ProgramState::TrackBarT, TrackBarT))
        TrackBarT->setValue(reader.value(ProgramState::TrackBarT));
    if (reader.has(ProgramState::ForcedIdleRpm, 0, 65535))
        MaskEditForcedIdleRpm->setText(QString::number(reader.value(ProgramState::ForcedIdleRpm)));
    if (reader.has(ProgramState::ForcedIdleTps, 0, 65535))
        MaskEditForcedIdleTps->setText(QString::number(reader.value(ProgramState::ForcedIdleTps)));
    if (reader.has(ProgramState::Spare, 0, 65535))
        spareSetting_ = reader.value(ProgramState::Spare);
    if (reader.has(ProgramState::TrackBarBCopy, TrackBarB))
        trackBarBCopy = reader.value(ProgramState::TrackBarBCopy);
    if (reader.has(ProgramState::TrackBarTCopy, TrackBarT))
        trackBarTCopy = reader.value(ProgramState::TrackBarTCopy);
}

void AutotuningSetupPage::showO2Setpoints()
{
    // The bars get their range and position with signals blocked, so their valueChanged handlers
    // do not feed these values back into o2Setpoints_.
    auto setSilently = [](QSlider *bar, const VerticalBar &to) {
        const QSignalBlocker blocker(bar);
        bar->setRange(to.min, to.max);
        bar->setValue(to.position);
    };
    setSilently(reference_.reference, o2Setpoints_.reference());
    setSilently(TrackBarLogO2Target, o2Setpoints_.target());
    // The first three labels belong to the reference page, and the last two to this page's O2
    // target box.
    reference_.refO2->setText(o2Setpoints_.labelRefO2);
    reference_.logO2RefFromDash->setText(o2Setpoints_.labelLogO2RefFromDash);
    reference_.refO2FromDashInPercent->setText(o2Setpoints_.labelRefO2FromDashInPercent);
    LabelRefO2Log->setText(o2Setpoints_.labelRefO2Log);
    LabelLogMixtuePercent->setText(o2Setpoints_.labelLogMixturePercent);
}

void AutotuningSetupPage::sensorChosen()
{
    const int type = reference_.sensor->currentIndex();
    // An index of -1, as when the combo is empty, is ignored.
    if (type < 0)
        return;
    // log_ is used without a check, because this slot is connected only in bind, after log_ has
    // been set.
    log_->setSensorType(type);
    o2Setpoints_.sensorTypeChanged(type);
    showO2Setpoints();
    // The O2Ref field is replaced by the text o2Setpoints_ gives for the new sensor.
    MaskEditO2REF->setText(o2Setpoints_.o2RefEditText);
}
