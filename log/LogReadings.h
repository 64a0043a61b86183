#pragma once
// What a log's records mean to a reader: each chart series in its unit (V,
// %, rpm, the oxygen sensor's own unit), the statistics of a stretch of
// records, and the clock texts of record times. The log chart's readout, its
// time axis and the CSV export all take their numbers from here, so the
// three never disagree.
#include <array>
#include <cstdint>
#include <vector>

#include <QString>

class Log;

namespace logread {

// The series a reader sees, in the log chart's order.
enum Series : int {
    Maf = 0, Tps, Converter, Tab, Marker, Enrichment, Rpm, O2, Corr, Iat, Ect, O2SM, LogCorr, kSeries
};

// Series titles as the chart's buttons show them ("RPM/100" is read in rpm).
QString seriesName(int series);

// How one series turns its record value into its unit: value x scale with
// `decimals` places (a mean with `meanDecimals`: it is finer than one
// reading), then the unit symbol ("" for plain counts).
struct UnitRule {
    double scale = 1;
    int decimals = 0;
    int meanDecimals = 1;
    const char *symbol = "";
};

// A snapshot of everything that decides a record's readings: the sensor
// type, the pedal calibration and the main table at the moment it is taken.
class LogReader {
public:
    explicit LogReader(const Log &log);

    const Log &log() const { return log_; }
    // The integer a series holds for record i before its unit is applied:
    // input or output code, TPS percent, rpm, O2 as stored, correction steps.
    // (Tab: 0 when no main table is bound.)
    int base(int series, int i) const;
    const UnitRule &rule(int series) const { return rules_[std::size_t(series)]; }
    double value(int series, int i) const { return base(series, i) * rule(series).scale; }
    // "2.51V", "37%", "1450 rpm", "14.7 AFR", "-5": no locale.
    QString text(int series, double value) const;
    // The number alone with the series' places ("2.51", "14.7"), or a mean's.
    QString number(int series, double value, bool mean = false) const;
    // The unit symbol alone ("V", "rpm", "" for counts).
    QString unit(int series) const;
    bool hasTable() const { return hasTable_; }
    // A fingerprint of what a series reads besides the records (the pedal
    // calibration for TPS, the main table for Tab): figures kept of a series
    // are stale once it changes.
    std::uint64_t lookupKey(int series) const;

private:
    const Log &log_;
    std::array<UnitRule, kSeries> rules_{};
    std::array<int, 256> tpsPercent_{};
    std::array<int, 256> tableCode_{};
    bool hasTable_ = false;
};

struct SeriesStats {
    double min = 0;
    double max = 0;
    double mean = 0;
};

// Minimum, maximum and mean of every series over records first..last, from
// an index of per-block figures: a stretch of a day-long log costs a few
// thousand block reads, not millions of records. The index is rebuilt for a
// series when anything its values depend on has changed.
class LogStatistics {
public:
    static constexpr int kBlockBits = 10;
    static constexpr int kBlock = 1 << kBlockBits;

    std::array<SeriesStats, kSeries> compute(const LogReader &reader, int first, int last);

private:
    struct Block {
        std::int32_t min;
        std::int32_t max;
        std::int64_t sum;
    };
    struct Index {
        std::uint64_t key = 0;
        bool built = false;
        std::vector<Block> blocks;
    };
    std::uint64_t keyFor(const LogReader &reader, int series) const;
    void build(const LogReader &reader, int series, Index &index);
    std::array<Index, kSeries> index_;
};

// A record's time as "m:ss.hh", or "h:mm:ss.hh" from an hour on ("1:07.53").
QString clockText(int record);
// A time axis label at ms for ticks stepMs apart: "m:ss" or "h:mm:ss", with
// tenths below a one-second step and hundredths below a tenth ("1:07.5").
QString axisLabel(double ms, double stepMs);
// The round step (10 ms .. hours) that puts about `ticks` labels on a span.
double axisStep(double spanMs, int ticks);

} // namespace logread
