#include "log/LogCsv.h"

#include <array>
#include <algorithm>
#include <charconv>
#include <memory>
#include <cstring>

#include <QByteArray>
#include <QIODevice>

#include "link/MessageSink.h"
#include "log/LogReadings.h"
#include "log/Log.h"
#include "table/SafeFile.h"

namespace logcsv {
namespace {

// The series exported in their units: every chart series but the always-zero
// "Enrichment"; "RPM/100" goes out whole.
constexpr std::array<int, 12> kConverted = {logread::Maf,  logread::Tps,  logread::Converter, logread::Tab,
                                            logread::Marker, logread::Rpm, logread::O2,      logread::Corr,
                                            logread::Iat,  logread::Ect,  logread::O2SM,      logread::LogCorr};

// Time, the converted series and the fourteen raw columns, each at most a
// signed 32-bit integer or a short decimal with its comma, and the line end.
constexpr int kMaxRowBytes = 16 + (int(kConverted.size()) + kLogColumns) * 16 + 1;

char *putInt(char *at, std::int32_t v)
{
    return std::to_chars(at, at + 12, v).ptr;
}

QByteArray columnTitle(const logread::LogReader &reader, int series)
{
    QByteArray name = series == logread::Rpm ? QByteArray("RPM") : logread::seriesName(series).toLatin1();
    const QByteArray unit = reader.unit(series).toLatin1();
    if (unit == "rpm" || unit.isEmpty())
        return name;
    return name + " (" + unit + ')';
}

// Texts of the base values 0..255 of every series shown with decimals, so a
// day-long export formats no floating-point number (others on the spot).
struct DecimalTexts {
    std::array<std::array<QByteArray, 256>, logread::kSeries> text;
};

} // namespace

QByteArray headerRow(const Log &log)
{
    const logread::LogReader reader(log);
    QByteArray row("Time (s)");
    for (int s : kConverted)
        row += ',' + columnTitle(reader, s);
    for (int c = 0; c < kLogColumns; ++c)
        row += QByteArray(",") + logColumnName(c) + " code";
    return row;
}

bool writeCsv(const Log &log, QIODevice &device)
{
    const logread::LogReader reader(log);
    auto texts = std::make_unique<DecimalTexts>();
    for (int s : kConverted)
        if (reader.rule(s).decimals > 0)
            for (int b = 0; b < 256; ++b)
                texts->text[std::size_t(s)][std::size_t(b)] = reader.number(s, b * reader.rule(s).scale).toLatin1();

    const int n = log.count();
    int lengths[kLogColumns];
    for (int c = 0; c < kLogColumns; ++c)
        lengths[c] = log.columnLength(c);
    QByteArray piece;
    piece.reserve(kPieceBytes + kMaxRowBytes);
    piece += headerRow(log);
    piece += '\n';
    char row[kMaxRowBytes];
    for (int i = 0; i < n; ++i) {
        // Record i lies i x 10 ms after the start; integers keep it exact.
        char *p = putInt(row, i / 100);
        const int hundredths = i % 100;
        *p++ = '.';
        *p++ = char('0' + hundredths / 10);
        *p++ = char('0' + hundredths % 10);
        for (int s : kConverted) {
            *p++ = ',';
            if (s == logread::Tab && !reader.hasTable())
                continue; // no main table: nothing to read the point from
            const int base = reader.base(s, i);
            if (reader.rule(s).decimals == 0) {
                p = putInt(p, base);
            } else {
                const QByteArray text = base >= 0 && base < 256
                                            ? texts->text[std::size_t(s)][std::size_t(base)]
                                            : reader.number(s, base * reader.rule(s).scale).toLatin1();
                const int size = int(std::min<qsizetype>(text.size(), 15));
                std::memcpy(p, text.constData(), std::size_t(size));
                p += size;
            }
        }
        for (int c = 0; c < kLogColumns; ++c) {
            *p++ = ',';
            // A column the file did not hold (the auxiliary slots after a load) stays empty.
            if (i < lengths[c])
                p = putInt(p, log.value(c, i));
        }
        *p++ = '\n';
        piece.append(row, int(p - row));
        if (piece.size() >= kPieceBytes) {
            if (device.write(piece) != piece.size())
                return false;
            piece.resize(0); // keeps the capacity for the next piece
        }
    }
    return device.write(piece) == piece.size();
}

bool exportCsv(const Log &log, const QString &fileName)
{
    const safefile::Result written =
        safefile::write(fileName, [&](QIODevice &device) { return writeCsv(log, device); });
    if (!written.ok()) {
        showMessage(safefile::withReason(QStringLiteral("CSV file save error"), written));
        return false;
    }
    return true;
}

QString csvNameFor(const QString &logFileName)
{
    QString name = logFileName;
    if (name.endsWith(QLatin1String(".log"), Qt::CaseInsensitive))
        name.chop(4);
    return name + QStringLiteral(".csv");
}

} // namespace logcsv
