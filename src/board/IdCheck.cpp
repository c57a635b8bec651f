/*
 * Turns ID-check methods between their stored words and the enum, checks a typed birth year, and
 * decides from a slot's state and stay start whether a check is offered and whether its mark is
 * due. idCheckDue builds on canCheckId.
 */
#include "board/IdCheck.h"

#include "board/StayTime.h"

QString idMethodText(IdMethod method) {
    switch (method) {
        case IdMethod::IdCard:
            return QStringLiteral("신분증");
        case IdMethod::DriverLicence:
            return QStringLiteral("운전면허증");
        case IdMethod::MobileId:
            return QStringLiteral("모바일 신분증");
        case IdMethod::Passport:
            return QStringLiteral("여권");
        case IdMethod::Other:
            return QStringLiteral("기타");
    }
    return {};
}

std::optional<IdMethod> idMethodFromText(const QString& text) {
    for (IdMethod m : kIdMethods)
        if (idMethodText(m) == text) return m;
    return std::nullopt;
}

BirthYearInput readBirthYear(const QString& text, int currentYear) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return {};
    bool number = false;
    const int year = t.toInt(&number);
    // A number alone is not enough: "85" fails the four-digit rule and "0085" fails the 1900
    // floor.
    if (!number || t.size() != 4 || year < 1900 || year > currentYear) return {false, {}};
    return {true, year};
}

int idCheckMinutes(int configured) { return configured < 0 ? 0 : configured; }

bool canCheckId(const RoomSlot& room) {
    if (!room.hasRoom() || room.stayStart.isEmpty()) return false;
    return room.state == RoomState::DayUse || room.state == RoomState::Overnight ||
           room.state == RoomState::GuestOut;
}

bool idCheckDue(const RoomSlot& room, const QDateTime& now, int minutes) {
    // A checked stay, or one the popup could not check, never shows the mark, whatever the time.
    if (minutes <= 0 || room.idChecked || !canCheckId(room)) return false;
    const QDateTime start = room.stayStart.moment();
    // A damaged start is no reason to hold back the mark.
    return !start.isValid() || minutesBetween(start, now) >= minutes;
}
