/*
 * Stands in for a real control by answering from tables that a test fills. Each put, get and
 * invoke is logged first, then checked for a configured failure, and only then stores or answers,
 * so a failing access appears in the log but leaves the properties unchanged. Numbers and names
 * use separate tables: a value put by number is not found by name.
 */
#include "recording_control.h"

#include "app_error.h"

namespace kestrova {

void RecordingControl::Record(const QString& kind, const QString& member,
                              std::span<const Variant> args) {
    QString line = kind + QLatin1Char(' ') + member;
    for (const Variant& arg : args) {
        line += QLatin1Char(' ') + arg.Describe();
    }
    m_log.append(line);
}

// Presence in the table decides, so a failure set with an empty text still throws.
void RecordingControl::FailIfAsked(int member) const {
    const auto found = m_failures.constFind(member);
    if (found != m_failures.constEnd()) {
        throw AppError(*found);
    }
}

void RecordingControl::FailIfAsked(const QString& name) const {
    const auto found = m_namedFailures.constFind(name);
    if (found != m_namedFailures.constEnd()) {
        throw AppError(*found);
    }
}

void RecordingControl::put(int member, const Variant& value) {
    Record(QStringLiteral("put"), QString::number(member), std::span<const Variant>(&value, 1));
    FailIfAsked(member);
    m_properties.insert(member, value);
}

Variant RecordingControl::get(int member) {
    Record(QStringLiteral("get"), QString::number(member), {});
    FailIfAsked(member);
    // Tested with contains, so a configured result wins even when it is a default Variant. With
    // neither a result nor an earlier put, the get returns a default Variant.
    if (m_getResults.contains(member)) {
        return m_getResults.value(member);
    }
    return m_properties.value(member);
}

Variant RecordingControl::invoke(int member, std::span<Variant> args) {
    Record(QStringLiteral("invoke"), QString::number(member), args);
    FailIfAsked(member);
    const auto handler = m_handlers.constFind(member);
    // The handler gets the caller's own span, so what it writes there reaches the caller.
    return handler != m_handlers.constEnd() ? (*handler)(args) : Variant();
}

void RecordingControl::putByName(const QString& name, const Variant& value) {
    Record(QStringLiteral("putByName"), name, std::span<const Variant>(&value, 1));
    FailIfAsked(name);
    m_namedProperties.insert(name, value);
}

Variant RecordingControl::getByName(const QString& name) {
    Record(QStringLiteral("getByName"), name, {});
    FailIfAsked(name);
    if (m_namedGetResults.contains(name)) {
        return m_namedGetResults.value(name);
    }
    return m_namedProperties.value(name);
}

Variant RecordingControl::invokeByName(const QString& name, std::span<Variant> args) {
    Record(QStringLiteral("invokeByName"), name, args);
    FailIfAsked(name);
    const auto handler = m_namedHandlers.constFind(name);
    return handler != m_namedHandlers.constEnd() ? (*handler)(args) : Variant();
}

int RecordingControl::MemberIdOfName(const QString& name) {
    Record(QStringLiteral("idOfName"), name, {});
    // Skips the failure check: FailOn for a name does not affect its lookup.
    return m_memberIds.value(name, kNoMemberId);
}

}  // namespace kestrova
