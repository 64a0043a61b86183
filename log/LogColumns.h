#pragma once
// The recorded columns of a log: fourteen signed 32-bit values per record,
// record i lying i x 10 ms after the start, kept in fixed-size chunks that
// never move, so that one thread appends while others read the records below
// the published count without a lock.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

enum LogColumn : int {
    ColConverter = 0,
    ColMarker,
    ColAuxOut,
    ColMaf,
    ColTps,
    ColRpmPeriod,
    ColO2,
    ColCorr,
    ColIat,
    ColEct,
    ColAuxSlot2,
    ColAuxSlot3,
    ColO2SM,
    ColLogCorr,
    kLogColumns
};

// Series titles of the log chart, by column.
const char *logColumnName(int column);

using LogRecord = std::array<std::int32_t, kLogColumns>;

// Append-only column store: one writer appends while other threads read
// records below count(). Storage never moves, so no reader sees a resize.
class LogColumns {
public:
    static constexpr int kChunkBits = 12;
    static constexpr int kChunkSize = 1 << kChunkBits;
    // 24 hours of records at 100 a second (about 480 MB in memory); a log
    // file longer than that is refused, so whatever is recorded loads again.
    static constexpr int kMaxRecords = 24 * 3600 * 100;
    static constexpr int kMaxChunks = (kMaxRecords + kChunkSize - 1) / kChunkSize;

    LogColumns();
    ~LogColumns();
    LogColumns(const LogColumns &) = delete;
    LogColumns &operator=(const LogColumns &) = delete;

    int count() const { return count_.load(std::memory_order_acquire); }
    std::int32_t at(int column, int i) const
    {
        return chunks_[std::size_t(i >> kChunkBits)]->v[column][i & (kChunkSize - 1)];
    }
    void set(int column, int i, std::int32_t value)
    {
        chunks_[std::size_t(i >> kChunkBits)]->v[column][i & (kChunkSize - 1)] = value;
    }
    // Writes the record, then publishes it. False when kMaxRecords are held.
    bool append(const LogRecord &record);
    // Only while nobody appends or reads.
    void clear();

private:
    struct Chunk {
        std::int32_t v[kLogColumns][kChunkSize];
    };
    std::vector<std::unique_ptr<Chunk>> chunks_; // sized once, never resized
    std::atomic<int> count_{0};
};
