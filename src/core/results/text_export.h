#pragma once

#include "core/results/row_text.h"
#include "platform/unique_fd.h"

#include <QString>

#include <memory>
#include <string>
#include <sys/types.h>

namespace corvane {

class Clipboard;
class EventPump;
class ResultsStore;

// ---- clipboard copy ----

// What the clipboard copy reads from a list: any number of columns, rows with
// a text per cell and a check mark. Rows and columns are 1-based.
class ExportTable {
public:
    virtual ~ExportTable() = default;
    virtual int columnCount() const = 0;
    virtual int rowCount() const = 0;
    virtual QString cellText(int row, int column) const = 0;
    virtual bool checked(int row) const = 0;
};

// The results list seen as a table: one column, the row's text.
class ResultsTable : public ExportTable {
public:
    explicit ResultsTable(const ResultsStore& results) : m_results(results) {}
    int columnCount() const override { return 1; }
    int rowCount() const override;
    QString cellText(int row, int column) const override;
    bool checked(int row) const override;

private:
    const ResultsStore& m_results;
};

// The aligned text of the table's checked rows: each cell as shown (its
// control characters as "?", row_text.h), each column padded with spaces to
// its widest cell over all rows (checked or not), a TAB after every cell but
// the last, trailing spaces cut, CR LF after each line. Lets events
// run before each row and each cell. Failures (a row that went away while
// events ran) go to the caller.
QString alignedTextOfCheckedRows(EventPump& pump, const ExportTable& table);

// Puts the aligned text of the checked rows on the clipboard. A table without
// rows leaves the clipboard as it was.
void copyCheckedRows(Clipboard& clipboard, EventPump& pump, const ExportTable& table);

// Empties the clipboard: up to 1000 attempts, stopping at the first that
// succeeds. Failures are absorbed.
void clearClipboard(Clipboard& clipboard);

// Puts text on the clipboard (format 0: plain text, anything else is passed
// on): up to 1000 attempts, stopping at the first that succeeds. Failures are
// absorbed.
void setClipboardText(Clipboard& clipboard, const QString& text, int format);

// How many attempts the clipboard routines make.
constexpr int ClipboardAttempts = 1000;

// ---- saving as a text file ----

// Writes a text file of rows, one line each, ended by CR LF unless another
// line end is given, in the locale's encoding (UTF-8) without a byte-order
// mark; a lone surrogate U+DC80..U+DCFF stands for the raw byte of a file name
// that is not valid UTF-8 and is written as that byte. Each control character
// of a row is written as "?" (row_text.h), so a name holding a CR or LF stays
// one line; rows ended by NUL bytes are written raw.
//
// Where the lines go depends on what the target is:
// - A regular file, or no file yet: the lines go to a new nameless file in
//   the target's folder, which gets a hidden temporary name and is renamed
//   over the target only on commit(), when every line was written. So a
//   failed or interrupted save never destroys the file that was there, and a
//   program that ends in the middle of a save leaves nothing behind. (Where
//   the file system has no nameless files, a hidden named temporary file is
//   used from the start.) A replaced file keeps its permission bits, and its
//   replacement is flushed to the disk before the rename.
// - A regular file the user may write in a folder where no file can be made
//   (so no temporary file either): the file is written in place, emptied as
//   the first bytes go out. A failure after that cannot give back the old
//   contents, and its description says so.
// - A device, a pipe (FIFO) or a socket: written into directly, never
//   replaced. A pipe that no program reads from fails at once instead of
//   waiting for a reader.
// - A symbolic link: followed (chains too, to a limit) and its target is
//   written as above; a link that leads nowhere gets a new file at the path
//   it names, relative to the link's folder.
//
// Every failure throws PlatformError, naming the target path.
class TextFileSaver {
public:
    explicit TextFileSaver(const QString& target, LineEnd lineEnd = LineEnd::CrLf);
    ~TextFileSaver(); // discards an uncommitted temporary file
    TextFileSaver(const TextFileSaver&) = delete;
    TextFileSaver& operator=(const TextFileSaver&) = delete;

    // Opens what the lines go to: the temporary file beside the target, the
    // file itself or the special file.
    void open();
    // Appends one line and its line end.
    void writeLine(const QString& text);
    // Appends one line given as the bytes of the row, and its line end.
    void writeBytesLine(const char* data, size_t size);
    // Appends bytes exactly as they are (control characters too), and the
    // line end: for lines their writer has made safe itself.
    void writeLineAsIs(const char* data, size_t size);
    // Writes what is buffered and closes the file; a temporary file is renamed
    // over the target.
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
    // Appends a line's bytes, copied as rows ending with copyAs are
    // (row_text.h), then the file's line end.
    void appendLine(const char* data, size_t size, LineEnd copyAs);
    void flush();
    std::string nextTemporaryName() const;
    void writeAll(const char* data, size_t size);
    [[noreturn]] void fail(int err) const;

    QString m_target;
    LineEnd m_lineEnd = LineEnd::CrLf;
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
