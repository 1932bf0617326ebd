#pragma once

#include <random>

namespace kestrova {

/// The program's uniform pseudo-random generator over [0, 1). It is never seeded from
/// outside, so every program run draws the same sequence. Owned by the run controller.
class UniformRandom {
public:
    virtual ~UniformRandom() = default;
    virtual double Next();

private:
    std::mt19937 m_engine;  // default seed on purpose
    std::uniform_real_distribution<double> m_distribution{0.0, 1.0};
};

}  // namespace kestrova
