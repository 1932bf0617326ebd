/*
 * Expands 0/1 setting names into the set-ups of a sweep, each able to name itself and to overlay
 * its values on a copy of given settings.
 */
#include "sweep.h"

#include "setting_keys.h"

namespace kestrova::runner {

QString SweepSetup::Label() const {
    if (switches.isEmpty()) {
        return QStringLiteral("stored settings");
    }
    QStringList parts;
    for (const auto& [key, value] : switches) {
        parts.append(QStringLiteral("%1=%2").arg(key).arg(value));
    }
    return parts.join(QLatin1Char(' '));
}

AppSettings SweepSetup::Apply(const AppSettings& settings) const {
    AppSettings result = settings;
    for (const auto& [key, value] : switches) {
        // A key that FindSettingKey does not find is skipped; the other switches still apply.
        if (const SettingKey* found = FindSettingKey(key)) {
            ApplySetting(result, *found, QString::number(value));
        }
    }
    return result;
}

QList<SweepSetup> SweepSetups(const QStringList& vary) {
    QList<SweepSetup> setups;
    const int combinations = 1 << vary.size();
    for (int mask = 0; mask < combinations; ++mask) {
        SweepSetup setup;
        for (qsizetype i = 0; i < vary.size(); ++i) {
            // Bit i is the value of vary[i]: with two names, mask 2 gives 0 and 1.
            setup.switches.append({vary[i], (mask >> i) & 1});
        }
        setups.append(setup);
    }
    return setups;
}

}  // namespace kestrova::runner
