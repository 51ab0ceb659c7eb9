#pragma once

#include "platform/unique_fd.h"

#include <QString>

#include <cstddef>
#include <memory>
#include <string>
#include <sys/types.h>

namespace corvane {

// Writes bytes to a file the user named, so that a failed or interrupted
// write never costs the file that was there. Where the bytes go depends on
// what the target is:
// - A regular file, or no file yet: the bytes go to a new nameless file in
//   the target's folder, which gets a hidden temporary name and is renamed
//   over the target only on commit(), when every byte was written. So a
//   failed or interrupted write never destroys the file that was there, and
//   a program that ends in the middle leaves nothing behind. (Where the file
//   system has no nameless files, a hidden named temporary file is used from
//   the start.) A replaced file keeps its permission bits, and its
//   replacement is flushed to the disk before the rename.
// - A regular file the user may write in a folder where no file can be made
//   (so no temporary file either): the file is written in place, emptied as
//   the first bytes go out. A failure after that cannot give back the old
//   contents, and its description says so.
// - A device, a pipe (FIFO) or a socket: written into directly, never
//   replaced. A pipe that no program reads from fails at once instead of
//   waiting for a reader; a reader that goes away fails the write (EPIPE)
//   without SIGPIPE ending the program.
// - A symbolic link: followed (chains too, to a limit) and its target is
//   written as above; a link that leads nowhere gets a new file at the path
//   it names, relative to the link's folder.
//
// The bytes are gathered in a buffer of BufferSize bytes and go out when it
// is full, on flush() and on commit(). Every failure throws PlatformError,
// naming the target path.
class SafeFileWriter {
public:
    static constexpr size_t BufferSize = 1 << 20;

    explicit SafeFileWriter(const QString& target);
    ~SafeFileWriter(); // discards an uncommitted temporary file
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    // Opens what the bytes go to: the temporary file beside the target, the
    // file itself or the special file.
    void open();
    bool isOpen() const { return m_fd.isValid(); }

    // Room for size bytes (at most BufferSize) at the end of the buffer,
    // what is buffered written out first when they do not fit. The bytes
    // count once advance() is called, so a caller may fill the room and
    // then change its mind.
    char* room(size_t size);
    void advance(size_t size);
    // Appends bytes, of any number.
    void write(const char* data, size_t size);
    // Writes out what is buffered.
    void flush();

    // Writes what is buffered and closes the file; a temporary file is
    // renamed over the target.
    void commit();
    // Closes and removes the temporary file; never fails. (A file written in
    // place or a special file keeps what reached it.)
    void discard();

    // The temporary file's name while it has one (for tests), else "".
    QString temporaryPath() const;

private:
    enum class Mode {
        Replace, // a temporary file renamed over the target on commit
        InPlace, // a regular file emptied and written where it is
        Special  // a device, pipe or socket written into directly
    };

    std::string resolveLinks(const std::string& path) const;
    int openTemporary();
    void openInPlace();
    void openSpecial(mode_t kind);
    void emptyInPlace();
    std::string nextTemporaryName() const;
    void writeAll(const char* data, size_t size);
    [[noreturn]] void fail(int err) const;
    [[noreturn]] void failNotOpen() const;

    QString m_target;
    Mode m_mode = Mode::Replace;
    std::string m_finalPath; // the target's bytes, links followed
    std::string m_folder;    // the target's folder with its "/", or ""
    std::string m_stem;      // "." + the target's name + "."
    std::string m_tempPath;  // the temporary file's name, "" while it has none
    UniqueFd m_fd;
    bool m_replacing = false;    // a regular file is there to be replaced
    bool m_emptied = false;      // a file written in place has lost its old contents
    bool m_brokenPipe = false;   // writes may meet a reader that went away (SIGPIPE)
    bool m_syncOnCommit = false; // a special file worth an fsync (a block device)
    std::unique_ptr<char[]> m_buffer;
    size_t m_used = 0;
};

} // namespace corvane
