#include "variant.h"

#include "app_error.h"
#include "numeric.h"

#include <QLocale>

namespace kestrova {

namespace {

[[noreturn]] void RaiseTypeMismatch() {
    throw AppError(QStringLiteral("Type mismatch"));
}

// Accepts the words ToText writes for a Bool16, in any letter case and with blanks around them,
// and otherwise a number in the C locale, so the user's locale does not change the decimal
// separator. Empty text is not a number and raises "Type mismatch".
double TextToNumber(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0) {
        // True counts as -1, not 1, so the text "True" gives -1 through ToInt32 as well.
        return -1.0;
    }
    if (trimmed.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0) {
        return 0.0;
    }
    bool ok = false;
    const double value = QLocale::c().toDouble(trimmed, &ok);
    if (!ok) {
        RaiseTypeMismatch();
    }
    return value;
}

}  // namespace

double Variant::ToDouble() const {
    switch (Type()) {
        case VariantType::Empty:
            return 0.0;
        case VariantType::Int16:
            return std::get<std::int16_t>(m_value);
        case VariantType::Int32:
            return std::get<std::int32_t>(m_value);
        case VariantType::Single:
            return std::get<float>(m_value);
        case VariantType::Double:
            return std::get<double>(m_value);
        case VariantType::Bool16:
            // Hands back the stored number itself, not a normalised 0 or 1.
            return std::get<Bool16>(m_value).value;
        case VariantType::Text:
            return TextToNumber(std::get<QString>(m_value));
        default:
            RaiseTypeMismatch();
    }
}

std::int16_t Variant::ToInt16() const {
    switch (Type()) {
        case VariantType::Int16:
            return std::get<std::int16_t>(m_value);
        case VariantType::Int32:
            // The narrowing is checked: an Int32 of 40000 raises "Overflow" instead of wrapping to
            // -25536.
            return kestrova::ToInt16(static_cast<std::int64_t>(std::get<std::int32_t>(m_value)));
        default:
            // Fractions round with ties to even, so a Double of 2.5 gives 2; Empty gives 0.
            return kestrova::ToInt16(ToDouble());
    }
}

std::int32_t Variant::ToInt32() const {
    switch (Type()) {
        case VariantType::Int16:
            return std::get<std::int16_t>(m_value);
        case VariantType::Int32:
            return std::get<std::int32_t>(m_value);
        default:
            return kestrova::ToInt32(ToDouble());
    }
}

float Variant::ToSingle() const {
    return kestrova::ToSingle(ToDouble());
}

bool Variant::ToBool() const {
    // NaN differs from zero and so counts as true. Text must parse as a number or as True or
    // False, otherwise this raises.
    return ToDouble() != 0.0;
}

QString Variant::ToText() const {
    switch (Type()) {
        case VariantType::Empty:
            return QString();
        case VariantType::Text:
            return std::get<QString>(m_value);
        case VariantType::Bool16:
            return std::get<Bool16>(m_value).IsTrue() ? QStringLiteral("True")
                                                      : QStringLiteral("False");
        case VariantType::Single:
            // Seven significant digits suit a float: 0.1f prints as 0.1 without the tail it shows
            // once widened to double. Digits beyond that are lost, so the text need not convert
            // back to the same value.
            return QString::number(static_cast<double>(std::get<float>(m_value)), 'g', 7);
        case VariantType::Double:
            return QString::number(std::get<double>(m_value), 'g', 15);
        case VariantType::Int16:
        case VariantType::Int32:
            return QString::number(ToInt32());
        default:
            RaiseTypeMismatch();
    }
}

// Returns a view, not a copy: writes through it change the viewed elements although the method is
// const, and the storage behind them must still be alive.
std::span<float> Variant::SingleArray() const {
    if (const auto* values = std::get_if<std::span<float>>(&m_value)) {
        return *values;
    }
    RaiseTypeMismatch();
}

std::span<std::int16_t> Variant::Int16Array() const {
    if (const auto* values = std::get_if<std::span<std::int16_t>>(&m_value)) {
        return *values;
    }
    RaiseTypeMismatch();
}

std::span<std::int32_t> Variant::Int32Array() const {
    if (const auto* values = std::get_if<std::span<std::int32_t>>(&m_value)) {
        return *values;
    }
    RaiseTypeMismatch();
}

// The prefix names the stored type, so an Int16 and an Int32 holding 1 stay distinguishable as
// I2:1 and I4:1. Arrays show only their length, so their elements are not read.
QString Variant::Describe() const {
    switch (Type()) {
        case VariantType::Empty:
            return QStringLiteral("Empty");
        case VariantType::Int16:
            return QStringLiteral("I2:%1").arg(std::get<std::int16_t>(m_value));
        case VariantType::Int32:
            return QStringLiteral("I4:%1").arg(std::get<std::int32_t>(m_value));
        case VariantType::Single:
            return QStringLiteral("R4:") + ToText();
        case VariantType::Double:
            return QStringLiteral("R8:") + ToText();
        case VariantType::Bool16:
            return QStringLiteral("B:") + ToText();
        case VariantType::Text:
            return QStringLiteral("S:\"%1\"").arg(std::get<QString>(m_value));
        case VariantType::SingleArray:
            return QStringLiteral("R4[%1]").arg(std::get<std::span<float>>(m_value).size());
        case VariantType::Int16Array:
            return QStringLiteral("I2[%1]").arg(std::get<std::span<std::int16_t>>(m_value).size());
        case VariantType::Int32Array:
            return QStringLiteral("I4[%1]").arg(std::get<std::span<std::int32_t>>(m_value).size());
    }
    return QString();
}

bool operator==(const Variant& a, const Variant& b) {
    // No conversion takes place between kinds: an Int16 of 1 and an Int32 of 1 are unequal.
    if (a.Type() != b.Type()) {
        return false;
    }
    switch (a.Type()) {
        case VariantType::SingleArray:
            // Arrays are equal when they view the same memory with the same length; equal contents
            // at another address do not count.
            return a.SingleArray().data() == b.SingleArray().data() &&
                   a.SingleArray().size() == b.SingleArray().size();
        case VariantType::Int16Array:
            return a.Int16Array().data() == b.Int16Array().data() &&
                   a.Int16Array().size() == b.Int16Array().size();
        case VariantType::Int32Array:
            return a.Int32Array().data() == b.Int32Array().data() &&
                   a.Int32Array().size() == b.Int32Array().size();
        case VariantType::Text:
            return a.ToText() == b.ToText();
        case VariantType::Empty:
            return true;
        case VariantType::Bool16:
            // Compares truth, not the stored numbers, so two different non-zero values are equal.
            return a.ToBool() == b.ToBool();
        default:
            // Same numeric kind: compare exactly in double, which holds every kind here.
            return a.ToDouble() == b.ToDouble();
    }
}

}  // namespace kestrova
