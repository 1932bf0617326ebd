/*
 * Converts and computes with checks, so that an integer result that does not fit raises an
 * AppError instead of wrapping or being undefined. The conversions from double to integers round
 * first and test the range afterwards, so the limits apply to the rounded value.
 */
#include "numeric.h"

#include "app_error.h"

#include <cmath>
#include <limits>

namespace kestrova {

namespace {

[[noreturn]] void RaiseOverflow() {
    throw AppError(QStringLiteral("Overflow"));
}

[[noreturn]] void RaiseDivisionByZero() {
    throw AppError(QStringLiteral("Division by zero"));
}

}  // namespace

double RoundHalfEven(double value) noexcept {
    // std::nearbyint honours the current rounding mode, which nobody in this program
    // changes from round-to-nearest-even; do the tie-breaking explicitly anyway so the
    // result never depends on the floating-point environment.
    const double floorValue = std::floor(value);
    // floor goes toward minus infinity, so the fraction is not negative even for negative input:
    // -2.5 gives floor -3 and fraction 0.5.
    const double fraction = value - floorValue;
    if (fraction > 0.5) {
        return floorValue + 1.0;
    }
    if (fraction < 0.5) {
        return floorValue;
    }
    // A tie takes the even neighbour: for -2.5 the floor -3 is odd, so the result is -2. NaN and
    // infinities also end here, because their fraction is NaN, and remain NaN or infinite.
    return std::fmod(floorValue, 2.0) == 0.0 ? floorValue : floorValue + 1.0;
}

std::int32_t ToInt32(double value) {
    const double rounded = RoundHalfEven(value);
    // Written as a negated test so that NaN, which fails both comparisons, raises too.
    // 2147483647.5 rounds up to 2147483648 and is refused.
    if (!(rounded >= static_cast<double>(std::numeric_limits<std::int32_t>::min()) &&
          rounded <= static_cast<double>(std::numeric_limits<std::int32_t>::max()))) {
        RaiseOverflow();
    }
    return static_cast<std::int32_t>(rounded);
}

std::int32_t ToInt32(std::int64_t value) {
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        RaiseOverflow();
    }
    return static_cast<std::int32_t>(value);
}

std::int16_t ToInt16(double value) {
    const double rounded = RoundHalfEven(value);
    // 32767.5 rounds to 32768 and raises, while -32768.5 rounds to -32768 and passes.
    if (!(rounded >= -32768.0 && rounded <= 32767.0)) {
        RaiseOverflow();
    }
    return static_cast<std::int16_t>(rounded);
}

std::int16_t ToInt16(std::int64_t value) {
    if (value < -32768 || value > 32767) {
        RaiseOverflow();
    }
    return static_cast<std::int16_t>(value);
}

std::int32_t CheckedAdd32(std::int32_t a, std::int32_t b) {
    std::int32_t result = 0;
    // The builtin returns true on overflow, where a plain signed addition would be undefined
    // behaviour.
    if (__builtin_add_overflow(a, b, &result)) {
        RaiseOverflow();
    }
    return result;
}

std::int32_t CheckedSub32(std::int32_t a, std::int32_t b) {
    std::int32_t result = 0;
    if (__builtin_sub_overflow(a, b, &result)) {
        RaiseOverflow();
    }
    return result;
}

std::int32_t CheckedMul32(std::int32_t a, std::int32_t b) {
    std::int32_t result = 0;
    if (__builtin_mul_overflow(a, b, &result)) {
        RaiseOverflow();
    }
    return result;
}

double Divide(double numerator, double denominator) {
    // Negative zero compares equal to 0.0 and raises as well.
    if (denominator == 0.0) {
        RaiseDivisionByZero();
    }
    return numerator / denominator;
}

std::int32_t IntDivide(std::int32_t numerator, std::int32_t denominator) {
    if (denominator == 0) {
        RaiseDivisionByZero();
    }
    // The quotient 2147483648 has no 32-bit representation.
    if (numerator == std::numeric_limits<std::int32_t>::min() && denominator == -1) {
        RaiseOverflow();
    }
    return numerator / denominator;
}

float ToSingle(double value) {
    // Infinities and NaN pass through; only a finite value beyond the float range raises.
    if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max()) {
        RaiseOverflow();
    }
    return static_cast<float>(value);
}

}  // namespace kestrova
