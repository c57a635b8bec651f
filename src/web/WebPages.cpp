#include <QDate>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <limits>
#include <utility>

#include "platform/Clock.h"
#include "platform/Errors.h"
#include "web/HttpResponse.h"
#include "web/PageSocket.h"
#include "web/SnapshotJson.h"
#include "web/WebLedger.h"
#include "web/WebServer.h"
#include "web/WebServerParts.h"
#include "web/WebTrail.h"

// The routes and what they serve: the pages, the board's snapshot, the ledger and trail read on
// a worker, the report files from the report command, and the live pages' sockets.

using namespace webServer;

namespace {

// A page whose socket holds more than this unsent gets only the newest state
// once it has caught up.
constexpr qint64 kPageBacklog = 256 * 1024;
constexpr qint64 kMaxReportBytes = 32 * 1024 * 1024;
// The close code of a page whose place a newer one of its session or account took: the page
// does not connect again (app.js).
constexpr quint16 kPageReplaced = 4001;

}  // namespace

void WebServer::handle(QTcpSocket* socket, const HttpRequest& request) {
    const QString& path = request.path;
    const bool keep = request.keepAlive();
    const bool get = request.method == "GET" || request.method == "HEAD";
    const QString address = addressOf(socket);

    if (path == QLatin1String("/login")) {
        if (request.method == "POST") return signIn(socket, request);
        if (!get) return refuse(socket, 405, QStringLiteral("허용되지 않는 방법입니다"), keep);
        QByteArray page = resource("login.html");
        const QString e = request.queryValue(QStringLiteral("e"));
        const QString message = e == QLatin1String("wrong") ? QStringLiteral("암호가 맞지 않습니다")
                                : e == QLatin1String("out") ? QStringLiteral("로그아웃했습니다")
                                : e == QLatin1String("ended")
                                    ? QStringLiteral("연결이 끝났습니다. 다시 로그인하십시오")
                                    : QString();
        page.replace("<p class=\"msg\" id=\"msg\"></p>",
                     "<p class=\"msg\" id=\"msg\">" + message.toUtf8() + "</p>");
        return respond(socket, 200, "text/html; charset=utf-8", page, keep,
                       {{"Content-Security-Policy", kSignInSecurity}});
    }

    // Browsers ask for it on their own; there is none, and asking is no refusal worth a line.
    if (path == QLatin1String("/favicon.ico"))
        return refuse(socket, 404, QStringLiteral("없는 파일입니다"), keep);

    static const QStringList pages = {QStringLiteral("/"),      QStringLiteral("/board"),
                                      QStringLiteral("/today"), QStringLiteral("/month"),
                                      QStringLiteral("/log"),   QStringLiteral("/trail")};
    const auto session = sessionOf(request);
    if (!session) {
        logRefusal(address, QStringLiteral("세션 없음 %1").arg(path.left(64)));
        if (get && pages.contains(path))
            return respond(socket, 303, {}, {}, keep, {{"Location", "/login"}});
        return refuse(socket, 401, QStringLiteral("로그인이 필요합니다"), keep);
    }

    if (path == QLatin1String("/logout")) {
        if (request.method != "POST")
            return refuse(socket, 405, QStringLiteral("허용되지 않는 방법입니다"), keep);
        return signOut(socket, request);
    }
    if (!get) return refuse(socket, 405, QStringLiteral("허용되지 않는 방법입니다"), keep);
    if (path == QLatin1String("/"))
        return respond(socket, 303, {}, {}, keep, {{"Location", "/board"}});
    if (path == QLatin1String("/trail")) return serveTrail(socket, request);
    if (pages.contains(path))
        return respond(socket, 200, "text/html; charset=utf-8", resource("app.html"), keep);
    if (path == QLatin1String("/app.css"))
        return respond(socket, 200, "text/css; charset=utf-8", resource("app.css"), keep);
    if (path == QLatin1String("/app.js"))
        return respond(socket, 200, "text/javascript; charset=utf-8", resource("app.js"), keep);
    if (path == QLatin1String("/api/snapshot")) {
        if (!latest_) return refuse(socket, 503, QStringLiteral("보드가 아직 없습니다"), keep);
        if (latestJson_.isEmpty()) latestJson_ = snapshotJson(*latest_, options_.dataDir);
        return respond(socket, 200, "application/json", latestJson_, keep);
    }
    if (path == QLatin1String("/api/me"))
        return respond(socket, 200, "application/json",
                       QJsonDocument(QJsonObject{{"name", session->account},
                                                 {"downloads", session->downloads}})
                           .toJson(QJsonDocument::Compact),
                       keep);
    if (path == QLatin1String("/api/today")) return serveLedger(socket, request, false);
    if (path == QLatin1String("/api/month")) return serveLedger(socket, request, true);
    if (path.startsWith(QLatin1String("/download/"))) return serveReport(socket, request, *session);
    return refuse(socket, 404, QStringLiteral("없는 페이지입니다"), keep);
}

void WebServer::serveLedger(QTcpSocket* socket, const HttpRequest& request, bool month) {
    peers_.value(socket)->busy = true;
    const QString dataDir = options_.dataDir;
    const QString monthText = request.queryValue(QStringLiteral("m")).left(8);
    const QDateTime now = clock_.now();
    const bool keep = request.keepAlive();
    QPointer<QTcpSocket> target(socket);
    readers_.start([this, target, dataDir, monthText, now, month, keep] {
        QJsonObject answer;
        int status = 200;
        try {
            answer =
                month ? webLedger::month(dataDir, monthText, now) : webLedger::today(dataDir, now);
        } catch (const std::exception& e) {
            answer = QJsonObject{{"error", errorText(e)}};
            status = 500;
        }
        const QByteArray body = QJsonDocument(answer).toJson(QJsonDocument::Compact);
        QMetaObject::invokeMethod(
            this,
            [this, target, status, body, keep] {
                if (target && peers_.contains(target))
                    respond(target, status, "application/json", body, keep);
            },
            Qt::QueuedConnection);
    });
}

void WebServer::serveTrail(QTcpSocket* socket, const HttpRequest& request) {
    peers_.value(socket)->busy = true;
    const QString dataDir = options_.dataDir;
    const bool keep = request.keepAlive();
    const QByteArray page = resource("trail.html");
    QPointer<QTcpSocket> target(socket);
    readers_.start([this, target, dataDir, page, keep] {
        int status = 200;
        QByteArray body;
        try {
            body = webTrail::page(page, dataDir);
        } catch (const std::exception& e) {
            status = 500;
            body = errorText(e).toHtmlEscaped().toUtf8();
        }
        QMetaObject::invokeMethod(
            this,
            [this, target, status, body, keep] {
                if (target && peers_.contains(target))
                    respond(target, status, "text/html; charset=utf-8", body, keep);
            },
            Qt::QueuedConnection);
    });
}

void WebServer::serveReport(QTcpSocket* socket, const HttpRequest& request,
                            const WebSessions::Session& session) {
    const bool keep = request.keepAlive();
    if (!session.downloads)
        return refuse(socket, 403, QStringLiteral("내려받기 권한이 없는 계정입니다"), keep);
    const QString name = request.path.mid(int(qstrlen("/download/")));
    static const QStringList known = {QStringLiteral("day.xlsx"), QStringLiteral("day.pdf"),
                                      QStringLiteral("month.xlsx"), QStringLiteral("month.pdf")};
    if (!known.contains(name)) return refuse(socket, 404, QStringLiteral("없는 파일입니다"), keep);
    const bool day = name.startsWith(QLatin1String("day"));
    const QString period = request.queryValue(day ? QStringLiteral("date") : QStringLiteral("m"));
    const bool valid =
        day ? QDate::fromString(period, QStringLiteral("yyyy-MM-dd")).isValid()
            : QDate::fromString(period + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"))
                  .isValid();
    if (!valid || period.size() != (day ? 10 : 7))
        return refuse(socket, 400, QStringLiteral("날짜가 올바르지 않습니다"), keep);
    if (reportRunning_)
        return refuse(socket, 503, QStringLiteral("다른 보고서를 만드는 중입니다"), keep,
                      {{"Retry-After", "5"}});

    reportRunning_ = true;
    peers_.value(socket)->busy = true;
    auto dir = std::make_shared<QTemporaryDir>();
    const QString suffix = name.mid(name.indexOf(u'.'));
    const QString file = dir->filePath(QStringLiteral("report") + suffix);
    auto* process = new QProcess(this);
    process->setProcessChannelMode(QProcess::MergedChannels);
    auto* watchdog = new QTimer(process);
    watchdog->setSingleShot(true);
    connect(watchdog, &QTimer::timeout, process, &QProcess::kill);
    QPointer<QTcpSocket> target(socket);
    const QString download = QStringLiteral("tavolen-%1%2").arg(period, suffix);
    const QByteArray type =
        suffix == QLatin1String(".pdf")
            ? "application/pdf"
            : "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
    const auto finish = [this, process, dir, file, target, keep, download, type] {
        reportRunning_ = false;
        process->deleteLater();
        if (!target || !peers_.contains(target)) return;
        QFile f(file);
        if (process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0 ||
            !f.open(QIODevice::ReadOnly) || f.size() > kMaxReportBytes) {
            const QString why = QString::fromUtf8(process->readAll()).trimmed().left(300);
            log(QStringLiteral("웹: 보고서를 만들 수 없습니다: %1").arg(why));
            return refuse(target, 500, QStringLiteral("보고서를 만들 수 없습니다"), keep);
        }
        respond(target, 200, type, f.readAll(), keep,
                {{"Content-Disposition", "attachment; filename=\"" + download.toUtf8() + '"'}});
    };
    connect(process, &QProcess::finished, this, finish);
    connect(process, &QProcess::errorOccurred, this, [process, finish](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) finish();
    });
    watchdog->start(options_.limits.reportMs);
    process->start(options_.reportProgram,
                   {QStringLiteral("--data-dir"), options_.dataDir, QStringLiteral("report"),
                    day ? QStringLiteral("day") : QStringLiteral("month"), period,
                    QStringLiteral("--out"), file});
}

void WebServer::openPage(QTcpSocket* socket, const HttpRequest& request) {
    const auto peer = peers_.value(socket);
    const QString address = addressOf(socket);
    const auto session = sessionOf(request);
    const auto refuseSocket = [&](int status, const QString& why) {
        logRefusal(address, why);
        refuse(socket, status, QStringLiteral("연결할 수 없습니다"));
    };
    if (request.path != QLatin1String("/ws") || request.method != "GET")
        return refuseSocket(404, QStringLiteral("없는 소켓 %1").arg(request.path.left(64)));
    if (!session) return refuseSocket(401, QStringLiteral("세션 없는 소켓"));
    if (!sameOrigin(request)) return refuseSocket(403, QStringLiteral("다른 출처의 소켓"));
    const QString problem = PageSocket::handshakeProblem(request);
    if (!problem.isEmpty()) return refuseSocket(400, problem);

    const QByteArray id = request.cookie(kCookie);
    closePagesBeyond(id, session->account);
    // From here on the connection carries frames: it is no HTTP peer any more, but it still
    // counts against its address (its ticket goes with the socket).
    peers_.remove(socket);
    delete peer->timer;
    disconnect(socket, nullptr, this, nullptr);
    socket->write(PageSocket::handshakeAnswer(request));
    auto* page = new PageSocket(socket, peer->reader.takeRest(), this);
    pages_.insert(page,
                  Page{id, session->account, peer->share, QDateTime::currentMSecsSinceEpoch(), 0});
    connect(page, &PageSocket::gone, this, [this, page] {
        pages_.remove(page);
        page->deleteLater();
    });
    connect(page, &PageSocket::drained, this, [this, page] {
        if (latest_ && pages_.contains(page) && pages_[page].sentSequence != latest_->sequence)
            sendTo(page);
    });
    sendTo(page);
}

// A session holds at most pagesPerSession live pages and an account pagesPerAccount: a new
// page takes the place of the oldest of its own session, or of its own account, so that a
// phone reloading its page is never refused and one account never holds the connections
// that the others need.
void WebServer::closePagesBeyond(const QByteArray& session, const QString& account) {
    const auto oldestOf = [this](const auto& matches) {
        PageSocket* oldest = nullptr;
        qint64 since = std::numeric_limits<qint64>::max();
        int count = 0;
        for (auto it = pages_.cbegin(); it != pages_.cend(); ++it)
            if (matches(it.value())) {
                ++count;
                if (it.value().since < since) {
                    since = it.value().since;
                    oldest = it.key();
                }
            }
        return std::pair{oldest, count};
    };
    for (;;) {
        const auto [bySession, inSession] =
            oldestOf([&](const Page& p) { return p.session == session; });
        const auto [byAccount, inAccount] =
            oldestOf([&](const Page& p) { return p.account == account; });
        PageSocket* going = inSession >= options_.limits.pagesPerSession   ? bySession
                            : inAccount >= options_.limits.pagesPerAccount ? byAccount
                                                                           : nullptr;
        if (!going) return;
        logRefusal(
            addressText(going->connection() ? going->connection()->peerAddress() : QHostAddress()),
            QStringLiteral("같은 계정의 새 화면에 자리를 내줌"));
        pages_.remove(going);
        going->close(kPageReplaced, "replaced by a newer page");
    }
}

void WebServer::publish(BoardSnapshotPtr snapshot) {
    if (!snapshot) return;
    latest_ = std::move(snapshot);
    latestJson_.clear();
    if (pushScheduled_ || pages_.isEmpty()) return;
    // The pages follow a moment later: the steps of that moment reach them as one, and their
    // sending does not run while the desk paints the step on its own screen.
    pushScheduled_ = true;
    QTimer::singleShot(kPushDelayMs, this, &WebServer::pushSnapshot);
}

void WebServer::pushSnapshot() {
    pushScheduled_ = false;
    for (PageSocket* page : pages_.keys()) sendTo(page);
}

void WebServer::sendTo(PageSocket* page) {
    // A page closed a moment ago (by another's sending) is no longer among them.
    if (!latest_ || !pages_.contains(page) || page->unsent() > kPageBacklog) return;
    if (latestJson_.isEmpty()) latestJson_ = snapshotJson(*latest_, options_.dataDir);
    pages_[page].sentSequence = latest_->sequence;
    page->sendText(latestJson_);
}

// Every few seconds: pages of ended sessions are closed, pages gone silent are dropped, the
// others pinged, and a page that answers keeps its session in use. Ending a page may take it
// out of the pages at once, so they are walked from a list of their own.
void WebServer::walkPages() {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (PageSocket* page : pages_.keys()) {
        const auto it = pages_.constFind(page);
        if (it == pages_.cend()) continue;
        const QByteArray session = it->session;
        if (!sessions_.peek(session)) {
            page->close(1008, "signed out");
        } else if (now - page->lastHeard() > options_.limits.pageSilenceMs) {
            // A phone gone to sleep or off the network: its connection is dropped.
            page->abort();
        } else {
            // A page that answered the last ping or the one before is being watched: its
            // session is in use.
            if (now - page->lastHeard() <= 2 * qint64(options_.limits.walkMs) + 1000)
                sessions_.use(session);
            page->ping();
        }
    }
}
