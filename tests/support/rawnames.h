#pragma once
// Files and folders named by bytes that need not be UTF-8, which QFile would not keep.
#include <QtCore/QByteArray>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

inline bool MakeRawFolder(const QByteArray &path) { return ::mkdir(path.constData(), 0755) == 0; }

inline bool MakeRawFile(const QByteArray &path, const QByteArray &content = "x")
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    return ::close(fd) == 0 && written;
}

inline bool RawExists(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

inline QByteArray ReadRaw(const QByteArray &path)
{
    QByteArray content(4096, '\0');
    const int fd = ::open(path.constData(), O_RDONLY);
    if (fd < 0)
        return "<missing>";
    const ssize_t n = ::read(fd, content.data(), size_t(content.size()));
    ::close(fd);
    return content.left(n < 0 ? 0 : n);
}

// Removes what the test made, which the temporary folder could not name.
struct TRawCleanup {
    QByteArray Folder;
    ~TRawCleanup()
    {
        std::error_code ignored;
        std::filesystem::remove_all(Folder.toStdString(), ignored);
    }
};
