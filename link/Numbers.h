#pragma once
// Numbers as every layer rounds and shows them, in the lowest layer so that
// none reaches sideways for them: R(x), the nearest integer with ties to
// even, and decimal texts with a point whatever the locale.
#include <QString>

namespace num {

// R(x): nearest integer, ties to even (the default rounding mode); NaN is 0,
// values beyond int are limited to it.
int roundEven(double x);
// Shortest decimal text of a value rounded to the given decimals ("2.3", "2", "16").
QString shortestDecimal(double value, int decimals);
// v rounded to two decimals and written in its shortest form ("5", "2.51", "0.04").
QString twoDecimals(double v);
// v with exactly `decimals` places ("2.50", "-0.5"); never "-0.00".
QString fixedDecimal(double v, int decimals);
// A voltage as the window shows it: "2.51V".
QString voltsText(double v);

} // namespace num
