/*
 * Turns an interval record into text in two passes. The first finds the smallest and largest entry
 * and the index where the record stops, which set the bin lines and bound the second pass that
 * prints the intervals. Progress is reported along the way, its range narrowed once the stop is
 * known.
 */
#include "interval_listing.h"

#include "app_error.h"
#include "number_format.h"
#include "numeric.h"

namespace kestrova {

namespace {

const QLatin1String kLineEnd("\r\n");

}  // namespace

void BuildIntervalListing(std::span<const float> record, QString& text,
                          IntervalListingProgress& progress) {
    if (record.size() < 2) {
        throw AppError(QStringLiteral("Subscript out of range"));
    }
    const auto highest = static_cast<std::int32_t>(record.size() - 1);
    progress.SetRange(0.0f, static_cast<float>(highest));
    progress.SetStatus(QStringLiteral("Find bin range ..."));

    // The scan looks at every entry but the last; the zero that ends the recorded
    // intervals is taken into the range as well, so the bins always start at 0 then.
    float smallest = 65535.0f;
    float largest = 0.0f;
    std::int32_t stop = highest;
    for (std::int32_t i = 0; i < highest; ++i) {
        const float entry = record[static_cast<std::size_t>(i)];
        if (entry < smallest) {
            smallest = entry;
        }
        if (entry > largest) {
            largest = entry;
        }
        // Tested after the minimum is updated: for 12, 15, 0 the smallest is 0, the largest 15 and
        // stop 2.
        if (entry == 0.0f) {
            stop = i;
            break;
        }
        progress.SetValue(static_cast<float>(i));
    }
    progress.SetRange(0.0f, static_cast<float>(stop));

    text = QStringLiteral("bin:");
    text += kLineEnd;
    progress.SetStatus(QStringLiteral("create bin ..."));
    const std::int32_t firstBin = ToInt32(static_cast<double>(smallest));
    const std::int32_t lastBin = ToInt32(static_cast<double>(largest));
    // Widened to qsizetype before subtracting, so the estimate is not computed in 32 bits.
    text.reserve((qsizetype{lastBin} - firstBin + 1) * 8 + (qsizetype{stop} + 1) * 12 + 32);
    for (std::int32_t b = firstBin; b <= lastBin; ++b) {
        text += SignedNumberText(b);
        text += kLineEnd;
    }

    progress.SetStatus(QStringLiteral("create data ..."));
    text += QLatin1String("Buffer Intervals:");
    text += kLineEnd;
    // Inclusive, so a record without a zero still lists its last entry, which the scan skipped;
    // otherwise the zero at stop ends the loop.
    for (std::int32_t i = 0; i <= stop; ++i) {
        const float entry = record[static_cast<std::size_t>(i)];
        if (entry == 0.0f) {
            break;
        }
        text += SignedNumberText(entry);
        text += kLineEnd;
        progress.SetValue(static_cast<float>(i));
    }
}

}  // namespace kestrova
