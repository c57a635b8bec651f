// The real program as the desk runs it: the built tavolen on an X server of its own (xcb,
// 1920 x 1080, maximised), its controller line on a pseudo-terminal, 72 rooms, files on the
// disk. Prints, from one run:
//  - how long after a block's last byte the block's last room is painted on the screen
//    (read back from the X server), beyond the 250 ms of silence that ends a block, for blocks
//    of 1, 4 and 8 pairs;
//  - a storm of typical stays for all 72 rooms written as fast as the line takes it, timed until
//    the history table holds every row: pairs per second beside the 4800 bit/s line's 240, and
//    the CPU time the program (and the X server) spent per pair, from /proc;
//  - the program's anonymous memory (heap, stacks, caches: what it allocated itself) after
//    start-up and after the storm, from /proc/PID/smaps_rollup, side by side with an empty Qt
//    window's over the same screen in this run, and where it lies, per mapping, from
//    /proc/PID/smaps; the file-backed pages (the program, shared libraries, fonts) apart, since
//    they are shared with every program that maps the same files and read again from the disk
//    when memory is short: they are not the board's cost;
//  - start-up to the first frame beside an empty Qt window, on the same X server
//    (bench_startup, run here).
//
// Usage: bench_desk_storm [directory]   (default: beside the program, on the work disk)
//
// With --alerts, the same blocks and storm instead, side by side: the owner's alerts going
// nowhere (none configured), to a mail server and to a webhook receiver that accept the
// connection and never answer, and to a webhook receiver that never accepts it; the live view
// meanwhile flooded with wrong sign-ins from 50 addresses, which raise the alert "repeated wrong
// passwords" while the blocks are timed. Prints each run's block-to-panel p50/p99, pairs per
// second and the alerts queued and sent; the run without alerts comes first and last, for the
// spread between two runs alike.
//
// Usage: bench_desk_storm --alerts [directory]
//
// With --web, the same blocks and storm side by side for a quiet live view and for one with 20
// live pages open and 50 addresses flooding it with wrong sign-ins (in turns, three quiet and
// two attacked, each side the mean of its runs): the desk's block-to-panel p50/p99 and pairs
// per second, which the view's traffic is to leave as they are.
//
// Usage: bench_desk_storm --web [directory]
//
// With --plan, the same blocks and storm side by side without a rate plan and with one of 1,000
// rules: every stay the storm begins is priced by it.
// Usage: bench_desk_storm --plan [directory]

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkRequest>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <QThread>
#include <QWebSocket>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <thread>
#include <vector>

#include "BenchFigures.h"
#include "BenchRooms.h"
#include "store/IniStore.h"

using Steady = std::chrono::steady_clock;

namespace {

constexpr int kRooms = 72;
constexpr double kLinePairsPerSecond = 240.0;  // 4800 bit/s, 10 bits a byte, 2 bytes a pair
constexpr auto kByteTime = std::chrono::microseconds(2083);
constexpr double kSilenceMs = 250.0;
constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
// A typical stay: taken, door opened and closed, left, cleaned, ready.
constexpr std::array<int, 6> kStay = {3, 1, 2, 4, 5, 6};

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "bench_desk_storm: %s\n", what);
    std::exit(1);
}

// The X server of this run; it picks a free display itself and tells its number.
QString startXvfb(QProcess& xvfb) {
    xvfb.start(
        QStringLiteral("Xvfb"),
        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
         QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(kScreenWidth).arg(kScreenHeight),
         QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")});
    if (!xvfb.waitForStarted(10000)) fail("Xvfb cannot be started");
    QElapsedTimer t;
    t.start();
    while (!xvfb.canReadLine() && t.elapsed() < 15000) xvfb.waitForReadyRead(100);
    bool number = false;
    const QByteArray line = xvfb.readLine().trimmed();
    line.toInt(&number);
    if (!number) fail("Xvfb told no display number");
    return QStringLiteral(":") + QString::fromLatin1(line);
}

// The number of rows of the history table, -1 while the database has none.
class History {
public:
    explicit History(const QString& dataDir)
        : path_(QFile::encodeName(QDir(dataDir).filePath(QStringLiteral("DB/motel.db")))) {}
    ~History() { sqlite3_close(db_); }
    long rows() { return count(R"(select count(*) from "room.DB")"); }
    // The first column of the first row of `sql` (a count), -1 while it cannot be read.
    long count(const char* sql) {
        if (!db_ &&
            sqlite3_open_v2(path_.constData(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(db_);
            db_ = nullptr;
            return -1;
        }
        sqlite3_stmt* st = nullptr;
        long n = -1;
        if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        return n;
    }

private:
    QByteArray path_;
    sqlite3* db_ = nullptr;
};

// User and system CPU time of a process so far, in seconds; with `thread`, of that thread alone
// (the process's id is its main thread's).
double cpuSeconds(qint64 pid, qint64 thread = 0) {
    QFile f(thread ? QStringLiteral("/proc/%1/task/%2/stat").arg(pid).arg(thread)
                   : QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray text = f.readAll();
    // Fields after the command's closing parenthesis; utime and stime are the 14th and 15th.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return 0;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// The totals of /proc/PID/smaps_rollup, in kB by field.
std::map<QByteArray, long> memoryOf(qint64 pid) {
    std::map<QByteArray, long> total;
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly)) return total;
    for (const QByteArray& line : rollup.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() >= 2 && f[0].endsWith(':')) total[f[0].chopped(1)] = f[1].toLong();
    }
    return total;
}

// Anonymous memory per mapping's file (its base name: a library's own written pages),
// anonymous mappings and the heap as such, in kB.
std::map<QByteArray, long> anonymousByMapping(qint64 pid) {
    std::map<QByteArray, long> byName;
    QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!smaps.open(QIODevice::ReadOnly)) return byName;
    QByteArray current;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.isEmpty() || f[0].isEmpty()) continue;
        if (f[0].contains('-') && !f[0].endsWith(':')) {
            current = f.size() >= 6 ? f[5] : QByteArray("[anonymous]");
            const int slash = current.lastIndexOf('/');
            if (slash >= 0) current = current.mid(slash + 1);
        } else if (f[0] == "Anonymous:" && f.size() >= 2) {
            byName[current] += f[1].toLong();
        }
    }
    return byName;
}

// An empty Qt window shown over the whole screen as the board shows itself, on the same X
// server: what any Qt program of one window holds.
struct EmptyWindow {
    long anonymous = 0;                    // kB
    long fileBacked = 0;                   // kB: Rss less anonymous
    std::map<QByteArray, long> byMapping;  // anonymous
};

EmptyWindow emptyWindowMemory(const QProcessEnvironment& env, const QString& bin) {
    QProcess window;
    window.setProcessEnvironment(env);
    window.start(QDir(bin).filePath(QStringLiteral("bench_empty_window")),
                 {QStringLiteral("--full-screen"), QStringLiteral("--stay")});
    if (!window.waitForStarted(10000)) fail("bench_empty_window cannot be started");
    QElapsedTimer t;
    t.start();
    while (!window.canReadLine() && t.elapsed() < 20000) window.waitForReadyRead(100);
    if (!window.readLine().startsWith("first frame")) fail("the empty window showed no frame");
    QThread::msleep(1000);  // settled as the board is when it is read
    std::map<QByteArray, long> total = memoryOf(window.processId());
    EmptyWindow empty{total["Anonymous"], total["Rss"] - total["Anonymous"],
                      anonymousByMapping(window.processId())};
    window.kill();
    window.waitForFinished();
    return empty;
}

void printLargest(const char* title, const std::map<QByteArray, long>& kb) {
    std::vector<std::pair<long, QByteArray>> sorted;
    for (const auto& [name, size] : kb) sorted.emplace_back(size, name);
    std::sort(sorted.rbegin(), sorted.rend());
    std::printf("    %s:", title);
    for (size_t i = 0; i < sorted.size() && i < 14 && sorted[i].first > 0; ++i)
        std::printf("%s %s %.1f MB", i % 4 == 0 ? "\n     " : ",", sorted[i].second.constData(),
                    sorted[i].first / 1024.0);
    std::printf("\n");
}

void printMemory(qint64 pid, const char* when, const EmptyWindow& empty) {
    std::map<QByteArray, long> total = memoryOf(pid);
    if (total.empty()) return;
    const long anonymous = total["Anonymous"];
    std::printf(
        "  anonymous memory %s (heap, stacks, caches): board %.1f MB, empty Qt window %.1f MB, "
        "the board's own %.1f MB\n",
        when, anonymous / 1024.0, empty.anonymous / 1024.0, (anonymous - empty.anonymous) / 1024.0);
    std::printf(
        "    file-backed pages (the program, shared libraries, fonts; shared, not the board's "
        "cost): board %.1f MB, empty Qt window %.1f MB\n",
        (total["Rss"] - anonymous) / 1024.0, empty.fileBacked / 1024.0);
    const std::map<QByteArray, long> board = anonymousByMapping(pid);
    printLargest("anonymous by mapping", board);
    // Where the board's own lies: each mapping's anonymous memory beyond the empty window's.
    std::map<QByteArray, long> beyond;
    for (const auto& [name, kb] : board) {
        const auto e = empty.byMapping.find(name);
        beyond[name] = kb - (e == empty.byMapping.end() ? 0 : e->second);
    }
    printLargest("beyond the empty window's", beyond);
}

// The screen's pixels under one room's panel, read back from the X server.
class Screen {
public:
    explicit Screen(const QString& display) {
        conn_ = xcb_connect(display.toLatin1().constData(), nullptr);
        if (xcb_connection_has_error(conn_)) fail("cannot reach the X server");
        root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
    }
    ~Screen() { xcb_disconnect(conn_); }

    // Where the maximised board places room n's panel (its layout at this screen size).
    static QRect panel(int n) {
        const double s = std::min(kScreenWidth / 1132.0, kScreenHeight / 827.0);
        const double wide = std::max(s, (kScreenWidth - (162 + 4) * s) / (6 * 161.0));
        const int column = (n - 1) % 6;
        const int row = (n - 1) / 6;
        const int left = int(std::lround(162 * s + 161 * column * wide));
        const int top = int(std::lround((29 + 66 * row) * s));
        // A few pixels inside, clear of the neighbours' rounding.
        return QRect(left + 3, top + 3, int(161 * wide) - 6, int(68 * s) - 6);
    }

    QByteArray pixels(const QRect& r) {
        xcb_get_image_cookie_t c =
            xcb_get_image(conn_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, qint16(r.x()), qint16(r.y()),
                          quint16(r.width()), quint16(r.height()), ~0u);
        xcb_get_image_reply_t* reply = xcb_get_image_reply(conn_, c, nullptr);
        if (!reply) fail("the X server gave no image");
        QByteArray data(reinterpret_cast<const char*>(xcb_get_image_data(reply)),
                        xcb_get_image_data_length(reply));
        std::free(reply);
        return data;
    }

private:
    xcb_connection_t* conn_ = nullptr;
    xcb_window_t root_ = 0;
};

double msBetween(Steady::time_point from, Steady::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Blocks of 1, 4 and 8 pairs at the line's pace; each timed from its last byte until the
// screen under its last room's panel changes.
// Returns every block's delay.
std::vector<double> paintDelay(int master, Screen& screen, std::array<int, kRooms + 1>& step) {
    constexpr std::array<int, 3> kSizes = {1, 4, 8};
    constexpr int kRounds = 30;
    std::array<std::vector<double>, kSizes.size()> painted;
    int room = 0;
    for (int round = 0; round < kRounds; ++round) {
        for (size_t size = 0; size < kSizes.size(); ++size) {
            QByteArray burst;
            for (int i = 0; i < kSizes[size]; ++i) {
                room = room % kRooms + 1;
                burst.append(char(benchKeyOf(room)));
                burst.append(char(kStay[size_t(step[size_t(room)]++ % int(kStay.size()))]));
            }
            const QRect where = Screen::panel(room);
            const QByteArray before = screen.pixels(where);
            const Steady::time_point start = Steady::now();
            Steady::time_point lastByte;
            for (int i = 0; i < burst.size(); ++i) {
                std::this_thread::sleep_until(start + i * kByteTime);
                writeAll(master, burst.constData() + i, 1);
                lastByte = Steady::now();
            }
            const Steady::time_point giveUp = lastByte + std::chrono::seconds(3);
            Steady::time_point seen;
            while ((seen = Steady::now()) < giveUp && screen.pixels(where) == before)
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            if (seen >= giveUp) fail("a room's panel was not painted within 3 s");
            painted[size].push_back(msBetween(lastByte, seen) - kSilenceMs);
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
        }
    }
    std::vector<double> all;
    for (size_t size = 0; size < kSizes.size(); ++size) {
        const auto& p = painted[size];
        std::printf(
            "  %d pair(s) a block, %d blocks: panel on the screen p50 %.2f ms, p99 %.2f ms"
            "   (goal p99 < 15 ms)\n",
            kSizes[size], kRounds, percentile(p, 0.5), percentile(p, 0.99));
        all.insert(all.end(), p.begin(), p.end());
    }
    std::printf("  all blocks: p50 %.2f ms, p99 %.2f ms beyond the silence\n", percentile(all, 0.5),
                percentile(all, 0.99));
    return all;
}

// Returns the pairs per second.
double storm(int master, qint64 board, qint64 server, History& history,
             std::array<int, kRooms + 1>& step) {
    constexpr int kStays = 20;
    QByteArray bytes;
    for (int stay = 0; stay < kStays; ++stay)
        for (size_t event = 0; event < kStay.size(); ++event)
            for (int n = 1; n <= kRooms; ++n) {
                bytes.append(char(benchKeyOf(n)));
                bytes.append(char(kStay[size_t(step[size_t(n)]++ % int(kStay.size()))]));
            }
    const long pairs = bytes.size() / 2;
    const long before = history.rows();
    const double boardCpu = cpuSeconds(board);
    const double deskThreadCpu = cpuSeconds(board, board);
    const double serverCpu = cpuSeconds(server);
    const Steady::time_point start = Steady::now();
    std::thread writer([&] { writeAll(master, bytes.constData(), size_t(bytes.size())); });
    long rows = before;
    long last = before;
    Steady::time_point lastGrowth = start;
    Steady::time_point done = start;
    while (rows < before + pairs) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        rows = history.rows();
        done = Steady::now();
        if (rows != last) {
            last = rows;
            lastGrowth = done;
        } else if (msBetween(lastGrowth, done) > 60000) {
            break;
        }
    }
    writer.join();
    const double seconds = msBetween(start, done) / 1000.0;
    const double rate = double(rows - before) / seconds;
    const double perPair = 1000.0 * (cpuSeconds(board) - boardCpu) / double(rows - before);
    const double serverPerPair = 1000.0 * (cpuSeconds(server) - serverCpu) / double(rows - before);
    const double deskThreadPerPair =
        1000.0 * (cpuSeconds(board, board) - deskThreadCpu) / double(rows - before);
    if (rows < before + pairs)
        std::printf("  the history table stopped at %ld of %ld rows\n", rows - before, pairs);
    std::printf(
        "  storm of %d typical stays of 72 rooms (%ld pairs), until the history holds "
        "every row: %.2f s = %.0f pairs/s, %.1f times the line   (baseline: %.0f "
        "pairs/s; goal >= 20 times)\n",
        kStays, pairs, seconds, rate, rate / kLinePairsPerSecond, kLinePairsPerSecond);
    std::printf(
        "  CPU per pair: the program %.3f ms (its desk thread %.3f ms), the X server %.3f ms   "
        "(the model alone: bench_controller_rate)\n",
        perPair, deskThreadPerPair, serverPerPair);
    return rate;
}

// The controller's line: a pseudo-terminal in raw mode, the program on its device side.
struct Line {
    int master = -1;
    int device = -1;
    QString name;
    Line() {
        char path[256] = {};
        if (openpty(&master, &device, path, nullptr, nullptr) != 0) fail("no pseudo-terminal");
        termios raw{};
        tcgetattr(device, &raw);
        cfmakeraw(&raw);
        tcsetattr(device, TCSANOW, &raw);
        name = QString::fromLatin1(path);
    }
    ~Line() {
        close(master);
        close(device);
    }
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;
};

// Starts the program on `dataDir` and waits for its database and its first frames.
void startBoard(QProcess& board, const QProcessEnvironment& env, const QString& bin,
                const QString& dataDir, History& history) {
    board.setProcessEnvironment(env);
    board.setProcessChannelMode(QProcess::ForwardedChannels);
    board.start(QDir(bin).filePath(QStringLiteral("tavolen")),
                {QStringLiteral("--data-dir"), dataDir});
    if (!board.waitForStarted(10000)) fail("tavolen cannot be started");
    QElapsedTimer t;
    t.start();
    while (history.rows() < 0 && t.elapsed() < 20000) QThread::msleep(50);
    if (history.rows() < 0) fail("tavolen made no database");
    QThread::msleep(2000);  // the first frames and the first minute tick
}

void closeBoard(QProcess& board) {
    board.terminate();
    if (!board.waitForFinished(3000)) {
        board.kill();
        board.waitForFinished();
    }
}

sockaddr_in loopback(const char* address, quint16 port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, address, &a.sin_addr);
    return a;
}

quint16 portOf(int fd) {
    sockaddr_in a{};
    socklen_t length = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    return ntohs(a.sin_port);
}

// A port nothing listens on at the moment.
quint16 freePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in any = loopback("127.0.0.1", 0);
    bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any);
    const quint16 port = portOf(fd);
    close(fd);
    return port;
}

// A mail or web server on loopback that never says a word: it takes every connection and holds
// it without answering, or (`accepting` false) takes none, its queue full, so that a connection
// is never even completed.
class DeadReceiver {
public:
    explicit DeadReceiver(bool accepting) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in any = loopback("127.0.0.1", 0);
        if (bind(fd_, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0 ||
            listen(fd_, accepting ? 64 : 0) != 0)
            fail("no receiver can listen");
        port_ = portOf(fd_);
        if (accepting) {
            thread_ = std::thread([this] {
                while (!stop_) {
                    pollfd p{fd_, POLLIN, 0};
                    if (poll(&p, 1, 100) <= 0) continue;
                    const int c = accept(fd_, nullptr, nullptr);
                    if (c >= 0) held_.push_back(c);
                }
            });
            return;
        }
        // Connections of its own fill the queue; later ones are left unanswered.
        const sockaddr_in self = loopback("127.0.0.1", port_);
        for (int i = 0; i < 4; ++i) {
            const int c = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(c, reinterpret_cast<const sockaddr*>(&self), sizeof self);
            held_.push_back(c);
        }
    }
    ~DeadReceiver() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        for (int c : held_) close(c);
        close(fd_);
    }
    DeadReceiver(const DeadReceiver&) = delete;
    DeadReceiver& operator=(const DeadReceiver&) = delete;
    quint16 port() const { return port_; }

private:
    int fd_ = -1;
    quint16 port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::vector<int> held_;
};

// The network's clients run here on the desk's own two cores; on a real network their CPU is
// other machines'. Their threads take only what the desk leaves.
void clientsElsewhere() { setpriority(PRIO_PROCESS, id_t(gettid()), 19); }

// A sign-in as the owner to the live view from the loopback address `source`, on a connection of
// its own: the server's whole answer, or nothing when the request could not be sent.
std::optional<QByteArray> postSignIn(quint16 port, const QString& source,
                                     const QByteArray& password, int waitSeconds) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const timeval wait{waitSeconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    const sockaddr_in from = loopback(qPrintable(source), 0);
    const sockaddr_in server = loopback("127.0.0.1", port);
    std::optional<QByteArray> answer;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from) == 0 &&
        ::connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server) == 0) {
        const QByteArray body = "name=owner&password=" + password;
        const QByteArray request =
            "POST /login HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
            "\r\nConnection: close\r\nContent-Type: application/x-www-form-urlencoded\r\n"
            "Content-Length: " +
            QByteArray::number(body.size()) + "\r\n\r\n" + body;
        if (::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) > 0) {
            answer.emplace();
            char buffer[4096];
            for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;)
                answer->append(buffer, n);
        }
    }
    close(fd);
    return answer;
}

// Wrong sign-ins to the live view from 50 loopback addresses in turn, one every 5 ms, each on a
// connection of its own, until stopped.
class SignInFlood {
public:
    static constexpr int kAddresses = 50;

    explicit SignInFlood(quint16 port)
        : thread_([this, port] {
              clientsElsewhere();
              for (long i = 0; !stop_; ++i) {
                  send(port, int(i % kAddresses) + 1, i);
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
          }) {}
    ~SignInFlood() { stop(); }
    SignInFlood(const SignInFlood&) = delete;
    SignInFlood& operator=(const SignInFlood&) = delete;
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    long sent() const { return sent_; }

private:
    void send(quint16 port, int from, long n) {
        if (postSignIn(port, QStringLiteral("127.0.4.%1").arg(from),
                       "guess" + QByteArray::number(n), 2))
            ++sent_;
    }

    std::atomic<bool> stop_{false};
    std::atomic<long> sent_{0};
    std::thread thread_;
};

// The owner's web account of the --alerts and --web runs, and the view's session cookie.
constexpr char kOwnerPassword[] = "owner-pass-12";
constexpr char kWebCookie[] = "tavolen_session";

// The owner's live pages as browsers hold them: signed in once with the right password, then
// WebSockets on a thread of their own that read what the desk pushes (Qt answers the pings).
class LivePages {
public:
    LivePages(quint16 port, int count) {
        const QByteArray cookie = signIn(port);
        if (cookie.isEmpty()) fail("the owner cannot sign in to the live view");
        helper_.moveToThread(&thread_);
        thread_.start();
        QMetaObject::invokeMethod(&helper_, [] { clientsElsewhere(); });
        for (int i = 0; i < count; ++i) {
            auto* page = new QWebSocket(QStringLiteral("http://127.0.0.1:%1").arg(port));
            page->moveToThread(&thread_);
            QObject::connect(page, &QWebSocket::textMessageReceived, page,
                             [this](const QString&) { ++frames_; });
            QObject::connect(page, &QWebSocket::binaryMessageReceived, page,
                             [this](const QByteArray&) { ++frames_; });
            QMetaObject::invokeMethod(page, [page, port, cookie] {
                QNetworkRequest request(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(port)));
                request.setRawHeader("Cookie", cookie);
                page->open(request);
            });
            pages_.push_back(page);
        }
    }
    ~LivePages() {
        for (QWebSocket* page : pages_) QMetaObject::invokeMethod(page, &QObject::deleteLater);
        thread_.quit();
        thread_.wait();
    }
    LivePages(const LivePages&) = delete;
    LivePages& operator=(const LivePages&) = delete;
    long frames() const { return frames_; }

private:
    static QByteArray signIn(quint16 port) {
        const QByteArray answer = postSignIn(port, QStringLiteral("127.0.5.1"), kOwnerPassword, 10)
                                      .value_or(QByteArray());
        const QByteArray name = QByteArray(kWebCookie) + "=";
        const qsizetype at = answer.indexOf(name);
        if (at < 0) return {};
        const qsizetype end = answer.indexOf(';', at);
        return answer.mid(at, end < 0 ? -1 : end - at);
    }

    QThread thread_;
    QObject helper_;  // lives on the pages' thread
    std::vector<QWebSocket*> pages_;
    std::atomic<long> frames_{0};
};

// One run of --alerts or --web: where the alerts go, the live view's traffic, and its figures.
struct AlertRun {
    const char* name;
    QList<IniStore::Change> settings;
    std::unique_ptr<DeadReceiver> receiver;
    bool flood = true;  // 50 addresses of wrong sign-ins
    int pages = 0;      // live pages open meanwhile
    QByteArray plan{};  // a rate plan imported before the board starts (--plan)
    double p50 = 0, p99 = 0, pairsPerSecond = 0;
    long queued = 0, sent = 0, signIns = 0, frames = 0;
};

void alertRun(AlertRun& run, const QString& bin, const QString& base,
              const QProcessEnvironment& env, const QString& display, qint64 server) {
    std::printf("\n%s\n", run.name);
    std::fflush(stdout);
    QTemporaryDir dir(QDir(base).filePath(QStringLiteral("desk-storm-XXXXXX")));
    if (!dir.isValid()) fail("no temporary directory");
    Line line;
    const quint16 webPort = freePort();
    QList<IniStore::Change> settings{
        {QStringLiteral("Motel"), QStringLiteral("CoName"), QStringLiteral("타볼렌 모텔")},
        {QStringLiteral("Motel"), QStringLiteral("ComPort"), line.name},
        {QStringLiteral("Web"), QStringLiteral("Enabled"), QStringLiteral("1")},
        {QStringLiteral("Web"), QStringLiteral("Listen"), QStringLiteral("127.0.0.1")},
        {QStringLiteral("Web"), QStringLiteral("Port"), QString::number(webPort)}};
    writeBenchRooms(dir.path(), settings + run.settings);

    // The database by a first start without a display, then the owner's web account.
    const QString program = QDir(bin).filePath(QStringLiteral("tavolen"));
    QProcessEnvironment offscreen = env;
    offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess first;
    first.setProcessEnvironment(offscreen);
    first.start(program, {QStringLiteral("--data-dir"), dir.path(), QStringLiteral("--windowed"),
                          QStringLiteral("--quit-after"), QStringLiteral("200")});
    if (!first.waitForFinished(60000)) fail("the first start did not end");
    QProcess account;
    account.setProcessEnvironment(env);
    account.start(program, {QStringLiteral("--data-dir"), dir.path(), QStringLiteral("web-user"),
                            QStringLiteral("add"), QStringLiteral("owner")});
    account.write(QByteArray(kOwnerPassword) + "\n" + kOwnerPassword + "\n");
    account.closeWriteChannel();
    if (!account.waitForFinished(60000) || account.exitCode() != 0)
        fail("the web account cannot be added");

    if (!run.plan.isEmpty()) {
        const QString file = dir.filePath(QStringLiteral("plan.csv"));
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(run.plan) != run.plan.size())
            fail("the plan cannot be written");
        out.close();
        QProcess import;
        import.setProcessEnvironment(env);
        import.start(program, {QStringLiteral("--data-dir"), dir.path(), QStringLiteral("rates"),
                               QStringLiteral("import"), file});
        if (!import.waitForFinished(60000) || import.exitCode() != 0)
            fail("the plan cannot be imported");
    }

    History history(dir.path());
    QProcess board;
    startBoard(board, env, bin, dir.path(), history);
    std::unique_ptr<LivePages> pages;
    if (run.pages > 0) pages = std::make_unique<LivePages>(webPort, run.pages);
    std::unique_ptr<SignInFlood> flood;
    if (run.flood) {
        flood = std::make_unique<SignInFlood>(webPort);
        // The flood's first report is in the trail, and its alert on its way, before the timing.
        QElapsedTimer t;
        t.start();
        while (history.count(
                   "select count(*) from tavolen_audit where action = 'wrong_passwords'") < 1 &&
               t.elapsed() < 20000)
            QThread::msleep(50);
        if (t.elapsed() >= 20000) fail("the flood of wrong sign-ins raised no alert");
    }

    Screen screen(display);
    std::array<int, kRooms + 1> step{};
    const std::vector<double> blocks = paintDelay(line.master, screen, step);
    run.pairsPerSecond = storm(line.master, board.processId(), server, history, step);
    if (flood) {
        flood->stop();
        run.signIns = flood->sent();
    }
    if (pages) run.frames = pages->frames();
    run.p50 = percentile(blocks, 0.5);
    run.p99 = percentile(blocks, 0.99);
    run.queued = history.count("select count(*) from tavolen_alert_queue");
    run.sent = history.count("select count(*) from tavolen_alert_queue where sent_at is not null");
    closeBoard(board);
}

int alertsMain(const QString& bin, const QString& base, const QProcessEnvironment& env,
               const QString& display, qint64 server) {
    std::printf(
        "desk_storm --alerts (the real program, xcb on Xvfb %dx%d, files under %s; the live "
        "view flooded with wrong sign-ins from %d addresses meanwhile)\n",
        kScreenWidth, kScreenHeight, qPrintable(base), SignInFlood::kAddresses);
    const auto alert = [](const char* key, const QString& value) {
        return IniStore::Change{QStringLiteral("Alert"), QString::fromLatin1(key), value};
    };
    std::vector<AlertRun> runs;
    runs.push_back({"no receiver configured", {}, nullptr});
    for (const bool mail : {true, false}) {
        auto receiver = std::make_unique<DeadReceiver>(true);
        const QString address = QStringLiteral("127.0.0.1:%1").arg(receiver->port());
        runs.push_back(
            {mail ? "mail server that accepts and never answers"
                  : "webhook that accepts and never answers",
             mail ? QList<IniStore::Change>{alert("Smtp", "smtp://" + address),
                                            alert("From", QStringLiteral("desk@motel.test")),
                                            alert("To", QStringLiteral("owner@motel.test"))}
                  : QList<IniStore::Change>{alert("Webhook", "https://" + address + "/hook")},
             std::move(receiver)});
    }
    auto unaccepted = std::make_unique<DeadReceiver>(false);
    runs.push_back(
        {"webhook that never accepts the connection",
         {alert("Webhook", QStringLiteral("https://127.0.0.1:%1/hook").arg(unaccepted->port()))},
         std::move(unaccepted)});
    runs.push_back({"no receiver configured, again", {}, nullptr});
    for (AlertRun& run : runs) alertRun(run, bin, base, env, display, server);

    std::printf(
        "\nside by side (blocks of 1, 4 and 8 pairs beyond the silence; the storm's pairs/s)\n");
    std::printf("  %-45s %9s %9s %9s %7s %6s %9s\n", "alerts go to", "p50 ms", "p99 ms", "pairs/s",
                "queued", "sent", "sign-ins");
    for (const AlertRun& r : runs)
        std::printf("  %-45s %9.2f %9.2f %9.0f %7ld %6ld %9ld\n", r.name, r.p50, r.p99,
                    r.pairsPerSecond, r.queued, r.sent, r.signIns);
    std::printf(
        "  (the desk's p99 with a receiver that never answers is to stay that with none)\n");
    return 0;
}

int webMain(const QString& bin, const QString& base, const QProcessEnvironment& env,
            const QString& display, qint64 server) {
    std::printf("desk_storm --web (the real program, xcb on Xvfb %dx%d, files under %s)\n",
                kScreenWidth, kScreenHeight, qPrintable(base));
    // Quiet and attacked in turns, quiet first and last: two runs alike differ by more than a
    // short storm shows, so each side is the mean of its runs.
    std::vector<AlertRun> runs;
    for (int i = 0; i < 5; ++i) {
        if (i % 2 == 0) {
            AlertRun quiet{"a quiet live view", {}, nullptr};
            quiet.flood = false;
            runs.push_back(std::move(quiet));
        } else {
            AlertRun attacked{"20 live pages, 50 addresses flooding wrong sign-ins", {}, nullptr};
            attacked.pages = 20;
            runs.push_back(std::move(attacked));
        }
    }
    for (AlertRun& run : runs) alertRun(run, bin, base, env, display, server);

    std::printf(
        "\nside by side (blocks of 1, 4 and 8 pairs beyond the silence; the storm's pairs/s)\n");
    std::printf("  %-52s %9s %9s %9s %9s %9s\n", "the live view", "p50 ms", "p99 ms", "pairs/s",
                "sign-ins", "frames");
    std::vector<double> p99[2], rate[2];
    for (const AlertRun& r : runs) {
        std::printf("  %-52s %9.2f %9.2f %9.0f %9ld %9ld\n", r.name, r.p50, r.p99, r.pairsPerSecond,
                    r.signIns, r.frames);
        p99[r.flood].push_back(r.p99);
        rate[r.flood].push_back(r.pairsPerSecond);
    }
    const auto mean = [](const std::vector<double>& v) {
        return std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
    };
    const double quietP99 = mean(p99[0]), attackedP99 = mean(p99[1]);
    const double quietRate = mean(rate[0]), attackedRate = mean(rate[1]);
    std::printf(
        "  means, attacked against quiet: p99 %.2f against %.2f ms (%+.1f %%), pairs/s %.0f "
        "against %.0f (%+.1f %%)   (goal: within 5 %%)\n",
        attackedP99, quietP99, (attackedP99 - quietP99) / quietP99 * 100, attackedRate, quietRate,
        (attackedRate - quietRate) / quietRate * 100);
    return 0;
}

// 1,000 rules for the bench's rooms (101 to 172): every room's own rule for each day type and
// kind, 100 special dates among them, and `*` rules beside them.
QByteArray thousandRules() {
    const QStringList days = {"평일", "월", "화", "수",         "목",
                              "금",   "토", "일", "공휴일전날", "공휴일"};
    QByteArray csv = "rooms,kind,day,price,dayuse_hours,checkout,extra_price,extra_minutes\n";
    int count = 0;
    const auto add = [&](const QString& rooms, bool dayUse, const QString& day) {
        csv += (rooms + (dayUse ? ",대실," : ",숙박,") + day +
                (dayUse ? ",30000,3,,5000,30\n" : ",60000,,12:00,10000,60\n"))
                   .toUtf8();
        ++count;
    };
    for (const QString& day : days)
        for (bool dayUse : {true, false}) add(QStringLiteral("*"), dayUse, day);
    for (int i = 0; i < 50; ++i)
        for (bool dayUse : {true, false})
            add(QStringLiteral("*"), dayUse,
                QDate(2026, 1, 1).addDays(i * 3).toString(Qt::ISODate));
    for (int room = 101; room <= 172 && count < 1000; ++room)
        for (const QString& day : days)
            for (bool dayUse : {true, false})
                if (count < 1000) add(QString::number(room), dayUse, day);
    return csv;
}

int planMain(const QString& bin, const QString& base, const QProcessEnvironment& env,
             const QString& display, qint64 server) {
    std::printf("desk_storm --plan (the real program, xcb on Xvfb %dx%d, files under %s)\n",
                kScreenWidth, kScreenHeight, qPrintable(base));
    // Without and with a plan in turns, without first and last; each side is the mean of its runs.
    std::vector<AlertRun> runs;
    for (int i = 0; i < 5; ++i) {
        AlertRun run{i % 2 ? "a plan of 1,000 rules" : "no plan", {}, nullptr};
        run.flood = false;
        if (i % 2) run.plan = thousandRules();
        runs.push_back(std::move(run));
    }
    for (AlertRun& run : runs) alertRun(run, bin, base, env, display, server);
    std::printf(
        "\nside by side (blocks of 1, 4 and 8 pairs beyond the silence; the storm's pairs/s)\n");
    std::printf("  %-30s %9s %9s %9s\n", "the plan", "p50 ms", "p99 ms", "pairs/s");
    std::vector<double> p99[2], rate[2];
    for (const AlertRun& r : runs) {
        std::printf("  %-30s %9.2f %9.2f %9.0f\n", r.name, r.p50, r.p99, r.pairsPerSecond);
        p99[!r.plan.isEmpty()].push_back(r.p99);
        rate[!r.plan.isEmpty()].push_back(r.pairsPerSecond);
    }
    const auto mean = [](const std::vector<double>& v) {
        return std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
    };
    const double noneP99 = mean(p99[0]), planP99 = mean(p99[1]);
    const double noneRate = mean(rate[0]), planRate = mean(rate[1]);
    std::printf(
        "  means, with the plan against without: p99 %.2f against %.2f ms (%+.1f %%), pairs/s "
        "%.0f against %.0f (%+.1f %%)   (goal: within 5 %%)\n",
        planP99, noneP99, (planP99 - noneP99) / noneP99 * 100, planRate, noneRate,
        (planRate - noneRate) / noneRate * 100);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString bin = QCoreApplication::applicationDirPath();
    QStringList args = app.arguments().mid(1);
    const bool alerts = args.removeAll(QStringLiteral("--alerts")) > 0;
    const bool web = args.removeAll(QStringLiteral("--web")) > 0;
    const bool plan = args.removeAll(QStringLiteral("--plan")) > 0;
    const QString base = args.isEmpty() ? bin : args.first();
    QTemporaryDir dir(QDir(base).filePath(QStringLiteral("desk-storm-XXXXXX")));
    if (!dir.isValid()) fail("no temporary directory");

    QProcess xvfb;
    const QString display = startXvfb(xvfb);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    if (alerts || web || plan) {
        const int status = alerts ? alertsMain(bin, base, env, display, xvfb.processId())
                           : web  ? webMain(bin, base, env, display, xvfb.processId())
                                  : planMain(bin, base, env, display, xvfb.processId());
        xvfb.terminate();
        xvfb.waitForFinished();
        return status;
    }

    Line line;
    writeBenchRooms(dir.path(), {{QStringLiteral("Motel"), QStringLiteral("CoName"),
                                  QStringLiteral("타볼렌 모텔")},
                                 {QStringLiteral("Motel"), QStringLiteral("ComPort"), line.name}});

    std::printf("desk_storm (the real program, xcb on Xvfb %dx%d, files under %s)\n", kScreenWidth,
                kScreenHeight, qPrintable(base));
    std::fflush(stdout);

    QProcess board;
    History history(dir.path());
    startBoard(board, env, bin, dir.path(), history);
    const EmptyWindow empty = emptyWindowMemory(env, bin);
    printMemory(board.processId(), "after start-up", empty);

    Screen screen(display);
    std::array<int, kRooms + 1> step{};
    paintDelay(line.master, screen, step);
    storm(line.master, board.processId(), xvfb.processId(), history, step);
    printMemory(board.processId(), "right after the storm", empty);
    // The board gives back what a burst used once its line has been quiet for two seconds.
    QThread::msleep(3000);
    printMemory(board.processId(), "after the storm, the line quiet for 3 s", empty);
    std::fflush(stdout);
    closeBoard(board);

    // Start-up to the first frame, on the same X server.
    QProcess startup;
    startup.setProcessEnvironment(env);
    startup.setProcessChannelMode(QProcess::ForwardedChannels);
    startup.start(QDir(bin).filePath(QStringLiteral("bench_startup")), {});
    startup.waitForFinished(300000);

    xvfb.terminate();
    xvfb.waitForFinished();
    return 0;
}
