/*
 * Rounds a value with num::roundEven and limits it to a code in 0..255, and builds the
 * reference-voltage label.
 */
#include "table/TableCommon.h"

#include "link/Numbers.h"

#include <cmath>

namespace tbl {

int clampCodeR(double v)
{
    return clampCode(num::roundEven(v));
}

QString refVoltageLabel(double v)
{
    return QStringLiteral("Ref: ") + num::voltsText(v);
}

} // namespace tbl
