#pragma once

#include "control.h"

namespace kestrova::testing {

/// A control that answers without doing anything: gets and invokes return nothing, and
/// histogram charts report themselves hidden, as a closed histogram window does.
class QuietControl : public Control {
public:
    void put(int, const Variant&) override {}
    Variant get(int) override { return Variant(); }
    Variant invoke(int, std::span<Variant>) override { return Variant(); }
    void putByName(const QString&, const Variant&) override {}
    Variant getByName(const QString&) override { return Variant(false); }
};

}  // namespace kestrova::testing
