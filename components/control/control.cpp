/*
 * Supplies the defaults for a control without named members: access by name throws, the number
 * lookup answers kNoMemberId, and events go to the sink if one is set.
 */
#include "control.h"

#include "app_error.h"

namespace kestrova {

void Control::putByName(const QString& name, const Variant&) {
    RaiseMemberNotFound(name);
}

Variant Control::getByName(const QString& name) {
    RaiseMemberNotFound(name);
}

Variant Control::invokeByName(const QString& name, std::span<Variant>) {
    RaiseMemberNotFound(name);
}

int Control::MemberIdOfName(const QString&) {
    return kNoMemberId;
}

void Control::RaiseEvent(int eventId, std::span<Variant> args) {
    // Without a sink the event is dropped and args stay as the caller filled them.
    if (m_eventSink != nullptr) {
        m_eventSink->OnControlEvent(*this, eventId, args);
    }
}

void Control::RaiseMemberNotFound(const QString& member) {
    throw AppError(QStringLiteral("Member not found: %1").arg(member));
}

void Control::RaiseMemberNotFound(int member) {
    throw AppError(QStringLiteral("Member not found: %1").arg(member));
}

}  // namespace kestrova
