/*
 * Starts the text with the column name because CreatTextData only appends; null adds nothing.
 */
#include "histogram_export.h"

#include "c_histogram.h"

namespace kestrova {

QString HistogramExportText(const QString& firstColumn, const CHistogram* histogram) {
    QString text = firstColumn;
    if (histogram != nullptr) {
        histogram->CreatTextData(text);
    }
    return text;
}

}  // namespace kestrova
