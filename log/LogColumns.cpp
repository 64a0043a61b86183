/*
 * Builds the append-only column store: records fill fixed chunks in order, each chunk allocated on
 * its first record, and the count is published only after all fourteen values are written, so
 * readers below it see whole records; clearing zeroes the count and frees the chunks.
 */
#include "log/LogColumns.h"

const char *logColumnName(int column)
{
    static const char *const names[kLogColumns] = {"Converter", "Marker", "AuxOut", "MAF",      "TPS",
                                                   "RpmPeriod", "O2",     "Corr",   "IAT",      "ECT",
                                                   "AuxSlot2",  "AuxSlot3", "O2SM", "LogCorr"};
    return column >= 0 && column < kLogColumns ? names[column] : "";
}

LogColumns::LogColumns() : chunks_(kMaxChunks) {}

LogColumns::~LogColumns() = default;

bool LogColumns::append(const LogRecord &record)
{
    const int n = count_.load(std::memory_order_relaxed);
    // Record 5000 lies in chunk 1 (5000 >> 12) at slot 904 (5000 & 4095).
    const std::size_t chunk = std::size_t(n >> kChunkBits);
    // Refused only once the last chunk is full.
    if (chunk >= chunks_.size())
        return false;
    if (!chunks_[chunk])
        chunks_[chunk] = std::make_unique<Chunk>();
    const int at = n & (kChunkSize - 1);
    for (int c = 0; c < kLogColumns; ++c)
        chunks_[chunk]->v[c][at] = record[std::size_t(c)];
    // Publishes the whole record at once.
    count_.store(n + 1, std::memory_order_release);
    return true;
}

void LogColumns::clear()
{
    count_.store(0, std::memory_order_release);
    for (auto &chunk : chunks_) {
        if (!chunk)
            break; // chunks are filled in order
        chunk.reset();
    }
}

