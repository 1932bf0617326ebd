#pragma once

#include <QString>

namespace kestrova {

class CHistogram;

/// The text a histogram window hands out by dragging: the first column's name, then the
/// export of `histogram` (header and one row per bin). Before the first Start there is no
/// histogram and the text is the name alone.
QString HistogramExportText(const QString& firstColumn, const CHistogram* histogram);

}  // namespace kestrova
