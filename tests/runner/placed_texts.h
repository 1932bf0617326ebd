#pragma once

#include "sweep_plot.h"

#include <QStringList>

namespace kestrova::runner {

/// The texts of a laid-out plot in the order they were placed.
inline QStringList Texts(const QList<PlacedText>& placed) {
    QStringList texts;
    for (const PlacedText& p : placed) {
        texts.append(p.text);
    }
    return texts;
}

}  // namespace kestrova::runner
