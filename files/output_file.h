// Writing a result so that it is either whole under its final name or not there at all: the bytes go to a
// new hidden file beside the destination, created exclusively (an existing name, or a symbolic link
// planted there, is never opened), which is renamed over the final name only once it is complete. The
// file's mode follows the umask, as any file the user creates.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vk {

// "WHAT: the system's reason", with the reason for `err`.
std::string system_error(const std::string& what, int err);

// Checks, before any work, that results can be written into `dir`: that it exists, is a folder and may be
// written to. Returns false with `error` naming the folder and the reason.
bool check_output_folder(const std::filesystem::path& dir, std::string& error);

// Checks, before any work, that what has the name `path` now may be replaced by the file written there:
// nothing, a regular file or a symbolic link (which is replaced, never followed). A device node, a FIFO,
// a socket or a folder is refused, with `error` naming it: writing "over" /dev/null must not replace it.
bool check_output_target(const std::filesystem::path& path, std::string& error);

// The folder a file is written in: "." for a bare name.
std::filesystem::path folder_of(const std::filesystem::path& path);

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile() { discard(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the temporary file for `path`. Returns false with `error` set when it cannot.
    bool open(const std::filesystem::path& path, std::string& error);
    // Writes all of `size` bytes, or says why not (naming the final path).
    bool write(const void* data, std::size_t size, std::string& error);
    // Flushes the file to the device, closes it and renames it into place. On failure the temporary file
    // is removed and `error` says why.
    bool commit(std::string& error);
    // The same, but into the first of `names` (in the temporary file's folder) that nothing has taken:
    // an existing file, folder or link of that name is never replaced. Returns the name used.
    std::optional<std::filesystem::path> commit_new(const std::vector<std::filesystem::path>& names, std::string& error);
    // Removes the temporary file, if any; the final name is left as it was.
    void discard();

    int fd() const { return fd_; }

private:
    // Flushes and closes the temporary file; on failure removes it and says why.
    bool finish(std::string& error);

    std::filesystem::path path_, temporary_;
    int fd_ = -1;
};

// Writes `size` bytes as `path`, whole or not at all, through an OutputFile. Returns false with `error`
// naming the file and the reason when it cannot.
bool write_file(const std::filesystem::path& path, const void* data, std::size_t size, std::string& error);

// Makes a new hidden folder in `dir` for intermediate files, with a name of our own. Returns an empty path
// with `error` set when it cannot.
std::filesystem::path make_work_folder(const std::filesystem::path& dir, std::string& error);

}  // namespace vk
