// Writing the rendered text. Opening the output file with truncation would destroy the
// previous good file whenever the write then fails (a full disk, a signal), so a regular
// file is written beside itself under a temporary name and renamed over the old one only
// once every byte is on disk. What is not a regular file (a terminal, a pipe, a device)
// cannot be replaced that way and is written directly.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>

#include "files.hpp"

namespace quorlane_cli {
namespace {

constexpr int maxTemporaryNameTries = 100;

[[noreturn]] void failOpen(const std::string& path, int error) {
    throw std::runtime_error("Cannot open output file '" + path + "': " + errnoText(error));
}

[[noreturn]] void failWrite(const std::string& path) {
    throw std::runtime_error("Cannot write output file '" + path + "'");
}

// Where the text must finally land: the path itself, or the file a symbolic link names
// (replacing the link by a file would silently cut it). Empty when the path is not, and
// will not become, a regular file.
struct Destination {
    std::string file;
    bool exists = false;
    struct stat status {};
};

Destination findDestination(const std::string& path) {
    Destination destination;
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0) {
        // A path that does not exist yet becomes a new regular file; any other fault is
        // left to the direct open, which reports it as it always has.
        if (errno == ENOENT && path.back() != '/') destination.file = path;
        return destination;
    }
    if (S_ISLNK(link.st_mode)) {
        if (::stat(path.c_str(), &destination.status) != 0 || !S_ISREG(destination.status.st_mode)) {
            return destination;
        }
        std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
        if (!resolved) return destination;
        destination.file = resolved.get();
    } else if (S_ISREG(link.st_mode)) {
        destination.status = link;
        destination.file = path;
    } else {
        return destination;
    }
    destination.exists = true;
    return destination;
}

std::uint64_t randomSeed() {
    std::uint64_t seed = static_cast<std::uint64_t>(::getpid()) ^
                         static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    try {
        std::random_device device;
        seed ^= (static_cast<std::uint64_t>(device()) << 32) ^ device();
    } catch (...) {
        // The clock and the process number still keep names apart.
    }
    return seed;
}

// The temporary file, removed again unless it was renamed into place. Where the file
// system allows it, the file has no name at all while it is written, so a process killed
// mid-write leaves nothing behind; it is named only once complete, just before the rename.
class TemporaryFile {
public:
    TemporaryFile() = default;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (fd >= 0) ::close(fd);
        if (!name.empty()) ::unlink(name.c_str());
    }

    std::string name;
    int fd = -1;
};

// Where the temporary file lives: the destination's folder, so that the rename stays on
// one file system.
std::string folderOf(const std::string& file) {
    const std::size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

// Tries `attempt(name)` with fresh temporary names beside `file` until one is free; returns
// 0 or the error number of the first failure that is not a taken name.
template <class Attempt>
int withTemporaryName(const std::string& file, std::string& name, const Attempt& attempt) {
    const std::string folder = folderOf(file);
    // A long file name is shortened so that the temporary name stays within name limits.
    const std::string base = file.substr(folder.size(), 64);
    std::mt19937_64 generator(randomSeed());
    for (int tries = 0; tries < maxTemporaryNameTries; ++tries) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".%016llx",
                      static_cast<unsigned long long>(generator()));
        name = folder + "." + base + suffix + ".tmp";
        if (attempt(name)) return 0;
        if (errno != EEXIST) return errno;
    }
    name.clear();
    return EEXIST;
}

// A named temporary file, for file systems without unnamed ones.
int createNamedTemporary(const std::string& file, mode_t mode, TemporaryFile& temporary) {
    std::string name;
    const int error = withTemporaryName(file, name, [&](const std::string& candidate) {
        temporary.fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        return temporary.fd >= 0;
    });
    if (error == 0) temporary.name = name;
    return error;
}

#ifdef O_TMPFILE
// Whether the system said that unnamed files are not to be had here (an old kernel, a
// file system without them), rather than that this folder refuses new files.
bool unnamedUnsupported(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOENT;
}
#endif

// Creates the temporary file beside `file`: unnamed where the file system allows it.
// Returns the error number when it cannot be created.
int createTemporary(const std::string& file, mode_t mode, TemporaryFile& temporary) {
#ifdef O_TMPFILE
    const std::string folder = folderOf(file);
    temporary.fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (temporary.fd >= 0) return 0;
    if (!unnamedUnsupported(errno)) return errno;
#endif
    return createNamedTemporary(file, mode, temporary);
}

// Gives a complete unnamed file a temporary name beside `file`. False when the system
// refuses (no /proc, say): the caller then writes a named file instead.
bool nameTemporary(const std::string& file, TemporaryFile& temporary) {
    char fdPath[40];
    std::snprintf(fdPath, sizeof fdPath, "/proc/self/fd/%d", temporary.fd);
    std::string name;
    const int error = withTemporaryName(file, name, [&](const std::string& candidate) {
        return ::linkat(AT_FDCWD, fdPath, AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0;
    });
    if (error != 0) return false;
    temporary.name = name;
    return true;
}

bool writeEverything(int fd, const std::string& text) {
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

// Writes the whole text into the temporary file, with the old file's ownership and
// permission bits, and makes it durable.
void writeTemporary(const std::string& text, const std::string& path, const Destination& destination,
                    TemporaryFile& temporary) {
    if (destination.exists) {
        const struct stat& old = destination.status;
        // Ownership can only be kept where the system allows it (otherwise the file becomes
        // the writer's, as any new file would); the permission bits always can.
        if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
            ::fchown(temporary.fd, old.st_uid, old.st_gid) != 0) {
            errno = 0;
        }
        if (::fchmod(temporary.fd, old.st_mode & 07777) != 0) failWrite(path);
    }
    if (!writeEverything(temporary.fd, text)) failWrite(path);
    if (::fsync(temporary.fd) != 0 && errno != EINVAL && errno != ENOTSUP) failWrite(path);
}

bool renameIntoPlace(const std::string& path, const Destination& destination, TemporaryFile& temporary) {
    const int fd = temporary.fd;
    temporary.fd = -1;
    if (::close(fd) != 0) failWrite(path);
    if (::rename(temporary.name.c_str(), destination.file.c_str()) != 0) failWrite(path);
    temporary.name.clear();
    return true;
}

// Returns false when the destination's folder refuses new files, so that a file the user
// may write is still written, in place as before.
bool replaceFile(const std::string& text, const std::string& path, const Destination& destination) {
    if (destination.exists) {
        // A rename needs no right to write the old file: check that right first, so that a
        // file protected against writing stays protected.
        errno = 0;
        const int probe = ::open(destination.file.c_str(), O_WRONLY | O_CLOEXEC);
        if (probe < 0) failOpen(path, errno);
        ::close(probe);
    }
    TemporaryFile temporary;
    // Until its permission bits are those of the old file, the new one is private.
    const mode_t mode = destination.exists ? 0600 : 0666;
    const int error = createTemporary(destination.file, mode, temporary);
    if (error != 0) {
        if (destination.exists && (error == EACCES || error == EPERM)) return false;
        failOpen(path, error);
    }
    writeTemporary(text, path, destination, temporary);
    if (temporary.name.empty() && !nameTemporary(destination.file, temporary)) {
        TemporaryFile named;
        const int namedError = createNamedTemporary(destination.file, mode, named);
        if (namedError != 0) failOpen(path, namedError);
        writeTemporary(text, path, destination, named);
        return renameIntoPlace(path, destination, named);
    }
    return renameIntoPlace(path, destination, temporary);
}

void writeInPlace(const std::string& text, const std::string& path) {
    errno = 0;
    std::ofstream file(path, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!file.is_open()) failOpen(path, errno);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    file.close();
    if (file.fail()) failWrite(path);
}

}  // namespace

void writeRenderedOutput(const std::string& text, const std::string& outputPath, std::ostream& out) {
    if (outputPath.empty()) {
        bool written = false;
        try {
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
            out.flush();
            written = !out.fail();
        } catch (...) {
            // A stream set to throw has failed just the same.
        }
        if (!written) throw std::runtime_error("Cannot write rendered output to stdout");
        return;
    }
    const Destination destination = findDestination(outputPath);
    if (!destination.file.empty() && replaceFile(text, outputPath, destination)) return;
    writeInPlace(text, outputPath);
}

}  // namespace quorlane_cli
