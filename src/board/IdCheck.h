#pragma once

// The guest's ID check: a motel must not let a minor stay and must be able to show that it
// checked. The desk records, for the running stay, how the guest's age was seen and at most the
// year of birth; never a registration number, a name or a picture. A stay still unchecked some
// minutes after it began is marked on its panel. No widgets, no files.

#include <QDateTime>
#include <QString>
#include <array>
#include <optional>

#include "board/RoomSlot.h"

enum class IdMethod { IdCard, DriverLicence, MobileId, Passport, Other };

// The methods in the order the popup offers them.
constexpr std::array<IdMethod, 5> kIdMethods{IdMethod::IdCard, IdMethod::DriverLicence,
                                             IdMethod::MobileId, IdMethod::Passport,
                                             IdMethod::Other};
// The word shown and stored: "신분증", "운전면허증", "모바일 신분증", "여권", "기타".
QString idMethodText(IdMethod method);
std::optional<IdMethod> idMethodFromText(const QString& text);

struct IdCheck {
    IdMethod method = IdMethod::IdCard;
    std::optional<int> birthYear;
    bool operator==(const IdCheck&) const = default;
};

// A year of birth as the clerk types it: four digits, from 1900 to the current year; an empty
// text is no year (nullopt with `ok`), anything else is refused (`ok` false).
struct BirthYearInput {
    bool ok = true;
    std::optional<int> year;
};
BirthYearInput readBirthYear(const QString& text, int currentYear);

// `[Guest] IdCheckMinutes`: how long after its start a stay may go unchecked; 0 turns the check
// off. Unset, 15; a negative value reads as 0.
constexpr int kDefaultIdCheckMinutes = 15;
int idCheckMinutes(int configured);

// Whether the room has a stay whose guest is there to be checked (in, or out for a while): the
// popup offers the check for it.
bool canCheckId(const RoomSlot& room);
// Whether the room's panel shows the mark: a stay that can be checked, not checked, that began
// at least `minutes` before `now`; never while the check is off (0 minutes).
bool idCheckDue(const RoomSlot& room, const QDateTime& now, int minutes);
