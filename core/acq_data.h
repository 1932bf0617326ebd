#pragma once

#include "app_settings.h"
#include "c_histogram.h"
#include "interval_record.h"
#include "run_model.h"
#include "sample_buffers.h"

#include <QString>

#include <memory>

namespace kestrova {

/// The program-wide acquisition data: the settings record, the sample arrays, the three
/// timing histograms, the first buffer intervals of the run and the cached
/// buffer-interval listing. The arrays and histograms are replaced by every start. Owned
/// by the Run for the program's life and handed to whoever needs it; user-interface
/// thread only.
struct AcqData {
    AppSettings Settings;
    SampleBuffers Buffers;
    std::unique_ptr<CHistogram> HistBufInterval;  ///< last buffer interval, whole ms
    std::unique_ptr<CHistogram> HistDiskWrite;    ///< disk time of one buffer, whole ms
    std::unique_ptr<CHistogram> HistTotalTime;    ///< running average pass time, whole ms
    kestrova::IntervalRecord IntervalRecord;      ///< the run's first intervals (ms)
    QString IntervalListing;

    CHistogram* Histogram(HistogramKind kind) const {
        switch (kind) {
            case HistogramKind::BufInterval:
                return HistBufInterval.get();
            case HistogramKind::DiskWrite:
                return HistDiskWrite.get();
            case HistogramKind::TotalTime:
                return HistTotalTime.get();
        }
        return nullptr;
    }
};

}  // namespace kestrova
