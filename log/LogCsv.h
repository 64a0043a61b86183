#pragma once
// A log as comma-separated values, for a spreadsheet or a script: a header
// row naming each column with its unit ("Time (s)", "TPS (%)", "O2 (V)"),
// then one row per record. The first column is the record's time in seconds;
// the chart's series follow in their units, as the log page's readout shows
// them, then the log's raw codes ("MAF code"). Decimal point whatever the
// locale.
#include <QString>

class Log;
class QIODevice;

namespace logcsv {

// Rows are formatted and written in pieces of about kPieceBytes, so a
// day-long log never has its whole text in memory.
constexpr int kPieceBytes = 1 << 20;

// The header row without its line end.
QByteArray headerRow(const Log &log);
// Writes the text to an open device ("\n" line ends). False when the device
// refuses a piece.
bool writeCsv(const Log &log, QIODevice &device);
// Writes the text; an existing file is replaced only once the new one is
// complete. Message on failure: "CSV file save error".
bool exportCsv(const Log &log, const QString &fileName);
// OUT.csv for FILE.log: the same name with ".csv" instead of ".log".
QString csvNameFor(const QString &logFileName);

} // namespace logcsv
