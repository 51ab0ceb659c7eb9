#pragma once

#include "platform/unique_fd.h"

#include <QString>

#include <memory>
#include <string>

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

// The aligned text of the table's checked rows: each column padded with
// spaces to its widest cell over all rows (checked or not), a TAB after every
// cell but the last, trailing spaces cut, CR LF after each line. Lets events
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

// How each line of a saved text file ends: CR LF (the window's files), LF
// (the usual end on Linux), or a NUL byte (for names that hold a newline).
enum class LineEnd { CrLf, Lf, Nul };

// The bytes that end a line, and how many they are.
const char* lineEndBytes(LineEnd lineEnd);
size_t lineEndSize(LineEnd lineEnd);

// Writes a text file of lines, each ended by CR LF unless another line end
// is given, in the locale's encoding (UTF-8) without a byte-order mark; a lone surrogate U+DC80..U+DCFF stands
// for the raw byte of a file name that is not valid UTF-8 and is written as
// that byte. The lines go to a new nameless file in the target's folder,
// which gets a hidden temporary name and is renamed over the target only on
// commit(), when every line was written. So a failed or interrupted save
// never destroys the file that was there, and a program that ends in the
// middle of a save leaves nothing behind. (Where the file system has no
// nameless files, a hidden named temporary file is used from the start.)
// A target that is a symbolic link is written through: the file it points to
// is replaced. A replaced file keeps its permission bits, and its
// replacement is flushed to the disk before the rename.
//
// Every failure throws PlatformError, naming the target path.
class TextFileSaver {
public:
    explicit TextFileSaver(const QString& target, LineEnd lineEnd = LineEnd::CrLf);
    ~TextFileSaver(); // discards an uncommitted temporary file
    TextFileSaver(const TextFileSaver&) = delete;
    TextFileSaver& operator=(const TextFileSaver&) = delete;

    // Creates the temporary file beside the target.
    void open();
    // Appends one line and its line end.
    void writeLine(const QString& text);
    // Appends one line given as the bytes to write, and its line end.
    void writeBytesLine(const char* data, size_t size);
    // Writes what is buffered, closes the file and renames it over the target.
    void commit();
    // Closes and removes the temporary file; never fails.
    void discard();

    // The temporary file's name while it has one (for tests), else "".
    QString temporaryPath() const;

private:
    void flush();
    std::string nextTemporaryName() const;
    void writeAll(const char* data, size_t size);

    QString m_target;
    LineEnd m_lineEnd = LineEnd::CrLf;
    std::string m_finalPath; // the target's bytes, a link resolved
    std::string m_folder;    // the target's folder with its "/", or ""
    std::string m_stem;      // "." + the target's name + "."
    std::string m_tempPath;  // the temporary file's name, "" while it has none
    UniqueFd m_fd;
    bool m_replacing = false; // a regular file is there to be replaced
    std::unique_ptr<char[]> m_buffer;
    size_t m_used = 0;
};

} // namespace corvane
