#pragma once

#include <QString>

#include <cstdint>
#include <span>
#include <variant>

namespace kestrova {

/// A 16-bit boolean as the controls speak it: true is -1, false is 0.
struct Bool16 {
    std::int16_t value = 0;
    constexpr Bool16() = default;
    constexpr explicit Bool16(bool truth) : value(truth ? -1 : 0) {}
    constexpr bool IsTrue() const { return value != 0; }
    friend constexpr bool operator==(Bool16, Bool16) = default;
};

/// The argument kinds of the late-bound control interface.
enum class VariantType {
    Empty,
    Int16,
    Int32,
    Single,
    Double,
    Bool16,
    Text,
    SingleArray,
    Int16Array,
    Int32Array,
};

/// One late-bound argument or result: a 16/32-bit integer, a single or double real, a
/// 16-bit boolean, a text, or an array passed by reference (a span over the caller's
/// storage: copying a Variant never copies or allocates array elements). Conversions
/// follow the late-binding rules: reals round to nearest with ties to even, narrowing is
/// checked, a text converts to a number when it is one. A failed conversion raises an
/// AppError ("Type mismatch" or "Overflow").
class Variant {
public:
    Variant() = default;
    Variant(std::int16_t value) : m_value(value) {}
    Variant(std::int32_t value) : m_value(value) {}
    Variant(float value) : m_value(value) {}
    Variant(double value) : m_value(value) {}
    Variant(Bool16 value) : m_value(value) {}
    Variant(bool value) : m_value(Bool16(value)) {}
    Variant(QString value) : m_value(std::move(value)) {}
    Variant(const char* text) : m_value(QString::fromUtf8(text)) {}
    Variant(std::span<float> values) : m_value(values) {}
    Variant(std::span<std::int16_t> values) : m_value(values) {}
    Variant(std::span<std::int32_t> values) : m_value(values) {}

    VariantType Type() const { return static_cast<VariantType>(m_value.index()); }
    bool IsEmpty() const { return Type() == VariantType::Empty; }

    std::int16_t ToInt16() const;
    std::int32_t ToInt32() const;
    float ToSingle() const;
    double ToDouble() const;
    bool ToBool() const;
    QString ToText() const;

    /// The referenced array; raises "Type mismatch" when the Variant holds another kind.
    std::span<float> SingleArray() const;
    std::span<std::int16_t> Int16Array() const;
    std::span<std::int32_t> Int32Array() const;

    /// A short form for logs and test failures: "I2:5", "I4:-1", "R4:0.01", "R8:33.3",
    /// "B:True", "S:\"ZB7710\"", "R4[10]", "I2[11]", "I4[1025]", "Empty".
    QString Describe() const;

    /// Same kind and same value; arrays are equal when they refer to the same storage.
    friend bool operator==(const Variant& a, const Variant& b);

private:
    std::variant<std::monostate, std::int16_t, std::int32_t, float, double, Bool16, QString,
                 std::span<float>, std::span<std::int16_t>, std::span<std::int32_t>>
        m_value;
};

}  // namespace kestrova
