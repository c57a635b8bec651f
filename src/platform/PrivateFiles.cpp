/*
 * Opens or creates the desk's files so that they end with privateFileMode() when new and lose
 * others' access when they already existed; openCreating() tells the two cases apart and settle()
 * applies the mode through the open descriptor.
 */
#include "platform/PrivateFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>

namespace {

// A created file gets its mode outright; an existing one loses others' access only.
void settle(int fd, bool created, const QString& modeFrom) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return;
    // An existing 0644 file, for example, becomes 0640.
    const mode_t wanted = created ? privateFileMode(modeFrom) : keptFileMode(st.st_mode);
    if ((st.st_mode & 07777) != wanted) ::fchmod(fd, wanted);
}

int openCreating(const QString& path, int flags, bool& created) {
    const QByteArray name = QFile::encodeName(path);
    // O_EXCL tells whether this call created the file; when it already exists it is opened without
    // creating.
    int fd = ::open(name.constData(), flags | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    created = fd >= 0;
    if (fd < 0 && errno == EEXIST) fd = ::open(name.constData(), flags | O_CLOEXEC);
    return fd;
}

}  // namespace

mode_t privateFileMode(const QString& directory) {
    struct stat st {};
    if (::stat(QFile::encodeName(directory).constData(), &st) != 0) return 0600;
    const bool groupEnters = (st.st_mode & (S_IRGRP | S_IXGRP)) == (S_IRGRP | S_IXGRP);
    const bool othersEnter = st.st_mode & S_IXOTH;
    // A 0750 directory gives 0640; 0755 (others may enter), 0700, or a directory that cannot be
    // stat'ed gives 0600.
    return groupEnters && !othersEnter ? 0640 : 0600;
}

int openPrivateForAppend(const QString& path) {
    bool created = false;
    const int fd = openCreating(path, O_WRONLY | O_APPEND, created);
    if (fd >= 0) settle(fd, created, QFileInfo(path).absolutePath());
    return fd;
}

bool makePrivateFile(const QString& path, const QString& modeFrom) {
    bool created = false;
    const int fd = openCreating(path, O_RDONLY, created);
    if (fd < 0) return false;
    settle(fd, created, modeFrom.isEmpty() ? QFileInfo(path).absolutePath() : modeFrom);
    ::close(fd);
    return true;
}
