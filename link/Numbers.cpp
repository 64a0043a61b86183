/*
 * Rounding and decimal-text helpers; the texts come from QString::number, so they always use a
 * point.
 */
#include "link/Numbers.h"

#include <cmath>

namespace num {

// nearbyint follows the current rounding mode; in the default mode 2.5 gives 2 and 3.5 gives 4.
int roundEven(double x)
{
    const double r = std::nearbyint(x);
    if (!(r == r)) // NaN
        return 0;
    if (r >= 2147483647.0)
        return 2147483647;
    if (r <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int>(r);
}

QString shortestDecimal(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::nearbyint(value * scale) / scale;
    QString text = QString::number(rounded, 'f', decimals);
    // Trailing zeros are cut only where there is a point: 2.30 becomes "2.3" and 2.00 becomes "2".
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    // -0.001 to two decimals prints "-0.00", is trimmed to "-0" and is then written as 0.
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

QString twoDecimals(double v)
{
    if (!std::isfinite(v))
        return QStringLiteral("0");
    return shortestDecimal(v, 2);
}

QString fixedDecimal(double v, int decimals)
{
    // A value that rounds to zero is written without a sign.
    const double shown = std::abs(v) < 0.5 * std::pow(10.0, -decimals) ? 0.0 : v;
    return QString::number(shown, 'f', decimals);
}

QString voltsText(double v)
{
    return twoDecimals(v) + QLatin1Char('V');
}

} // namespace num
