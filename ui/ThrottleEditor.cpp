/*
 * Turns arrow keys and mouse drags on two panels into edits of the throttle table: the correction
 * panel is dragged vertically, the borders panel horizontally, and the window's edit mode picks
 * what moves (the smoothing slider, the reference voltage, the window start or the correction).
 * Each mouse gesture is bracketed by openEdit and closeEdit, which pair Table::beginEdit with
 * endEdit. startDrag stores the values at the press, so each move is computed from that snapshot
 * and not added up step by step. On release, released or the border handler decides whether the
 * image goes out through sendImage or the correction is applied through the supplied callback.
 */
#include "ui/ThrottleEditor.h"

#include <QMouseEvent>
#include <QSlider>

#include "table/Table.h"
#include "throttle/CorrectionWindow.h"

ThrottleEditor::ThrottleEditor(Table &table, CorrectionWindow &window, const ThrottleEditorControls &controls,
                               std::function<void()> applyCorrection, QObject *parent)
    : QObject(parent), table_(table), window_(window), c_(controls), applyCorrection_(std::move(applyCorrection))
{
    // From here on, both panels' mouse and hide events pass through eventFilter first.
    c_.corrPanel->installEventFilter(this);
    c_.bordersPanel->installEventFilter(this);
}

void ThrottleEditor::setReferenceVoltage(float volts)
{
    // This runs on every drag step and key step; sending the image is left to the release
    // handlers.
    table_.setReferenceVoltage(volts);
    table_.refresh();
}

void ThrottleEditor::arrowPressed(int key)
{
    const int mode = window_.editMode();
    const bool horizontal = key == Qt::Key_Left || key == Qt::Key_Right;
    // Right and Up count as +1, Left and Down as -1.
    const int sign = (key == Qt::Key_Right || key == Qt::Key_Up) ? 1 : -1;
    if (mode == EditSmoothing) {
        // Horizontal keys step smoothing by 10 and vertical keys by 1, so Right from 40 gives 50
        // and Down gives 39, before limitSmoothing bounds the result.
        c_.smoothing->setValue(kma::limitSmoothing(c_.smoothing->value() + (horizontal ? 10 * sign : sign)));
    } else if (mode == EditRefVoltage) {
        // Horizontal keys change the voltage by 1 V, vertical keys by 0.01 V.
        setReferenceVoltage(table_.referenceVoltage() + (horizontal ? 1.0f : 0.01f) * float(sign));
    } else if (horizontal) {
        window_.moveStart(window_.start() + sign);
    } else {
        window_.takeAuxSnapshot(); // the auxiliary modes only
        window_.setCorrection(window_.correction() + sign);
    }
}

void ThrottleEditor::released(bool vertical)
{
    const int mode = window_.editMode();
    // Smoothing and voltage keys only change local values; the image is sent when the key comes
    // up.
    if (mode == EditSmoothing || mode == EditRefVoltage) {
        table_.sendImage();
    } else if (window_.auxMode() && vertical) {
        // The pair keeps the step; the next one starts from it.
        window_.takeAuxSnapshot();
        table_.sendImage();
        // After the step is sent, the correction returns to zero so the next press starts from the
        // stepped table.
        window_.setCorrection(0);
    } else if (mode >= EditIdleSw && mode <= EditAuxMax && !vertical) {
        // A switch point or auxiliary end moved by the keys reaches the unit
        // when the key comes up, as it does from the border panel.
        table_.sendImage();
    } else if (vertical) {
        // In the remaining modes a vertical release hands the correction to the caller's callback;
        // a horizontal release does nothing.
        applyCorrection_();
    }
}

void ThrottleEditor::openEdit()
{
    // The guard keeps beginEdit and endEdit paired when a double click or a Hide arrives while an
    // edit is already open.
    if (editOpen_)
        return;
    editOpen_ = true;
    table_.beginEdit();
}

void ThrottleEditor::closeEdit()
{
    if (!editOpen_)
        return;
    editOpen_ = false;
    table_.endEdit();
}

void ThrottleEditor::startDrag(const QPoint &at)
{
    // The move handlers add an offset to these press-time copies, so moving back to the press
    // point restores the starting values.
    drag_ = {true, window_.correction(), c_.smoothing->value(), table_.referenceVoltage(), at, window_.start()};
}

bool ThrottleEditor::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type t = event->type();
    const bool mouse = t == QEvent::MouseButtonPress || t == QEvent::MouseMove || t == QEvent::MouseButtonRelease
                       || t == QEvent::MouseButtonDblClick;
    if (mouse && watched == c_.corrPanel && corrPanelEvent(event))
        return true;
    if (mouse && watched == c_.bordersPanel && bordersPanelEvent(event))
        return true;
    // A hidden panel never delivers the release, so the drag is dropped and the open edit is
    // closed here.
    if (t == QEvent::Hide && (watched == c_.corrPanel || watched == c_.bordersPanel)) {
        drag_.active = false;
        closeEdit();
    }
    return QObject::eventFilter(watched, event);
}

bool ThrottleEditor::corrPanelEvent(QEvent *event)
{
    const int mode = window_.editMode();
    auto *mouse = static_cast<QMouseEvent *>(event);
    const QPoint at = mouse->position().toPoint();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (mouse->button() != Qt::LeftButton)
            return false;
        openEdit();
        startDrag(at);
        window_.takeAuxSnapshot();
        return true;
    case QEvent::MouseMove: {
        if (!drag_.active || !(mouse->buttons() & Qt::LeftButton))
            return false;
        // One step per 10 px upwards; outside the panel the value goes back.
        const bool inside = c_.corrPanel->rect().contains(at);
        // Integer division truncates toward zero: 25 px up gives 2 steps, 9 px gives none, 15 px
        // down gives -1.
        const int steps = (drag_.pressAt.y() - at.y()) / 10;
        if (mode == EditSmoothing)
            c_.smoothing->setValue(kma::limitSmoothing(inside ? drag_.smoothing + steps : drag_.smoothing));
        else if (mode == EditRefVoltage)
            setReferenceVoltage(inside ? drag_.ref + 0.01f * float(steps) : drag_.ref);
        else
            window_.setCorrection(inside ? drag_.correction + steps : 0);
        // Outside the panel the correction drops to 0 rather than to its press value, while
        // smoothing and voltage return to their press values.
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (!drag_.active || mouse->button() != Qt::LeftButton)
            return false;
        drag_.active = false;
        // A release outside the panel commits nothing, but the edit still closes.
        if (c_.corrPanel->rect().contains(at))
            released(true);
        closeEdit();
        return true;
    default:
        return false;
    }
}

bool ThrottleEditor::bordersPanelEvent(QEvent *event)
{
    const int mode = window_.editMode();
    auto *mouse = static_cast<QMouseEvent *>(event);
    const QPoint at = mouse->position().toPoint();
    switch (event->type()) {
    case QEvent::MouseButtonDblClick: {
        openEdit();
        // A double click right of the middle steps up, left of it steps down.
        const int sign = at.x() >= c_.bordersPanel->width() / 2 ? 1 : -1;
        if (mode == EditSmoothing)
            c_.smoothing->setValue(kma::limitSmoothing(c_.smoothing->value() + sign));
        else if (mode == EditRefVoltage)
            setReferenceVoltage(table_.referenceVoltage() + 0.01f * float(sign));
        else
            window_.moveTo(table_.nextLearnedPoint(window_.start(), sign > 0));
        // The release that follows ends the edit.
        startDrag(at);
        return true;
    }
    case QEvent::MouseButtonPress:
        if (mouse->button() != Qt::LeftButton)
            return false;
        openEdit();
        startDrag(at);
        return true;
    case QEvent::MouseMove: {
        if (!drag_.active || !(mouse->buttons() & Qt::LeftButton))
            return false;
        // 12 px to the right gives 2 steps; 4 px gives none.
        const int steps = (at.x() - drag_.pressAt.x()) / 5; // one step per 5 px
        // In voltage mode each step here is a whole volt, unlike the 0.01 V per step on the
        // correction panel.
        if (mode == EditSmoothing)
            c_.smoothing->setValue(kma::limitSmoothing(drag_.smoothing + steps));
        else if (mode == EditRefVoltage)
            setReferenceVoltage(drag_.ref + float(steps));
        else
            window_.moveTo(tbl::clampCode(drag_.windowStart + steps));
        return true;
    }
    case QEvent::MouseButtonRelease:
        // There is no button check; the release after a double click passes because the double
        // click restarted the drag.
        if (!drag_.active)
            return false;
        drag_.active = false;
        // In the other modes the release only closes the edit.
        if (mode == EditIdleSw || mode == EditFullSw || mode == EditSmoothing || mode == EditRefVoltage)
            table_.sendImage();
        closeEdit();
        return true;
    default:
        return false;
    }
}
