/*
 * Turns rows into the bytes and text of lines and tooltips. rowText and replaceControlBytes write
 * each control character as "?", in a QString or in place on bytes. copyRowBytes and appendRowLine
 * copy a row's bytes, skip that rule when rowsKeptRaw says the line end keeps rows raw, and add
 * the bytes that lineEndBytes and lineEndSize give. rowSizeText and rowTimeText build plain lines
 * that rowToolTip escapes and joins into rich text.
 */
#include "core/results/row_text.h"

#include <QDateTime>
#include <QLocale>

#include <cstring>

namespace corvane {

const char* lineEndBytes(LineEnd lineEnd)
{
    // CrLf breaks out of the switch and so shares the final return with any case not listed.
    switch (lineEnd) {
    case LineEnd::Lf:
        return "\n";
    case LineEnd::Nul:
        // The literal "\0" is a NUL followed by the literal's own terminator, so strlen on it
        // gives 0; callers must take the length from lineEndSize, which reports 1.
        return "\0";
    case LineEnd::CrLf:
        break;
    }
    return "\r\n";
}

size_t lineEndSize(LineEnd lineEnd)
{
    // Only CR LF is two bytes; LF and NUL are one each, matching lineEndBytes.
    return lineEnd == LineEnd::CrLf ? 2 : 1;
}

QString rowText(const QString& row)
{
    const qsizetype n = row.size();
    qsizetype i = 0;
    // The scan stops at the first control character; for "a\tb" it stops at 1, and for a row with
    // none it reaches n.
    while (i < n && !isControlCharacter(row.at(i).unicode()))
        ++i;
    if (i == n)
        return row; // the usual case: shared, not copied
    // The copy is made only once a control character is found, and the loop resumes at i because
    // the characters before it were already checked; "a\tb" becomes "a?b".
    QString text = row;
    for (; i < n; ++i) {
        if (isControlCharacter(text.at(i).unicode()))
            text[i] = QLatin1Char(ControlReplacement);
    }
    return text;
}

void replaceControlBytes(char* data, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        // The cast keeps each byte in 0..255 before it widens to char32_t, so bytes 0x80 and above
        // never pass the test below 0x20.
        if (isControlCharacter(static_cast<unsigned char>(data[i])))
            data[i] = ControlReplacement;
    }
}

void copyRowBytes(char* out, const char* data, size_t size, LineEnd lineEnd)
{
    // An empty row copies nothing, and memcpy is not reached with a zero size.
    if (size == 0)
        return;
    std::memcpy(out, data, size);
    if (!rowsKeptRaw(lineEnd))
        replaceControlBytes(out, size);
}

void appendRowLine(std::string& out, const char* data, size_t size, LineEnd lineEnd)
{
    const size_t start = out.size();
    // The string grows first so that copyRowBytes can write the row into the new tail in place;
    // the line end is appended after it.
    out.resize(start + size);
    copyRowBytes(out.data() + start, data, size, lineEnd);
    out.append(lineEndBytes(lineEnd), lineEndSize(lineEnd));
}

QString rowSizeText(const EntryDetails& details)
{
    if (!details.hasSize())
        return QStringLiteral("Size: unknown");
    // The same text in every locale: grouped by commas, sizes in powers of 1024.
    QLocale c = QLocale::c();
    // QLocale::c() omits group separators by default; the default options turn them on, so 1234 is
    // written as "1,234".
    c.setNumberOptions(QLocale::DefaultNumberOptions);
    const auto bytes = static_cast<qulonglong>(details.size);
    // For a size of 1536 this gives "Size: 1,536 bytes (1.5 KiB)", a size of 1 gives "Size: 1
    // byte", and sizes below 1024 get no part in parentheses.
    QString text = QStringLiteral("Size: %1 %2")
                       .arg(c.toString(bytes), bytes == 1 ? QStringLiteral("byte") : QStringLiteral("bytes"));
    // formattedDataSize() takes a signed count: past its range the bytes stand alone.
    if (details.size >= 1024 && details.size <= uint64_t(INT64_MAX))
        text += QStringLiteral(" (%1)").arg(c.formattedDataSize(static_cast<qint64>(details.size), 1));
    return text;
}

QString rowTimeText(const EntryDetails& details)
{
    if (!details.hasTime())
        return QStringLiteral("Modified: unknown");
    const QDateTime local = QDateTime::fromSecsSinceEpoch(details.mtime, Qt::LocalTime);
    // A year from 0 to 9999 fits the fixed four-digit pattern; any other year, or a time that
    // converts to no valid local date, takes the fallback below.
    if (local.isValid() && local.date().year() >= 0 && local.date().year() <= 9999)
        return QStringLiteral("Modified: ") + local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Outside what the local calendar shows: the time as stored, in UTC.
    std::string iso;
    // appendIsoTime writes the stored seconds into the string, which is then decoded from UTF-8.
    appendIsoTime(iso, details.mtime);
    return QStringLiteral("Modified: ") + QString::fromStdString(iso);
}

QString rowToolTip(const QString& shownRow, const EntryDetails& details)
{
    // Each of the three lines is escaped on its own and they are joined by <br>; white-space:pre
    // keeps runs of spaces in the row from collapsing.
    return QStringLiteral("<p style=\"white-space:pre\">") + shownRow.toHtmlEscaped() + QStringLiteral("<br>") +
           rowSizeText(details).toHtmlEscaped() + QStringLiteral("<br>") + rowTimeText(details).toHtmlEscaped() +
           QStringLiteral("</p>");
}

} // namespace corvane
