/*
 * Builds the Korean message for a controller port that will not open, naming that port and the
 * PC's non-COM ports, or saying none were found.
 */
#include "comm/PortHelp.h"

QString portHelp(const QString& portName, const QStringList& ports) {
    QStringList devices;
    for (const QString& p : ports)
        if (!p.startsWith(QStringLiteral("COM"))) devices << p;
    // A list holding only COM names counts as empty and gives the no-ports sentence.
    const QString found =
        devices.isEmpty()
            ? QStringLiteral("이 PC에서 찾은 직렬 포트가 없습니다 (USB 변환기를 연결해 주십시오)")
            : QStringLiteral("이 PC의 포트: ") + devices.join(QStringLiteral(", "));
    return QStringLiteral("컨트롤러 포트 %1을(를) 열 수 없습니다. %2. "
                          "환경정보의 COM 포트 설정에서 포트를 골라 저장하십시오")
        .arg(portName, found);
}
