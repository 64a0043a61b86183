/*
 * Holds the 11 x 11 grid texts and answers, from position alone, a cell's kind, edit mask and
 * editability; reads and writes outside the grid are ignored or give an empty text.
 */
#include "log/O2TargetGrid.h"

#include "log/OxygenSensor.h"

O2TargetGrid::Cell O2TargetGrid::kind(int col, int row)
{
    // The corner is tested first, since it lies on both axes.
    if (col == kAxisCol && row == kAxisRow)
        return Cell::Corner;
    if (row == kAxisRow)
        return Cell::RpmAxis;
    if (col == kAxisCol)
        return Cell::TpsAxis;
    return Cell::Value;
}

QString O2TargetGrid::editMask(int col, int row)
{
    (void)col;
    return row == kAxisRow ? QStringLiteral("!9999;1;") : QStringLiteral("!999;1;");
}

bool O2TargetGrid::editable(int col, int row)
{
    return kind(col, row) != Cell::Corner;
}

QString O2TargetGrid::text(int col, int row) const
{
    return inside(col, row) ? cells_[col][row] : QString();
}

void O2TargetGrid::setText(int col, int row, const QString &text)
{
    if (inside(col, row))
        cells_[col][row] = text;
}

std::optional<QString> O2TargetGrid::selectCell(int col, int row, int sensorType)
{
    // A position outside the grid leaves hintsShown_ untouched.
    if (!inside(col, row))
        return std::nullopt;
    if (kind(col, row) != Cell::Value) {
        hintsShown_ = false;
        return std::nullopt;
    }
    // A value cell whose text is not a whole number gives nullopt and leaves hintsShown_ as it
    // was.
    const std::optional<QString> hint = o2::hintForText(cells_[col][row], sensorType);
    if (hint)
        hintsShown_ = true;
    return hint;
}

void O2TargetGrid::fill(const QString &o2RefText)
{
    const QString value = QString::number(o2::leadingNumber(o2RefText));
    // Columns 1..10 and rows 0..9 only; a text with no leading digits fills every value cell with
    // "0".
    for (int col = 1; col < kCols; ++col)
        for (int row = 0; row < kAxisRow; ++row)
            cells_[col][row] = value;
}
