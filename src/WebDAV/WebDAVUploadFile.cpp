#include "WebDAV/WebDAVUploadFile.h"

#include "Platform/Core/FileHandle.h"
#include "WebDAV/WebDAVStagingFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

std::unique_ptr<WebDAVUploadFile> WebDAVUploadFile::create(const std::string& target)
{
    // A replacement keeps the old file's permissions.
    struct stat old {};
    const mode_t mode = stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = WebDAVStagingFolder::pathForItem(target, "upload");
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return nullptr;
        }
        fchmod(fd, mode);
        ::close(fd);
        return std::unique_ptr<WebDAVUploadFile>(new WebDAVUploadFile(target, std::move(path)));
    }
    return nullptr;
}

WebDAVUploadFile::WebDAVUploadFile(std::string target, std::string path)
    : m_target(std::move(target))
    , m_path(std::move(path))
{
}

WebDAVUploadFile::~WebDAVUploadFile()
{
    discard();
}

namespace {

// The error a call that said nothing of its own failed with.
core::Error orIOError(core::Error error)
{
    return error.isEmpty() ? core::Error::posix(EIO) : error;
}

} // namespace

core::Result<void> WebDAVUploadFile::open()
{
    if (m_path.empty())
        return core::Error::posix(ENOENT);
    core::Error error;
    m_fileHandle = core::FileHandle::fileHandleForWritingAtPath(m_path, &error);
    if (!m_fileHandle)
        return orIOError(error);
    return {};
}

core::Result<void> WebDAVUploadFile::writeData(std::string_view bytes)
{
    if (!m_fileHandle)
        return core::Error::posix(EBADF);
    core::Error error;
    if (!m_fileHandle->writeData(bytes, &error))
        return orIOError(error);
    return {};
}

bool WebDAVUploadFile::isOutOfRoom(const core::Error& error)
{
    return error.is(core::Error::POSIXDomain, ENOSPC) || error.is(core::Error::POSIXDomain, EDQUOT);
}

void WebDAVUploadFile::close()
{
    if (m_fileHandle)
        m_fileHandle->closeFile();
    m_fileHandle.reset();
}

core::Result<void> WebDAVUploadFile::commit()
{
    close();
    if (m_path.empty())
        return core::Error::posix(ENOENT);
    if (rename(m_path.c_str(), m_target.c_str()) != 0)
        return core::Error::posix(errno);
    m_path.clear();
    return {};
}

void WebDAVUploadFile::discard()
{
    close();
    if (!m_path.empty())
        unlink(m_path.c_str());
    m_path.clear();
}
