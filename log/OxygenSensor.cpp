/*
 * Converts the O2 column between raw codes, air-fuel ratios and display texts for the five sensor
 * types, and keeps the reference and target set points consistent. Air-fuel types store the ratio
 * x 10, so 147 is 14.7; the other types store the raw code, read as volts. O2Setpoints recomputes
 * its labels after each bar change, pulls the target back to the rich side of the reference, and
 * hands both values to the bound log when there is one.
 */
#include "log/OxygenSensor.h"
#include "link/Numbers.h"

#include <cmath>

#include "link/DeviceInfo.h"
#include "link/MessageSink.h"
#include "log/Log.h"

namespace o2 {
namespace {

// Ratio to the stoichiometric 14.7 as a signed percentage: 133 gives "11%".
QString mixturePercent(int value)
{
    // Example: 133 gives 147/133 - 1 = 0.105, rounded to 11; display() passes no zero value here.
    return QString::number(int(std::nearbyint((147.0 / value - 1.0) * 100.0))) + QLatin1Char('%');
}

} // namespace

QStringList sensorNames(bool english)
{
    // Product names are the same in both languages.
    return {english ? QStringLiteral("0-1V Signal") : QString::fromUtf8("Сигнал 0-1V"),
            QStringLiteral("Innovate MTX-L"),
            english ? QStringLiteral("0-5V Signal") : QString::fromUtf8("Сигнал 0-5V"),
            QStringLiteral("AEM 30-4110"), QStringLiteral("AEM 30-0300")};
}

bool isAfrType(int type)
{
    return type == InnovateMtxL || type == Aem304110 || type == Aem300300;
}

int richSign(int type)
{
    return type == Narrow01V ? 1 : -1;
}

int recordingValue(int raw, int type)
{
    // Raw byte to volts, then each sensor's linear ratio, x 10 and truncated: raw 128 is 2.5098 V,
    // which the MTX-L line turns into 14.8996 and stores as 148.
    const double v = raw * 5.0 / 255.0;
    switch (type) {
    case InnovateMtxL:
        return int((v * 3.008 + 7.35) * 10.0);
    case Aem304110:
        return int((v * 1.996 + 10.0) * 10.0);
    case Aem300300:
        return int((v * 2.375 + 7.3125) * 10.0);
    default:
        return raw;
    }
}

Display display(int value, int type)
{
    Display d;
    if (isAfrType(type)) {
        // The gauge falls as the ratio rises: 147 gives 255 - 74 x 1.7 = 129.2, gauge 129, green;
        // below 73 it exceeds 255, and above 223 it goes negative.
        d.gauge = int(255.0 - (value - 73) * 1.7);
        const double g = d.gauge;
        d.colour = kBlue;
        // Bands are tested on the truncated gauge; a gauge below 124.5 stays blue.
        if (g >= 124.5 && g <= 144.42)
            d.colour = kGreen;
        if (g > 144.42 && g <= 174.3)
            d.colour = kYellow;
        if (g > 174.3 && g <= 204.18)
            d.colour = kOrange;
        if (g > 204.18)
            d.colour = kRed;
        d.text = num::shortestDecimal(value * 0.1, 1);
        if (value != 0)
            d.text2 = mixturePercent(value);
        return d;
    }
    if (type == Narrow01V) {
        // Codes scale by 4.98 and are capped at 255: 51 gives 253.98, gauge 253, red.
        const double scaled = value * 4.98;
        d.gauge = scaled > 255.0 ? 255 : int(scaled);
        const double g = d.gauge;
        d.colour = kBlue;
        if (g >= 124.5 && g <= 199.2)
            d.colour = kGreen;
        if (g > 199.2 && g <= 224.1)
            d.colour = kYellow;
        if (g > 224.1)
            d.colour = kRed;
    } else {
        // 0-5 V codes drive the gauge directly and are always green.
        d.gauge = value;
        d.colour = kGreen;
    }
    d.text = num::shortestDecimal(value * 5.0 / 256.0, 2) + QLatin1Char('V');
    d.text2 = QStringLiteral(" ");
    return d;
}

QString hintText(int value, int type)
{
    if (isAfrType(type))
        return QString::number(value * 0.1, 'f', 2) + QStringLiteral(" AFR");
    return QString::number(value * 5.0 / 255.0, 'f', 2) + QStringLiteral(" V");
}

std::optional<QString> hintForText(const QString &text, int type)
{
    bool ok = false;
    // Leading and trailing blanks are allowed, but any other character, as in "14x", makes the
    // text no number.
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return hintText(value, type);
}

int leadingNumber(const QString &text)
{
    int i = 0;
    const int n = int(text.size());
    while (i < n && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    long long value = 0;
    // Accumulation stops once value reaches 10^9, so a long run ends below 10^10 and is clamped:
    // "99999999999" gives 2147483647, and "  -25abc" gives -25.
    for (; i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
        // Saturate instead of overflowing on an absurdly long digit run.
        if (value < 1000000000LL)
            value = value * 10 + (text[i].unicode() - '0');
    }
    if (value > 2147483647LL)
        value = 2147483647LL;
    return int(negative ? -value : value);
}

bool o2RefKeyAccepted(QChar key)
{
    // Backspace is let through too: without it a typing slip could only be
    // mended with the mouse.
    if ((key >= QLatin1Char('0') && key <= QLatin1Char('9')) || key == QLatin1Char('\r')
        || key == QLatin1Char('\n') || key == QLatin1Char('\b'))
        return true;
    // Any other key raises the message before being refused.
    showMessage(QString::fromUtf8("Ай-ай-ай, это не циферка! This is not digit!!!"));
    return false;
}

} // namespace o2

void O2Setpoints::sensorTypeChanged(int type)
{
    type_ = type;
    ref_.min = target_.min = 0;
    if (type == o2::Narrow01V) {
        // Bar values are max + min - position: a narrow sensor starts at 51 - 25 = 26, a 0-5 V one
        // at 255 - 127 = 128, and an air-fuel one at 255 - 108 = 147, that is 14.7.
        ref_.max = target_.max = 51;
        ref_.position = 25;
    } else {
        ref_.max = target_.max = 255;
        ref_.position = type == o2::Signal05V ? 127 : 108;
    }
    // The target starts on the reference; both label sets are rebuilt before the edit mirrors the
    // reference value.
    target_.position = ref_.position;
    referenceChanged();
    targetChanged();
    o2RefEditText = QString::number(ref_.value());
}

void O2Setpoints::referencePositionChanged(int position)
{
    ref_.position = position;
    referenceChanged();
}

void O2Setpoints::targetPositionChanged(int position)
{
    target_.position = position;
    targetChanged();
}

bool O2Setpoints::keepTargetRich()
{
    const int v = ref_.value();
    const int w = target_.value();
    // Type 0 is richer upwards, so a target below the reference is lean; for every other type a
    // target above it is lean.
    const bool lean = type_ == o2::Narrow01V ? w < v : w > v;
    if (lean)
        target_.setValue(v);
    return lean;
}

void O2Setpoints::referenceChanged()
{
    const int v = ref_.value();
    if (o2::isAfrType(type_)) {
        labelRefO2 = QString::number(v * 0.1, 'f', 1);
        labelLogO2RefFromDash = labelRefO2;
        // A zero reference leaves the previous percentage text in place.
        if (v != 0)
            labelRefO2FromDashInPercent =
                QString::number(int(std::nearbyint((147.0 / v - 1.0) * 100.0))) + QLatin1Char('%');
    } else {
        labelLogO2RefFromDash = QString::number(v * 5.0 / 256.0, 'f', 2);
        labelRefO2 = labelLogO2RefFromDash + QLatin1Char('V');
        labelRefO2FromDashInPercent = QStringLiteral(" ");
    }
    // Target labels are refreshed only when the target was moved; the log receives the reference
    // after that.
    if (keepTargetRich())
        targetChanged();
    if (log_)
        log_->setO2Reference(v);
}

void O2Setpoints::targetChanged()
{
    // Also reached directly when the user moves the target bar, so the rich-side rule is applied
    // here before the value is read.
    keepTargetRich();
    const int w = target_.value();
    if (o2::isAfrType(type_)) {
        labelRefO2Log = QString::number(w * 0.1, 'f', 1);
        if (w != 0)
            labelLogMixturePercent =
                QString::number(int(std::nearbyint((147.0 / w - 1.0) * 100.0))) + QLatin1Char('%');
    } else {
        labelRefO2Log = QString::number(w * 5.0 / 256.0, 'f', 2);
        labelLogMixturePercent = QStringLiteral(" ");
    }
    if (log_)
        log_->setO2Target(w);
}
