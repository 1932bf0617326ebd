/*
 * Each draw advances the engine, so call order decides the values.
 */
#include "uniform_random.h"

namespace kestrova {

double UniformRandom::Next() {
    return m_distribution(m_engine);
}

}  // namespace kestrova
