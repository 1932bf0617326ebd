#pragma once

#include "control.h"

namespace kestrova::testing {

/// A control that answers every access with 0 and logs nothing: a driver that costs a
/// window's run next to nothing.
class SilentControl : public Control {
public:
    void put(int, const Variant&) override {}
    Variant get(int) override { return Variant(std::int32_t{0}); }
    Variant invoke(int, std::span<Variant>) override { return Variant(std::int32_t{0}); }
};

}  // namespace kestrova::testing
