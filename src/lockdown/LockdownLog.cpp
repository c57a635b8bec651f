/*
 * Writes timestamped "lockdown:" lines to stderr and, once a data directory is set, also appends
 * them to lockdown.log in it; an empty directory turns the file copy off again.
 */
#include "lockdown/LockdownLog.h"

#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <cstdio>

#include "platform/PrivateFiles.h"

namespace {
QString& logPath() {
    static QString path;
    return path;
}
}  // namespace

void setLockdownLogDir(const QString& dataDir) {
    logPath() =
        dataDir.isEmpty() ? QString() : QDir(dataDir).filePath(QStringLiteral("lockdown.log"));
}

void logLockdown(const QString& line) {
    const QByteArray text =
        (QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss ")) +
         QStringLiteral("lockdown: ") + line + QLatin1Char('\n'))
            .toUtf8();
    // stderr gets the line first, so it still appears when no path is set or the file cannot be
    // opened.
    std::fputs(text.constData(), stderr);
    if (logPath().isEmpty()) return;
    // Each call opens and closes the file, so no descriptor stays open between lines.
    const int fd = openPrivateForAppend(logPath());
    if (fd < 0) return;
    [[maybe_unused]] const ssize_t written = ::write(fd, text.constData(), size_t(text.size()));
    ::close(fd);
}
