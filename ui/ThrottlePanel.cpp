/*
 * Builds the dashboard's throttle panel as a grid of named labels placed from kPlaces, keeps their
 * texts in step with the table through an observer, and handles the choice of edit mode through an
 * exclusive action group. A mode can come from the menu, from chooseMode, or from a click or
 * double click on a label caught by eventFilter. Each of these ends in actionTriggered, which
 * records mode_, redoes the highlight and the values, and emits modeSelected. Labels are looked up
 * by object name every time, so the names in kPlaces, the gesture table and kma's label lists must
 * match.
 */
#include "ui/ThrottlePanel.h"

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>

#include "table/Table.h"

namespace {
// Where each label sits: row, column, and the caption above a value label.
struct Place {
    const char *name;
    int row, column;
    const char *caption;
};
// A label with a caption has the caption at the given row and its value one row below. A label
// without one is placed at that row, moved one row down in rows 0 and 2 so it lines up with the
// captioned values.
const Place kPlaces[] = {
    {"LabelMain", 0, 0, nullptr},         {"LabelMainMax", 0, 1, "Max"},      {"LabelKick", 0, 2, "Kick"},
    {"LabelMainMin", 0, 3, "Min"},        {"LabelAux", 2, 0, nullptr},        {"LabelAuxMax", 2, 1, "Aux Max"},
    {"LabelAuxMin", 2, 2, "Aux Min"},     {"LabelIdleSw", 4, 0, nullptr},     {"LabelIdleSwValue", 4, 1, nullptr},
    {"LabelFullSw", 4, 2, nullptr},       {"LabelFullSwValue", 4, 3, nullptr}, {"LabelSmoothTPSSignal", 5, 0, nullptr},
    {"LabelRefVoltage", 5, 3, nullptr},
};
const QColor kHighlight(233, 22, 22);
} // namespace

ThrottlePanel::ThrottlePanel(Table &table, QWidget *parent) : QWidget(parent), table_(table)
{
    setObjectName(QStringLiteral("ThrottlePanel"));
    // Whatever changed the image (a read, a file, undo, a preset), the values follow.
    table.observe([panel = QPointer<ThrottlePanel>(this)](TableChange) {
        if (panel)
            panel->refreshValues();
    });
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(6, 2, 6, 2);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(1);
    for (const Place &p : kPlaces) {
        auto *l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(p.name));
        // Every label sends its mouse events to eventFilter, which handles the edit gestures.
        l->installEventFilter(this);
        // Values keep a steady column; the smoothing text follows its length.
        if (qstrcmp(p.name, "LabelSmoothTPSSignal") != 0)
            l->setMinimumWidth(54);
        if (p.caption) {
            auto *c = new QLabel(QString::fromLatin1(p.caption), this);
            c->setStyleSheet(QStringLiteral("color: palette(mid);"));
            grid->addWidget(c, p.row, p.column, Qt::AlignBottom);
            grid->addWidget(l, p.row + 1, p.column);
        } else {
            // The smoothing text is long in Russian: three columns.
            const int span = p.row == 5 && p.column == 0 ? 3 : 1;
            // LabelMain at row 0 lands in grid row 1, level with LabelMainMax below its "Max"
            // caption; LabelAux likewise goes from row 2 to row 3.
            grid->addWidget(l, p.row == 0 || p.row == 2 ? p.row + 1 : p.row, p.column, 1, span);
        }
    }
    label(QStringLiteral("LabelMain"))->setText(QStringLiteral("Main"));
    label(QStringLiteral("LabelAux"))->setText(QStringLiteral("Aux"));
    label(QStringLiteral("LabelIdleSw"))->setText(QStringLiteral("Idle SW"));
    label(QStringLiteral("LabelFullSw"))->setText(QStringLiteral("Full SW"));
    for (const char *caption : {"LabelMain", "LabelIdleSw", "LabelFullSw"})
        label(QString::fromLatin1(caption))->setToolTip(QStringLiteral("Click to edit"));
    for (const QString &name : kma::valueLabels())
        label(name)->setToolTip(QStringLiteral("Double click to edit"));

    ActionEdit = new QMenu(QStringLiteral("Main"), this);
    ActionEdit->setObjectName(QStringLiteral("ActionEditMenu"));
    ActionEdit->menuAction()->setObjectName(QStringLiteral("ActionEdit"));
    group_ = new QActionGroup(this);
    // Because the group is exclusive, checking one mode unchecks the others.
    group_->setExclusive(true);
    for (int mode = 0; mode < kma::kEditModes; ++mode) {
        auto *a = new QAction(kma::editCaption(mode), this);
        a->setObjectName(QString::fromLatin1(kma::editActionName(mode)));
        a->setCheckable(true);
        group_->addAction(a);
        // actions_ is indexed by mode number, independent of the menu order set below.
        actions_[size_t(mode)] = a;
    }
    for (int mode : kma::kMenuOrder)
        ActionEdit->addAction(actions_[size_t(mode)]);
    // Mode 0 is checked at start to match mode_'s initial value of 0.
    actions_[0]->setChecked(true);
    connect(group_, &QActionGroup::triggered, this, &ThrottlePanel::actionTriggered);
    // These are called directly because no action has been triggered yet.
    highlight();
    refreshValues();
}

QLabel *ThrottlePanel::label(const QString &name) const
{
    // Only the panel's direct children are searched, matched by object name; every label is
    // created with the panel as parent.
    return findChild<QLabel *>(name, Qt::FindDirectChildrenOnly);
}

void ThrottlePanel::chooseMode(int mode)
{
    // Out-of-range modes are clamped: -1 becomes 0, and anything past the end becomes the last
    // mode.
    QAction *a = actions_[size_t(tbl::clampInt(mode, 0, kma::kEditModes - 1))];
    a->setChecked(true);
    // setChecked emits no triggered signal, so the handler is called directly.
    actionTriggered(a);
}

void ThrottlePanel::actionTriggered(QAction *action)
{
    ActionEdit->setTitle(action->text());
    // A linear search; an action that is not in actions_ leaves mode_ unchanged.
    for (int mode = 0; mode < kma::kEditModes; ++mode)
        if (actions_[size_t(mode)] == action)
            mode_ = mode;
    highlight();
    refreshValues();
    emit modeSelected(mode_);
}

void ThrottlePanel::setRussian(bool russian)
{
    russian_ = russian;
    // Action 8's caption is the only one changed with the language here.
    actions_[8]->setText(kma::editCaption(8, russian));
    if (mode_ == 8)
        ActionEdit->setTitle(actions_[8]->text());
    // The smoothing label is redrawn in the new language from the stored percent.
    setSmoothing(smoothing_);
}

void ThrottlePanel::setSmoothing(int percent)
{
    smoothing_ = percent;
    // The percent is kept so that later refreshes and language changes can redraw this label.
    label(QStringLiteral("LabelSmoothTPSSignal"))->setText(kma::smoothingLabel(percent, russian_));
}

void ThrottlePanel::refreshValues()
{
    // The smoothing label is not among the table's values; it is redrawn from smoothing_ at the
    // end.
    const kma::PanelValues v = kma::panelValues(table_);
    label(QStringLiteral("LabelMainMax"))->setText(v.max);
    label(QStringLiteral("LabelMainMin"))->setText(v.min);
    label(QStringLiteral("LabelKick"))->setText(v.kick);
    label(QStringLiteral("LabelIdleSwValue"))->setText(v.idleSwitch);
    label(QStringLiteral("LabelFullSwValue"))->setText(v.fullSwitch);
    label(QStringLiteral("LabelAuxMin"))->setText(v.auxMin);
    label(QStringLiteral("LabelAuxMax"))->setText(v.auxMax);
    label(QStringLiteral("LabelRefVoltage"))->setText(v.ref);
    setSmoothing(smoothing_);
}

void ThrottlePanel::highlight()
{
    const QStringList lit = kma::highlightedLabels(mode_);
    const QString selected = kma::selectedValueLabel(mode_);
    const QFont base = label(QStringLiteral("LabelMain"))->font();
    for (const QString &name : kma::panelLabels()) {
        QLabel *l = label(name);
        // Each label starts from the panel's own palette, so a label lit under the previous mode
        // loses its red.
        QPalette palette = this->palette();
        if (lit.contains(name))
            palette.setColor(QPalette::WindowText, kHighlight);
        l->setPalette(palette);
        // Captions get only the colour; value labels also get bold or italic.
        if (!kma::valueLabels().contains(name))
            continue;
        // Starting each time from LabelMain's font keeps bold and italic from building up across
        // mode changes.
        QFont font = base;
        font.setBold(name == selected);
        font.setItalic(name != selected);
        l->setFont(font);
    }
}

bool ThrottlePanel::eventFilter(QObject *watched, QEvent *event)
{
    // A click counts on release, so the press itself is left alone.
    const bool click = event->type() == QEvent::MouseButtonRelease;
    const bool doubleClick = event->type() == QEvent::MouseButtonDblClick;
    if ((click || doubleClick) && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        const QString name = watched->objectName();
        // Captions answer a click, values a double click (the switch values both).
        struct Gesture {
            const char *label;
            bool onClick;
            bool onDoubleClick;
            int mode;
        };
        static const Gesture kGestures[] = {
            {"LabelMain", true, false, EditMain},           {"LabelIdleSw", true, false, EditIdleSw},
            {"LabelIdleSwValue", true, true, EditIdleSw},   {"LabelFullSw", true, false, EditFullSw},
            {"LabelFullSwValue", true, true, EditFullSw},   {"LabelMainMax", false, true, EditMax},
            {"LabelMainMin", false, true, EditMin},         {"LabelKick", false, true, EditKick},
            {"LabelAuxMax", false, true, EditAuxMax},       {"LabelAuxMin", false, true, EditAuxMin},
            {"LabelSmoothTPSSignal", false, true, EditSmoothing}, {"LabelRefVoltage", false, true, EditRefVoltage},
        };
        for (const Gesture &g : kGestures) {
            // The switch values match on both click and double click. A double click on a caption
            // matches nothing, although the release of its first click has already matched.
            if (name == QLatin1String(g.label) && ((click && g.onClick) || (doubleClick && g.onDoubleClick))) {
                chooseMode(g.mode);
                // The gesture is consumed, so the label itself does not receive it.
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ThrottlePanel::retranslate(bool english)
{
    setRussian(!english);
    // Choosing the smoothing mode again reruns actionTriggered, which retitles the menu from the
    // new caption and emits modeSelected again.
    if (mode() == EditSmoothing)
        chooseMode(EditSmoothing);
}
