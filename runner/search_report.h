#pragma once

#include "rate_search.h"

#include <QJsonObject>
#include <QString>

#include <cstdint>

namespace kestrova::runner {

/// The runner's report of a rate search: a heading with the samples per buffer and the
/// headroom asked, one line per trial (rate, outcome, headroom, why it failed) and the
/// highest rate sustained with what bounded it.
QString SearchText(const RateSearch& search, std::int32_t sampleNumber, double headroomAsked);

/// A rate search: the headroom asked, every trial, the highest rate sustained, its
/// headroom and what bounded it.
QJsonObject SearchJson(const RateSearch& search, double headroomAsked);

/// The confirmation after a search: one line per run (rate, outcome, headroom, how long
/// it lasted, why it did not hold) and the answer with how long it was confirmed; empty
/// when there was nothing to confirm.
QString ConfirmationText(const Confirmation& confirmation);

/// The confirmation: the length asked, the lowest rate, every run, the answer ("held",
/// "no rate held", "not confirmed"), the rate that held and how long its run lasted.
QJsonObject ConfirmationJson(const Confirmation& confirmation);

}  // namespace kestrova::runner
