/*
 * Maps each log record to per-series integers and unit texts, and answers min, max and mean
 * queries over record ranges. LogReader copies the unit rules, the TPS percentage of every code
 * and, when a table is bound, each code's table slot into fixed 256-entry arrays at construction,
 * so base() reads only the log and those arrays. LogStatistics keeps one index of per-block
 * figures for each series, keyed by an FNV-1a hash of the log's address, revision, record count
 * and the reader's lookup arrays. compute() rebuilds a series' index when that key differs, then
 * combines whole blocks with the records at both edges read one by one. The clock helpers turn
 * hundredths of a second into m:ss or h:mm:ss texts and pick round axis steps.
 */
#include "log/LogReadings.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "link/Numbers.h"
#include "log/Log.h"
#include "log/OxygenSensor.h"
#include "table/Table.h"
#include "table/TableCommon.h"
#include "throttle/TpsCalibration.h"

namespace logread {

namespace {

// Indexed by the Series enum, so its order must follow that enum's.
const char *const kNames[kSeries] = {"MAF", "TPS", "Converter", "Tab", "Marker", "Enrichment", "RPM/100",
                                     "O2", "Corr", "IAT", "ECT", "O2SM", "LogCorr"};

// Input and output codes span the 5 V reference.
constexpr double kVoltsPerCode = 5.0 / 255.0;

// Folds the eight bytes of value into hash, lowest byte first; callers seed with the FNV offset
// basis, so equal value sequences give equal keys.
std::uint64_t mix(std::uint64_t hash, std::uint64_t value)
{
    // FNV-1a over the value's bytes.
    for (int b = 0; b < 8; ++b) {
        hash ^= (value >> (8 * b)) & 0xff;
        hash *= 1099511628211ull;
    }
    return hash;
}

} // namespace

QString seriesName(int series)
{
    // An index outside 0..kSeries-1 yields an empty string instead of reading past kNames.
    return series >= 0 && series < kSeries ? QString::fromLatin1(kNames[series]) : QString();
}

LogReader::LogReader(const Log &log) : log_(log)
{
    // Codes read as volts with two places, and a mean with three: code 128 is 128 x 5/255 =
    // 2.5098, shown as "2.51V".
    const UnitRule volts{kVoltsPerCode, 2, 3, "V"};
    const UnitRule plain{1, 0, 1, ""};
    // Every series starts as a plain count; the ones with a unit are overwritten below.
    rules_.fill(plain);
    rules_[Maf] = rules_[Converter] = rules_[Tab] = rules_[Iat] = rules_[Ect] = volts;
    rules_[Tps] = UnitRule{1, 0, 1, "%"};
    rules_[Rpm] = UnitRule{1, 0, 0, " rpm"};
    // The oxygen sensor's own unit: a voltage, or the air-fuel ratio x 10 it stores.
    rules_[O2] = rules_[O2SM] = o2::isAfrType(log.sensorType()) ? UnitRule{0.1, 1, 2, " AFR"} : volts;

    // The calibration turns a code into a percentage (a copy: a never
    // calibrated record widens itself on first use).
    TpsCalibration tps = const_cast<Log &>(log).tpsCalibration();
    for (int code = 0; code < 256; ++code)
        tpsPercent_[std::size_t(code)] = tps.percent(code);
    // Without a bound table, hasTable_ stays false and tableCode_ keeps its zero fill, so Tab
    // reads 0 for every record.
    if (const Table *table = log.table()) {
        hasTable_ = true;
        for (int code = 0; code < 256; ++code)
            tableCode_[std::size_t(code)] = table->slot(code);
    }
}

int LogReader::base(int series, int i) const
{
    switch (series) {
    case Maf: return log_.value(ColMaf, i);
    // TPS and Tab clamp the stored code before indexing the 256-entry arrays; Tab looks up by the
    // MAF column.
    case Tps: return tpsPercent_[std::size_t(tbl::clampCode(log_.value(ColTps, i)))];
    case Converter: return log_.value(ColConverter, i);
    case Tab: return tableCode_[std::size_t(tbl::clampCode(log_.value(ColMaf, i)))];
    case Marker: return log_.value(ColMarker, i);
    case Rpm: return log_.value(ColRpmPeriod, i) == 0 ? 0 : log_.rpm(i); // no pulses: standing still
    case O2: return log_.value(ColO2, i);
    case Corr: return log_.value(ColCorr, i);
    case Iat: return log_.value(ColIat, i);
    case Ect: return log_.value(ColEct, i);
    case O2SM: return log_.value(ColO2SM, i);
    case LogCorr: return log_.value(ColLogCorr, i);
    // Enrichment and any unknown series read 0, so their statistics are all zero.
    default: return 0; // Enrichment
    }
}

std::uint64_t LogReader::lookupKey(int series) const
{
    // Series other than TPS and Tab return the bare seed, since only the records shape them.
    std::uint64_t key = 14695981039346656037ull;
    if (series == Tps)
        for (int v : tpsPercent_)
            key = mix(key, std::uint64_t(v));
    if (series == Tab) {
        // The flag goes in first so that having no table differs from a table whose slots are all
        // zero.
        key = mix(key, hasTable_);
        for (int v : tableCode_)
            key = mix(key, std::uint64_t(v));
    }
    return key;
}

QString LogReader::number(int series, double value, bool mean) const
{
    return num::fixedDecimal(value, mean ? rule(series).meanDecimals : rule(series).decimals);
}

QString LogReader::text(int series, double value) const
{
    // Single-reading places, then the symbol as stored, so rpm and AFR keep their leading space:
    // "1450 rpm".
    return number(series, value) + QString::fromLatin1(rule(series).symbol);
}

QString LogReader::unit(int series) const
{
    // Trimming drops that leading space, so the symbol alone reads "rpm" rather than " rpm".
    return QString::fromLatin1(rule(series).symbol).trimmed();
}

// ---------------------------------------------------------------- statistics

std::uint64_t LogStatistics::keyFor(const LogReader &reader, int series) const
{
    std::uint64_t key = 14695981039346656037ull;
    // The log's address is part of the key, so a different Log object forces a rebuild even with
    // equal revision and count.
    key = mix(key, reinterpret_cast<std::uintptr_t>(&reader.log()));
    key = mix(key, reader.log().revision());
    key = mix(key, std::uint64_t(reader.log().count()));
    // What the series' values depend on beyond the records.
    return mix(key, reader.lookupKey(series));
}

void LogStatistics::build(const LogReader &reader, int series, Index &index)
{
    const int n = reader.log().count();
    // Rounds up: 2500 records make 3 blocks of 1024, 1024 and 452 records; an empty log makes
    // none.
    const int blocks = (n + kBlock - 1) / kBlock;
    index.blocks.assign(std::size_t(blocks), Block{});
    for (int b = 0; b < blocks; ++b) {
        const int from = b * kBlock;
        const int to = std::min(n, from + kBlock);
        std::int32_t lo = std::numeric_limits<std::int32_t>::max();
        std::int32_t hi = std::numeric_limits<std::int32_t>::min();
        std::int64_t sum = 0;
        for (int i = from; i < to; ++i) {
            const std::int32_t v = reader.base(series, i);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
            sum += v;
        }
        index.blocks[std::size_t(b)] = Block{lo, hi, sum};
    }
    index.built = true;
}

std::array<SeriesStats, kSeries> LogStatistics::compute(const LogReader &reader, int first, int last)
{
    std::array<SeriesStats, kSeries> out{};
    const int n = reader.log().count();
    first = std::max(0, first);
    // An empty log gives last -1, so the early return leaves every series at zero.
    last = std::min(n - 1, last);
    if (first > last)
        return out;
    // With 1024-record blocks and records 1000..5000, firstFull is 1 and endFull is 4: records
    // 1000..1023 and 4096..5000 are read one by one, and blocks 1..3 supply 1024..4095.
    const int firstFull = (first + kBlock - 1) / kBlock; // first block wholly inside
    const int endFull = (last + 1) / kBlock;             // one past the last such block
    for (int s = 0; s < kSeries; ++s) {
        Index &index = index_[std::size_t(s)];
        const std::uint64_t key = keyFor(reader, s);
        // Keys are checked per series on every call, so a changed calibration rebuilds only TPS
        // while a new revision rebuilds all.
        if (!index.built || index.key != key) {
            build(reader, s, index);
            index.key = key;
        }
        std::int32_t lo = std::numeric_limits<std::int32_t>::max();
        std::int32_t hi = std::numeric_limits<std::int32_t>::min();
        std::int64_t sum = 0;
        auto take = [&](int from, int to) {
            for (int i = from; i < to; ++i) {
                const std::int32_t v = reader.base(s, i);
                lo = std::min(lo, v);
                hi = std::max(hi, v);
                sum += v;
            }
        };
        // No whole block inside the range (10..500 gives firstFull 1, endFull 0), so every record
        // is read directly.
        if (firstFull >= endFull) {
            take(first, last + 1);
        } else {
            take(first, firstFull * kBlock);
            for (int b = firstFull; b < endFull; ++b) {
                const Block &block = index.blocks[std::size_t(b)];
                lo = std::min(lo, block.min);
                hi = std::max(hi, block.max);
                sum += block.sum;
            }
            take(endFull * kBlock, last + 1);
        }
        const double scale = reader.rule(s).scale;
        // Figures stay integers until here; the mean divides the 64-bit sum by the record count
        // before scaling.
        out[std::size_t(s)] = SeriesStats{lo * scale, hi * scale, double(sum) / (last - first + 1) * scale};
    }
    return out;
}

// ---------------------------------------------------------------- time texts

namespace {

// hundredths of a second as "m:ss" or "h:mm:ss", then `decimals` places.
QString clock(long long hundredths, int decimals)
{
    const bool negative = hundredths < 0;
    if (negative)
        hundredths = -hundredths;
    // Example: 367523 hundredths give h 1, m 1, s 15, frac 23, so "1:01:15.23"; under an hour the
    // minutes are not padded.
    const long long h = hundredths / 360000;
    const long long m = (hundredths % 360000) / 6000;
    const long long s = (hundredths % 6000) / 100;
    const long long frac = hundredths % 100;
    QString text = negative ? QStringLiteral("-") : QString();
    if (h > 0)
        text += QString::number(h) + QLatin1Char(':') + QString::number(m).rightJustified(2, QLatin1Char('0'));
    else
        text += QString::number(m);
    text += QLatin1Char(':') + QString::number(s).rightJustified(2, QLatin1Char('0'));
    // Any other decimals value, such as 0, adds no fraction.
    if (decimals == 2)
        text += QLatin1Char('.') + QString::number(frac).rightJustified(2, QLatin1Char('0'));
    else if (decimals == 1)
        text += QLatin1Char('.') + QString::number(frac / 10);
    return text;
}

} // namespace

QString clockText(int record)
{
    // The record index is used directly as hundredths of a second, so record 6753 reads "1:07.53".
    return clock(record, 2);
}

QString axisLabel(double ms, double stepMs)
{
    const int decimals = stepMs < 100 ? 2 : stepMs < 1000 ? 1 : 0;
    // The label rounds to its own places, so 59.96 s at a second's step reads 1:00.
    const long long unit = decimals == 2 ? 1 : decimals == 1 ? 10 : 100;
    // Example: 67534 ms at a 50 ms step keeps hundredths: llround(6753.4) = 6753, giving
    // "1:07.53".
    const long long hundredths = std::llround(ms / 10.0 / double(unit)) * unit;
    return clock(hundredths, decimals);
}

double axisStep(double spanMs, int ticks)
{
    static const double kSteps[] = {10,      20,      50,      100,     200,      500,      1000,     2000,
                                    5000,    10000,   15000,   30000,   60000,    120000,   300000,   600000,
                                    900000,  1800000, 3600000, 7200000, 10800000, 21600000, 43200000, 86400000};
    // A tick count below 1 counts as 1. Example: 600000 ms over 8 ticks wants 75000, and the first
    // step not below that is 120000.
    const double wanted = spanMs / std::max(1, ticks);
    for (double step : kSteps)
        if (step >= wanted)
            return step;
    // A span wanting more than the largest step still gets the largest.
    return kSteps[std::size(kSteps) - 1];
}

} // namespace logread
