#pragma once

#include <cstdint>

namespace kestrova {

/// Numeric rules the measurement relies on: conversions to integers round to nearest with
/// ties to even, narrowing is checked (an overflow raises an AppError "Overflow"), and a
/// division by zero raises an AppError "Division by zero" instead of giving an infinity.

/// Rounds to the nearest whole number, ties to even (2.5 -> 2, 3.5 -> 4).
double RoundHalfEven(double value) noexcept;

/// Rounds (ties to even) and narrows to 32 bits; NaN or out of range raises "Overflow".
std::int32_t ToInt32(double value);
/// Narrows a whole number to 32 bits; out of range raises "Overflow".
std::int32_t ToInt32(std::int64_t value);
/// Rounds (ties to even) and narrows to 16 bits; NaN or out of range raises "Overflow".
std::int16_t ToInt16(double value);
/// Narrows a whole number to 16 bits; out of range raises "Overflow".
std::int16_t ToInt16(std::int64_t value);

/// 32-bit signed arithmetic with overflow checking.
std::int32_t CheckedAdd32(std::int32_t a, std::int32_t b);
std::int32_t CheckedSub32(std::int32_t a, std::int32_t b);
std::int32_t CheckedMul32(std::int32_t a, std::int32_t b);

/// Real division; a zero divisor raises "Division by zero".
double Divide(double numerator, double denominator);
/// Integer division truncating toward zero; a zero divisor raises "Division by zero" and
/// INT32_MIN / -1 raises "Overflow".
std::int32_t IntDivide(std::int32_t numerator, std::int32_t denominator);

/// Rounds a double to single precision and raises "Overflow" when it does not fit.
float ToSingle(double value);

}  // namespace kestrova
