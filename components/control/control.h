#pragma once

#include "variant.h"

#include <QString>

#include <span>

namespace kestrova {

class Control;

/// Receives the events a control raises for its owner (the buffer-filled and data-lost
/// events of the service-request control). Called on the owner's (user-interface) thread.
class ControlEventSink {
public:
    virtual ~ControlEventSink() = default;
    /// `args` are the event's arguments in call order; by-reference arguments may be
    /// written by the handler.
    virtual void OnControlEvent(Control& source, int eventId, std::span<Variant> args) = 0;
};

/// The late-bound interface through which the program reaches its outside controls
/// (driver controls, chart, code generator): properties by member number (put/get),
/// methods by member number (invoke), and a few members by name. Arguments are given in
/// call order, first argument first; an argument passed by reference is a slot of `args`
/// that the control may overwrite. Every failure raises an AppError with a text.
/// A control belongs to its owner and is used on the owner's thread.
class Control {
public:
    virtual ~Control() = default;

    virtual void put(int member, const Variant& value) = 0;
    virtual Variant get(int member) = 0;
    virtual Variant invoke(int member, std::span<Variant> args) = 0;

    /// Members reached by name. The default raises "Member not found: <name>".
    virtual void putByName(const QString& name, const Variant& value);
    virtual Variant getByName(const QString& name);
    virtual Variant invokeByName(const QString& name, std::span<Variant> args);

    /// The number under which put, get and invoke reach the member `name`, so that a
    /// caller reaching a named member often looks the name up once. kNoMemberId (the
    /// default) when the control answers that name by name only.
    virtual int MemberIdOfName(const QString& name);
    static constexpr int kNoMemberId = -0x7fffffff;

    /// Where events go; none by default. The sink must outlive the control or be reset.
    void SetEventSink(ControlEventSink* sink) { m_eventSink = sink; }
    ControlEventSink* EventSink() const { return m_eventSink; }

protected:
    /// Hands an event to the sink, if any, on the calling thread.
    void RaiseEvent(int eventId, std::span<Variant> args);

    [[noreturn]] static void RaiseMemberNotFound(const QString& member);
    [[noreturn]] static void RaiseMemberNotFound(int member);

private:
    ControlEventSink* m_eventSink = nullptr;
};

}  // namespace kestrova
