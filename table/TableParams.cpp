/*
 * Converts the eight parameter slots between the byte kept in the table and the number shown in an
 * edit box, and describes the seven track bars that drive those boxes. paramShown and paramStored
 * scale the percentage parameters by 100/128 and 128/100 through num::roundEven, and pass the
 * others through unchanged. paramText and paramFromText sit on top of them: text goes through
 * parseLeadingInt, and a box whose number still matches the stored byte keeps that byte. The
 * track-bar functions all reach the constant table through trackBarInfo, which clamps the id into
 * range.
 */
#include "table/TableParams.h"
#include "link/Numbers.h"

#include "table/TableCommon.h"

#include <climits>

namespace tbl {

int paramShown(int param, int stored)
{
    switch (param) {
    case ParamEnrichment:
        // The byte is stored offset by 128, and 0.78125 is 100/128. Byte 192 shows (192 - 128) x
        // 0.78125 = 50, byte 128 shows 0, and bytes below 128 show negative values.
        return num::roundEven((stored - 128) * 0.78125);
    case ParamEnleanment:
    case ParamSmoothMaf:
    case ParamSmoothTps:
    case ParamSmoothRpm:
        // Byte 128 shows 100 and byte 64 shows 50.
        return num::roundEven(stored * 0.78125);
    default:
        return stored;
    }
}

int paramStored(int param, int shown)
{
    switch (param) {
    case ParamEnrichment: {
        // A shown 50 gives 128 + 64 = 192. A shown 100 gives 256, which the cap turns into 255.
        // Only the upper end is limited here.
        const int v = 128 + num::roundEven(shown * 1.28);
        return v > 255 ? 255 : v;
    }
    case ParamEnleanment:
    case ParamSmoothMaf:
    case ParamSmoothTps:
    case ParamSmoothRpm:
        // A shown 50 gives 64.
        return num::roundEven(shown * 1.28);
    case ParamTpsThreshold:
        // The typed value is ignored, matching the last entry of kDefaultParams.
        return 255;
    default:
        // The MAF time and the threshold are stored exactly as typed, with no range check.
        return shown;
    }
}

QString paramText(int param, int stored)
{
    return QString::number(paramShown(param, stored));
}

int paramFromText(int param, int stored, const QString &text)
{
    const int shown = parseLeadingInt(text);
    // Stored 130 shows roundEven(1.5625) = 2, and paramStored(2) would give roundEven(2.56) = 3,
    // that is 131. An untouched box therefore returns 130 itself. The TPS threshold skips this
    // check, so a stored 100 still comes back as 255.
    if (param != ParamTpsThreshold && shown == paramShown(param, stored))
        return stored;
    return paramStored(param, shown);
}

int parseLeadingInt(const QString &text)
{
    // Only spaces and tabs are skipped. Text with no digits after the optional sign gives 0, so
    // "", "-" and "abc" all give 0, while "  12abc" gives 12.
    int i = 0;
    const int n = text.size();
    while (i < n && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t')))
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    // The accumulator stops at INT_MAX + 1, so any number of digits fits in the long long. That
    // one-past value lets "-2147483648" negate to exactly INT_MIN, while a positive result is
    // clamped to INT_MAX.
    long long v = 0;
    while (i < n && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9')) {
        v = v * 10 + (text.at(i).unicode() - '0');
        if (v > INT_MAX)
            v = static_cast<long long>(INT_MAX) + 1;
        ++i;
    }
    if (negative)
        v = -v;
    if (v > INT_MAX)
        v = INT_MAX;
    if (v < INT_MIN)
        v = INT_MIN;
    return static_cast<int>(v);
}

namespace {
// Each row holds the control names, the ParamIndex, min, max and the design position. Rows are
// indexed by TrackBarId, so they must stay in that enum's order.
const TrackBarInfo kTrackBars[TrackBarCount] = {
    {"TrackBarMafSm", "MaskEditSmoothMaf", "LabelMafSm", ParamSmoothMaf, 0, 100, 100},
    {"TrackBarTpsSm", "MaskEditTps", "LabelTpsSm", ParamSmoothTps, 0, 100, 100},
    {"TrackBarRpmSm", "MaskEditRpm", "LabelRpmSm", ParamSmoothRpm, 0, 100, 100},
    {"TrackBarMafTime", "MaskEditMafTime", "LabelMafViborka", ParamMafTime, 4, 150, 4},
    {"TrackBarMafPorog", "MaskEditTreshold", "LabelMafPorog", ParamThreshold, 5, 100, 5},
    {"TrackBarEnrichment", "MaskEditEnrichmentFactor", "LabelMafEnrichment", ParamEnrichment, 0, 100, 0},
    {"TrackBarEnleanment", "MaskEditEnleanmentFactor", "LabelMafEnleanment", ParamEnleanment, 0, 100, 50},
};
} // namespace

const TrackBarInfo &trackBarInfo(int id)
{
    // An id outside 0..TrackBarCount-1 is clamped to the first or last row rather than read past
    // the array, so id 9 returns the enleanment row.
    return kTrackBars[clampInt(id, 0, TrackBarCount - 1)];
}

QString trackBarEditText(int position)
{
    return QString::number(position);
}

QString trackBarLabelText(int id, int position)
{
    switch (id) {
    // Positions count hundredths of a second: position 4 gives twoDecimals(0.04) followed by 's'.
    case TrackBarMafTime:
        // Unit symbols after a number stay Latin in both languages, as "V" does.
        return num::twoDecimals(position * 0.01) + QLatin1Char('s');
    case TrackBarEnrichment:
        return QLatin1Char('+') + QString::number(position) + QLatin1Char('%');
    case TrackBarEnleanment:
        return QLatin1Char('-') + QString::number(position) + QLatin1Char('%');
    default:
        return QString::number(position);
    }
}

int trackBarPositionFromText(int id, const QString &text, bool *ok)
{
    bool good = false;
    // Unlike parseLeadingInt, toInt fails on trailing text. On failure the result is the design
    // position, so "abc" for the MAF time gives 4 with ok false. Out-of-range numbers are clamped,
    // so "500" gives 150 with ok true.
    const int v = text.trimmed().toInt(&good);
    if (ok)
        *ok = good;
    const TrackBarInfo &s = trackBarInfo(id);
    return good ? clampInt(v, s.min, s.max) : s.designPosition;
}

} // namespace tbl
