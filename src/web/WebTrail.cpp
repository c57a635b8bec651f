#include "web/WebTrail.h"

#include <QDir>

#include "audit/AuditTrail.h"
#include "platform/Errors.h"
#include "store/SideConnection.h"

namespace {

QByteArray escaped(const QString& text) { return text.toHtmlEscaped().toUtf8(); }

}  // namespace

QByteArray webTrail::page(const QByteArray& page, const QString& dataDir) {
    const SideConnection db(dataDir);
    QByteArray html;
    QString day;
    for (const audit::Row& row : audit::newest(db.get(), kShownRows)) {
        if (row.at.left(10) != day) {
            if (!day.isEmpty()) html += "</tbody></table>\n";
            day = row.at.left(10);
            html += "<h2>" + escaped(day) +
                    "</h2>\n<table class=\"trail\"><thead><tr><th>시각</th><th>등급</th>"
                    "<th>작업</th><th>내용</th></tr></thead><tbody>\n";
        }
        html += "<tr><td>" + escaped(row.at.mid(11)) + "</td><td>" +
                escaped(audit::gradeText(row.grade)) + "</td><td>" +
                escaped(audit::actionText(row.action)) + "</td><td>" +
                escaped(row.detail == QLatin1String("{}") ? QString() : row.detail) +
                "</td></tr>\n";
    }
    html += day.isEmpty() ? QByteArray("<p>기록이 없습니다.</p>") : QByteArray("</tbody></table>");
    QByteArray result = page;
    return result.replace("<!--trail-->", html);
}
