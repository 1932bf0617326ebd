#pragma once

#include "control.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace kestrova {

/// A control for tests: it logs every access in order, keeps what was put as a property
/// bag (so a get reads back the last put), answers gets and invokes from configured
/// results or handlers, and can be told to fail on a member. Log lines read
/// "put 97 I4:6", "get 3", "invoke 151 I2:253 R4:0.01", "putByName Visible B:True",
/// "getByName hSR", "invokeByName ChartData I2:1 I4:1024 I4[1025] ...".
class RecordingControl : public Control {
public:
    using Handler = std::function<Variant(std::span<Variant> args)>;

    void put(int member, const Variant& value) override;
    Variant get(int member) override;
    Variant invoke(int member, std::span<Variant> args) override;
    void putByName(const QString& name, const Variant& value) override;
    Variant getByName(const QString& name) override;
    Variant invokeByName(const QString& name, std::span<Variant> args) override;
    /// The number set by SetMemberId, or kNoMemberId; logged "idOfName <name>".
    int MemberIdOfName(const QString& name) override;

    /// Lets the control answer a name with a number (accesses by it are logged by number).
    void SetMemberId(const QString& name, int id) { m_memberIds.insert(name, id); }

    /// Every access so far, in order.
    const QStringList& Log() const { return m_log; }
    void ClearLog() { m_log.clear(); }

    /// What get / getByName return for a member (overrides the property bag).
    void SetGetResult(int member, const Variant& value) { m_getResults.insert(member, value); }
    void SetGetResult(const QString& name, const Variant& value) {
        m_namedGetResults.insert(name, value);
    }
    /// Runs for invoke / invokeByName of the member; may write by-reference slots.
    void SetInvokeHandler(int member, Handler handler) { m_handlers.insert(member, handler); }
    void SetInvokeHandler(const QString& name, Handler handler) {
        m_namedHandlers.insert(name, handler);
    }
    /// Makes every access of the member (logged first) raise an AppError with the text.
    void FailOn(int member, const QString& text) { m_failures.insert(member, text); }
    void FailOn(const QString& name, const QString& text) { m_namedFailures.insert(name, text); }

    /// Raises an event towards the sink, as a real control does.
    void Fire(int eventId, std::span<Variant> args) { RaiseEvent(eventId, args); }

private:
    void Record(const QString& kind, const QString& member, std::span<const Variant> args);
    void FailIfAsked(int member) const;
    void FailIfAsked(const QString& name) const;

    QStringList m_log;
    QHash<int, Variant> m_properties;
    QHash<QString, Variant> m_namedProperties;
    QHash<int, Variant> m_getResults;
    QHash<QString, Variant> m_namedGetResults;
    QHash<int, Handler> m_handlers;
    QHash<QString, Handler> m_namedHandlers;
    QHash<int, QString> m_failures;
    QHash<QString, QString> m_namedFailures;
    QHash<QString, int> m_memberIds;
};

}  // namespace kestrova
