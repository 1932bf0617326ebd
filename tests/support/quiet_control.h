#pragma once

#include "control.h"

#include <utility>

namespace kestrova::testing {

/// A control that answers without doing anything or logging: puts are dropped, gets and
/// invokes return `answer` (nothing by default; 0 for a driver that costs a window's run
/// next to nothing), and histogram charts report themselves hidden, as a closed
/// histogram window does.
class QuietControl : public Control {
public:
    QuietControl() = default;
    explicit QuietControl(Variant answer) : m_answer(std::move(answer)) {}

    void put(int, const Variant&) override {}
    Variant get(int) override { return m_answer; }
    Variant invoke(int, std::span<Variant>) override { return m_answer; }
    void putByName(const QString&, const Variant&) override {}
    Variant getByName(const QString&) override { return Variant(false); }

private:
    Variant m_answer;
};

}  // namespace kestrova::testing
