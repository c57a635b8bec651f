#pragma once

#include <QString>
#include <QtGlobal>

#include "board/WinColor.h"

// Everything a room panel shows. The window renders it; only the board's
// operations change it. Pictures are file names under the data directory,
// empty for none.
struct SlotView {
    bool visible = false;
    WinColor panelColor = Colors::PanelNormal;
    QString hint;  // the room's memo

    QString buttonCaption = QStringLiteral("호수");
    WinColor buttonFontColor = Colors::Navy;

    QString labelCaption = QStringLiteral("완 료");
    WinColor labelFontColor = Colors::White;
    WinColor labelColor = Colors::Green;
    QString stateImage;

    QString kindGlyphFile = QStringLiteral("imp.bmp");
    bool kindVisible = true;

    QString doorImage;

    QString startText;
    WinColor startColor = Colors::Black;
    QString elapsedText;
    WinColor elapsedFontColor = Colors::White;
    // "미수 30,000" while the room's last stay is not wholly paid, else empty.
    QString openText;

    // The running stay's guest is not yet ID-checked, past the minutes allowed.
    bool idCheckDue = false;
    // A morning call sounded and is not confirmed yet: the panel blinks.
    bool callDue = false;
    // The overtime a stay priced by a rule owes so far ("+10,000"); empty for none.
    QString owedText;

    bool operator==(const SlotView&) const = default;
};
