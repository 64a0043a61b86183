/*
 * Implements the throttle settings helpers over the table's fixed slots, with no state kept
 * between calls. A table with one row per edit mode gives each mode's action name, caption and
 * highlighted labels, and any mode outside 0..9 is clamped to the nearest row. The other functions
 * read or write slots directly: the switch inversion, the panel's voltage texts, where the window
 * start goes when a mode is chosen, and how a moved window start or a correction lands in the
 * switch points and the auxiliary pair. The caller keeps the auxiliary snapshot and passes it back
 * to auxCorrection.
 */
#include "throttle/ThrottleSettings.h"
#include "link/Numbers.h"

#include "table/Table.h"

namespace kma {
namespace {

const QStringList kLabels = {"LabelMain",        "LabelAux",        "LabelMainMax",    "LabelKick",
                             "LabelMainMin",     "LabelAuxMax",     "LabelAuxMin",     "LabelIdleSw",
                             "LabelIdleSwValue", "LabelFullSw",     "LabelFullSwValue", "LabelSmoothTPSSignal",
                             "LabelRefVoltage"};
const QStringList kValueLabels = {"LabelMainMax",     "LabelKick",   "LabelMainMin",
                                  "LabelIdleSwValue", "LabelFullSwValue", "LabelAuxMax",
                                  "LabelAuxMin",      "LabelSmoothTPSSignal", "LabelRefVoltage"};

// An empty name means the mode has no label of that kind; highlightedLabels tests the first
// character to skip it.
struct ModeInfo {
    const char *action;
    const char *caption;
    const char *captionLabel; // colour only
    const char *valueLabel;   // colour and bold
};
// Row i describes mode i, so the rows follow the mode numbers: row 1 is EditIdleSw, rows 3 and 4
// are the auxiliary modes, and row 8 is the smoothing mode that editCaption translates.
const ModeInfo kModes[kEditModes] = {
    {"EditMain", "Main", "LabelMain", ""},
    {"EditIdleSw", "Idle SW", "LabelIdleSw", "LabelIdleSwValue"},
    {"EditFullSw", "Full SW", "LabelFullSw", "LabelFullSwValue"},
    {"EditAuxMin", "Aux Min", "", "LabelAuxMin"},
    {"EditAuxMax", "Aux Max", "", "LabelAuxMax"},
    {"EditMax", "Max", "", "LabelMainMax"},
    {"EditMin", "Min", "", "LabelMainMin"},
    {"EditKick", "Kick", "", "LabelKick"},
    {"EditTpsSmoothingFactor", "TPS signal smoothing", "", "LabelSmoothTPSSignal"},
    {"EditRefVoltage", "Ref", "", "LabelRefVoltage"},
};

const ModeInfo &info(int mode)
{
    // A mode of -1 reads row 0 (EditMain) and a mode of 12 reads row 9 (EditRefVoltage), so a bad
    // mode still gets a valid row.
    return kModes[tbl::clampInt(mode, 0, kEditModes - 1)];
}

// T[Byte(slot)] x Ref / 255: the main output at the input code a slot holds.
QString outputAt(const Table &table, int slot)
{
    // The slot holds an input code and the table's output at that code is scaled by the reference
    // voltage. For example, an output of 128 with a reference of 5 shows 128 × 5 / 255 ≈ 2.51 V.
    const int code = table.byteAt(slot);
    return num::voltsText(table.slot(code) * double(table.referenceVoltage()) / 255.0);
}

} // namespace

QStringList sensorTypeNames()
{
    return {QStringLiteral("Pajero/Delica 4M40"), QStringLiteral("Pajero/Delica 4M40 EFI"),
            QStringLiteral("Mazda WL-T"),         QStringLiteral("Isuzu"),
            QStringLiteral("Nissan"),             QStringLiteral("Korvel")};
}

// The rows follow the order of sensorTypeNames. Each row gives the direction index, the
// calibration side, one inversion flag for both switches, and the angle.
Preset preset(int index)
{
    struct Row {
        int direction, calSide;
        bool invert;
        int angle;
    };
    static const Row kRows[] = {{0, 1, false, 45}, {0, 1, false, 60}, {1, 1, false, 45},
                                {0, 1, false, 45}, {0, 1, true, 45},  {0, 0, false, 90}};
    Preset p;
    if (index < 0 || index >= int(std::size(kRows)))
        return p; // only the angle: 90
    const Row &r = kRows[index];
    p.direction = r.direction;
    p.calSide = r.calSide;
    p.invertIdle = r.invert;
    p.invertFull = r.invert;
    p.angle = r.angle;
    return p;
}

void setSwitchInversion(Table &table, bool idleSwitch, bool inverted)
{
    table.setSlot(idleSwitch ? tbl::kSlotIdleInvert : tbl::kSlotFullInvert, inverted ? 128 : 0);
}

const char *editActionName(int mode)
{
    return info(mode).action;
}

QString editCaption(int mode, bool russian)
{
    if (mode == 8 && russian)
        return QString::fromUtf8("Сглаживание сигнала TPS");
    return QString::fromLatin1(info(mode).caption);
}

const QStringList &panelLabels()
{
    return kLabels;
}

const QStringList &valueLabels()
{
    return kValueLabels;
}

// Mode 1 gives LabelIdleSw and LabelIdleSwValue, mode 0 gives only LabelMain, and mode 5 gives
// only LabelMainMax.
QStringList highlightedLabels(int mode)
{
    QStringList out;
    const ModeInfo &m = info(mode);
    if (*m.captionLabel)
        out.append(QString::fromLatin1(m.captionLabel));
    if (*m.valueLabel)
        out.append(QString::fromLatin1(m.valueLabel));
    return out;
}

QString selectedValueLabel(int mode)
{
    return QString::fromLatin1(info(mode).valueLabel);
}

bool modeNeedsManualBorders(int mode)
{
    return mode >= EditIdleSw && mode <= EditAuxMax;
}

std::optional<int> modeWindowPosition(const Table &table, int mode)
{
    switch (mode) {
    case EditIdleSw:
        // The switch points and the limits are read as bytes. The auxiliary input codes at pair
        // positions 0 and 2 are read as slot values and limited to a valid code, because positions
        // 1 and 3 of the pair hold outputs.
        return table.byteAt(tbl::kSlotIdleSwitch);
    case EditFullSw:
        return table.byteAt(tbl::kSlotFullSwitch);
    case EditAuxMin:
        return tbl::clampCode(table.slot(tbl::kSlotAuxFirst));
    case EditAuxMax:
        return tbl::clampCode(table.slot(tbl::kSlotAuxFirst + 2));
    case EditMax:
        return table.byteAt(tbl::kSlotMax);
    case EditMin:
        return table.byteAt(tbl::kSlotMin);
    case EditKick:
        return table.byteAt(tbl::kSlotKick);
    default:
        return std::nullopt;
    }
}

PanelValues panelValues(const Table &table)
{
    PanelValues v;
    v.max = outputAt(table, tbl::kSlotMax);
    v.min = outputAt(table, tbl::kSlotMin);
    v.kick = outputAt(table, tbl::kSlotKick);
    v.idleSwitch = outputAt(table, tbl::kSlotIdleSwitch);
    v.fullSwitch = outputAt(table, tbl::kSlotFullSwitch);
    // The auxiliary output always on the fixed 5 V scale.
    v.auxMin = num::voltsText(table.slot(tbl::kSlotAuxFirst + 1) * 5.0 / 255.0);
    v.auxMax = num::voltsText(table.slot(tbl::kSlotAuxFirst + 3) * 5.0 / 255.0);
    v.ref = tbl::refVoltageLabel(table.referenceVoltage());
    return v;
}

QString smoothingLabel(int percent, bool russian)
{
    return (russian ? QString::fromUtf8("Сглаживание  сигнала датчика") : QStringLiteral("TPS signal smoothing"))
           + QStringLiteral(": ") + QString::number(percent);
}

void windowStartMoved(Table &table, CorrectionWindowState &w)
{
    // Each mode either writes p into the table or holds p against another limit, and then the
    // window collapses onto p. Modes 0, 8 and 9 return early and leave w unchanged.
    int p = w.windowStart;
    const int kick = table.byteAt(tbl::kSlotKick);
    switch (w.editMode) {
    case EditIdleSw:
        // Both the switch slot and the slot after it take the same position.
        table.setSlot(tbl::kSlotIdleSwitch, p);
        table.setSlot(tbl::kSlotIdleSwitch + 1, p);
        break;
    case EditFullSw:
        table.setSlot(tbl::kSlotFullSwitch, p);
        table.setSlot(tbl::kSlotFullSwitch + 1, p);
        break;
    case EditAuxMin: {
        const int upper = table.slot(tbl::kSlotAuxFirst + 2);
        // The minimum input code may not pass the maximum. With an upper code of 180 and a start
        // of 200, p becomes 180, which is written and shown.
        if (p >= upper)
            p = tbl::clampCode(upper);
        table.setSlot(tbl::kSlotAuxFirst, p);
        break;
    }
    case EditAuxMax: {
        const int lower = table.slot(tbl::kSlotAuxFirst);
        if (p <= lower)
            p = tbl::clampCode(lower);
        table.setSlot(tbl::kSlotAuxFirst + 2, p);
        break;
    }
    case EditMax:
        // Modes 5..7 write nothing here and only hold the window. With Kick at 100, Max cannot go
        // below 100 and Min cannot go above 100.
        p = std::max(p, kick);
        break;
    case EditMin:
        p = std::min(p, kick);
        break;
    case EditKick:
        // If Max lies below Min, the range collapses and Kick is held at Min.
        p = tbl::clampInt(p, table.byteAt(tbl::kSlotMin), std::max(table.byteAt(tbl::kSlotMin),
                                                                   table.byteAt(tbl::kSlotMax)));
        break;
    default:
        return;
    }
    w.windowStart = p;
    w.windowEnd = p;
}

AuxSnapshot auxSnapshot(const Table &table)
{
    AuxSnapshot s{};
    for (int k = 0; k < 4; ++k)
        s[size_t(k)] = table.slot(tbl::kSlotAuxFirst + k);
    return s;
}

void auxCorrection(Table &table, int mode, const AuxSnapshot &snapshot, int correction)
{
    // All four slots are restored before the one code moves, so each correction counts from the
    // snapshot and repeated corrections do not add up. With a snapshot of 120, a correction of 10
    // and then 15 gives 135, not 145.
    for (int k = 0; k < 4; ++k)
        table.setSlot(tbl::kSlotAuxFirst + k, snapshot[size_t(k)]);
    const int k = mode == EditAuxMin ? 1 : (mode == EditAuxMax ? 3 : -1);
    if (k < 0)
        return;
    // The result is limited to 0..255, so a snapshot of 250 with a correction of 10 gives 255.
    table.setSlot(tbl::kSlotAuxFirst + k, tbl::addLimited(snapshot[size_t(k)], correction, 0, 255));
    table.refresh();
}

int limitSmoothing(int percent)
{
    // 150 becomes 100 and -5 becomes 0.
    return tbl::clampInt(percent, 0, 100);
}

} // namespace kma
