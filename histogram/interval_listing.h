#pragma once

#include <QString>

#include <span>

namespace kestrova {

/// Where the listing builder reports its progress (the progress window; nothing in tests).
/// Called on the builder's thread, which never yields while it runs.
class IntervalListingProgress {
public:
    virtual ~IntervalListingProgress() = default;
    virtual void SetStatus(const QString& text) = 0;
    virtual void SetRange(float minimum, float maximum) = 0;
    virtual void SetValue(float value) = 0;
};

/// Replaces `text` by the buffer-interval listing of `record` (4097 entries, the recorded
/// intervals being those before the first zero): "bin:", one line per whole ms from the
/// rounded smallest to the rounded largest entry seen, "Buffer Intervals:", then one line
/// per recorded interval, each number after one leading space and every line ended by
/// CR LF. `record` must hold 4097 entries. Runs to its end without yielding.
void BuildIntervalListing(std::span<const float> record, QString& text,
                          IntervalListingProgress& progress);

}  // namespace kestrova
