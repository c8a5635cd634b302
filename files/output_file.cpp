/*
 * Writes output so that the final name receives a finished file or stays as it was. Bytes go first
 * to a hidden, randomly named temporary file in the target's own folder, because a rename cannot
 * cross file systems. The order is open(), any number of write() calls, then commit() to replace
 * the target or commit_new() to take the first free name from a list. Both pass through finish(),
 * which flushes and closes, and discard() drops whatever is pending. Failures come back as a
 * translated message in `error`.
 */
#include "files/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "translation/translation.h"
namespace vk {

namespace fs = std::filesystem;

std::string system_error(const std::string& what, int err) { return what + ": " + std::strerror(err); }

// A bare name such as "a.txt" has an empty parent, which stat() and access() would reject, so it
// becomes "."; "out/a.txt" gives "out".
fs::path folder_of(const fs::path& path) {
    const fs::path parent = path.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

bool check_output_folder(const fs::path& dir, std::string& error) {
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0) {
        error = system_error(format(tr("cannot use the folder %s"), dir.c_str()), errno);
        return false;
    }
    // stat() succeeded here and set no errno, so the reason is supplied by hand. It follows links,
    // so a link to a folder passes.
    if (!S_ISDIR(st.st_mode)) {
        error = system_error(format(tr("cannot use the folder %s"), dir.c_str()), ENOTDIR);
        return false;
    }
    // Adding an entry to a folder takes both write and search permission.
    if (access(dir.c_str(), W_OK | X_OK) != 0) {
        error = system_error(format(tr("cannot write in the folder %s"), dir.c_str()), errno);
        return false;
    }
    return true;
}

// Uses lstat() so that a symbolic link is judged as itself: a rename replaces the link, not what
// it points to. A free name passes as well, since nothing needs replacing.
bool check_output_target(const fs::path& path, std::string& error) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return true;
        error = system_error(format(tr("cannot write %s"), path.c_str()), errno);
        return false;
    }
    if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) return true;
    const char* name = path.c_str();
    if (S_ISDIR(st.st_mode))
        error = format(tr("cannot write %s: it is a folder, which only a regular file may replace"), name);
    else if (S_ISFIFO(st.st_mode))
        error = format(tr("cannot write %s: it is a FIFO, which only a regular file may replace"), name);
    else if (S_ISSOCK(st.st_mode))
        error = format(tr("cannot write %s: it is a socket, which only a regular file may replace"), name);
    else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        error = format(tr("cannot write %s: it is a device, which only a regular file may replace"), name);
    else
        error = format(tr("cannot write %s: it is not a regular file, which only a regular file may replace"), name);
    return false;
}

namespace {

// A name no one can guess ahead, so a link cannot be laid for it; O_EXCL refuses one all the same.
std::string random_suffix() {
    static thread_local std::mt19937_64 generator(std::random_device{}());
    constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string suffix(10, 'x');
    // sizeof counts the closing NUL, so the divisor is 62: a remainder of 0 gives 'a' and 61 gives
    // '9'.
    for (char& c : suffix) c = kLetters[generator() % (sizeof kLetters - 1)];
    return suffix;
}

}  // namespace

// Any unfinished earlier file is dropped first, so an object can be reused. The members change
// only once a candidate has been created; a name collision draws a new suffix, up to 100 times,
// and any other error ends the search.
bool OutputFile::open(const fs::path& path, std::string& error) {
    discard();
    const fs::path dir = folder_of(path);
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Cut short so that a long final name still leaves room for the dot and the suffix.
        const fs::path candidate = dir / ("." + path.filename().string().substr(0, 200) + "." + random_suffix());
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            path_ = path;
            temporary_ = candidate;
            fd_ = fd;
            return true;
        }
        if (errno != EEXIST) {
            error = system_error(format(tr("cannot write %s"), path.c_str()), errno);
            return false;
        }
    }
    error = system_error(format(tr("cannot write %s"), path.c_str()), EEXIST);
    return false;
}

// Loops because write() may accept fewer bytes than asked: with 10 bytes and 4 taken, the next
// call sends the remaining 6. A failure leaves the temporary file for discard() to remove.
bool OutputFile::write(const void* data, std::size_t size, std::string& error) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd_, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A return of 0 sets no errno, so it is reported as a full device instead of looping
            // forever.
            error = system_error(format(tr("cannot write %s"), path_.c_str()), n < 0 ? errno : ENOSPC);
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool OutputFile::finish(std::string& error) {
    // A full device may only say so when the data reach it.
    if (fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) {
        error = system_error(format(tr("cannot write %s"), path_.c_str()), errno);
        discard();
        return false;
    }
    const int closed = close(fd_);
    // Cleared before the result is checked, so that discard() cannot close the same descriptor
    // number twice.
    fd_ = -1;
    if (closed != 0) {
        error = system_error(format(tr("cannot write %s"), path_.c_str()), errno);
        discard();
        return false;
    }
    return true;
}

// Tries the names in order and returns the one taken. A name already in use moves on to the next;
// any other error stops. If all are taken, or the list is empty, the temporary file is removed and
// EEXIST reported.
std::optional<fs::path> OutputFile::commit_new(const std::vector<fs::path>& names, std::string& error) {
    if (!finish(error)) return std::nullopt;
    for (const fs::path& name : names) {
        // Where the file system cannot rename without replacing, a hard link refuses a taken name as well.
        int moved = renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE);
        if (moved != 0 && (errno == EINVAL || errno == ENOSYS)) {
            moved = link(temporary_.c_str(), name.c_str());
            // link() adds a second name for the same file, so the temporary one must go.
            if (moved == 0) unlink(temporary_.c_str());
        }
        if (moved == 0) {
            temporary_.clear();
            return name;
        }
        if (errno != EEXIST) {
            error = system_error(format(tr("cannot move the finished file into place as %s"), name.c_str()), errno);
            discard();
            return std::nullopt;
        }
    }
    error = system_error(format(tr("cannot write %s"), path_.c_str()), EEXIST);
    discard();
    return std::nullopt;
}

bool OutputFile::commit(std::string& error) {
    // Checked again at the last moment: a FIFO or a device may have taken the name during the work.
    if (!check_output_target(path_, error)) {
        discard();
        return false;
    }
    if (!finish(error)) return false;
    if (rename(temporary_.c_str(), path_.c_str()) != 0) {
        error = system_error(format(tr("cannot move the finished file into place as %s"), path_.c_str()), errno);
        discard();
        return false;
    }
    // The temporary name no longer exists; forgetting it leaves a later discard() nothing to
    // unlink.
    temporary_.clear();
    return true;
}

// May be called in any state, even repeatedly: each member is reset once its resource is released.
void OutputFile::discard() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
}

bool write_file(const fs::path& path, const void* data, std::size_t size, std::string& error) {
    OutputFile file;
    return file.open(path, error) && file.write(data, size, error) && file.commit(error);
}

// mkdir() fails on an existing name, so the returned folder is newly made, open to its owner
// alone. An empty path means failure, with the reason in `error`.
fs::path make_work_folder(const fs::path& dir, std::string& error) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate = dir / (".vorkandelita-parts." + random_suffix());
        if (mkdir(candidate.c_str(), 0700) == 0) return candidate;
        if (errno != EEXIST) {
            error = system_error(format(tr("cannot make a folder in %s"), dir.c_str()), errno);
            return {};
        }
    }
    error = system_error(format(tr("cannot make a folder in %s"), dir.c_str()), EEXIST);
    return {};
}

}  // namespace vk
