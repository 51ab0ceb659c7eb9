#include "ui/row_finder.h"

#include "core/results/results_store.h"
#include "core/results/row_text.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

namespace corvane {

namespace {

unsigned char foldAscii(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// A query the byte search answers exactly as the shown text would: printable
// ASCII only ("?" stands for control characters in the shown text, so it
// needs the text).
bool byteSearchable(const QString& query)
{
    for (QChar c : query) {
        const ushort u = c.unicode();
        if (u < 0x20 || u > 0x7e || u == '?')
            return false;
    }
    return true;
}

// Appends the shown text of a row of plain ASCII bytes to text (Latin-1
// widening, which Qt does many bytes at a step), control characters shown
// as "?". False, and text unchanged, for a row with other bytes: its text
// needs decoding. The bytes are checked eight at a time.
bool appendAscii(const std::string& bytes, QString& text)
{
    constexpr uint64_t High = 0x8080808080808080u;
    constexpr uint64_t Ones = 0x0101010101010101u;
    const char* p = bytes.data();
    const size_t n = bytes.size();
    bool controls = false;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (w & High)
            return false;
        const uint64_t del = w ^ (0x7f * Ones);
        // A byte below 0x20, or a byte 0x7f (zero after the xor).
        if (((w - 0x20 * Ones) & ~w & High) | ((del - Ones) & ~del & High))
            controls = true;
    }
    for (; i < n; ++i) {
        const auto c = static_cast<unsigned char>(p[i]);
        if (c >= 0x80)
            return false;
        controls = controls || c < 0x20 || c == 0x7f;
    }
    const qsizetype start = text.size();
    text.append(QLatin1String(p, qsizetype(n)));
    if (controls) {
        QChar* out = text.data() + start;
        for (size_t k = 0; k < n; ++k) {
            if (isControlCharacter(out[k].unicode()))
                out[k] = QLatin1Char(ControlReplacement);
        }
    }
    return true;
}

// The pattern rewritten to run over many rows at once, joined by "\n" in one
// buffer, with the same result for every row as the pattern has on the row
// alone. A shown row never holds "\n" (control characters are shown as
// "?"), and in the rewritten pattern nothing matches "\n": "(*LF)" makes "."
// stop there, and each item that could match it (a bracket class, \s, \D,
// \W, \h, \H, \v, \V) is wrapped as (?:(?!\n)item). So no attempt reads
// past the row it starts in, and the "\n" on either side stands where the
// row's start or end would: "^" and "$" (multi-line, at a "\n") and \b and
// \B (a "\n" is no word character) see the same as on the row alone.
//
// Empty when the pattern holds anything this does not vouch for: lookaround
// and other "(?" groups, "(*" verbs, escapes other than \d \w \S \b \B,
// the wrapped ones and escaped punctuation, a "[" inside a class, control
// characters. Such patterns are matched row by row.
QString bufferPattern(const QString& pattern)
{
    QString out = QStringLiteral("(*LF)");
    const QLatin1String wrapStart("(?:(?!\\n)");
    const qsizetype n = pattern.size();
    qsizetype i = 0;
    while (i < n) {
        const char16_t c = pattern.at(i).unicode();
        if (c < 0x20 || c == 0x7f)
            return {};
        if (c == '\\') {
            if (i + 1 >= n)
                return {};
            const char16_t e = pattern.at(i + 1).unicode();
            const bool punctuation = e >= 0x20 && e < 0x7f && !QChar::isLetterOrNumber(e);
            if (punctuation || e == 'd' || e == 'w' || e == 'S' || e == 'b' || e == 'B') {
                out += pattern.mid(i, 2);
            } else if (e == 'D' || e == 'W' || e == 's' || e == 'h' || e == 'H' || e == 'v' || e == 'V') {
                out += wrapStart + pattern.mid(i, 2) + QLatin1Char(')');
            } else {
                return {};
            }
            i += 2;
            continue;
        }
        if (c == '[') {
            // The class ends at the first "]" that is not its first item.
            qsizetype j = i + 1;
            if (j < n && pattern.at(j) == QLatin1Char('^'))
                ++j;
            if (j < n && pattern.at(j) == QLatin1Char(']'))
                ++j;
            while (j < n && pattern.at(j) != QLatin1Char(']')) {
                const char16_t k = pattern.at(j).unicode();
                if (k < 0x20 || k == 0x7f || k == '[')
                    return {};
                if (k == '\\') {
                    // \c, \Q and \E would change what the next characters mean.
                    if (j + 1 >= n)
                        return {};
                    const char16_t e = pattern.at(j + 1).unicode();
                    if (e == 'c' || e == 'Q' || e == 'E' || e < 0x20 || e == 0x7f)
                        return {};
                    ++j;
                }
                ++j;
            }
            if (j >= n)
                return {};
            out += wrapStart + pattern.mid(i, j + 1 - i) + QLatin1Char(')');
            i = j + 1;
            continue;
        }
        if (c == '(' && i + 1 < n && (pattern.at(i + 1) == QLatin1Char('*') || pattern.at(i + 1) == QLatin1Char('?'))) {
            if (pattern.at(i + 1) == QLatin1Char('*') || i + 2 >= n || pattern.at(i + 2) != QLatin1Char(':'))
                return {};
            out += QLatin1String("(?:");
            i += 3;
            continue;
        }
        out += QChar(c);
        ++i;
    }
    return out;
}

// Case-folding substring search over bytes; the table skips ahead by the
// byte after the window (Sunday's variant of Boyer-Moore-Horspool). One
// letter is looked for with memchr, in either case.
class ByteFinder {
public:
    explicit ByteFinder(const QByteArray& needle) : m_needle(needle.toLower())
    {
        const size_t n = static_cast<size_t>(m_needle.size());
        m_shift.fill(n + 1);
        for (size_t i = 0; i < n; ++i) {
            const auto c = static_cast<unsigned char>(m_needle[static_cast<qsizetype>(i)]);
            m_shift[c] = n - i;
            if (c >= 'a' && c <= 'z')
                m_shift[static_cast<unsigned char>(c - 'a' + 'A')] = n - i;
        }
    }
    bool in(const std::string& hay) const
    {
        const size_t n = static_cast<size_t>(m_needle.size());
        const size_t h = hay.size();
        if (n == 0)
            return true;
        if (n == 1) {
            const char c = m_needle[0];
            const char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
            return std::memchr(hay.data(), c, h) != nullptr ||
                   (upper != c && std::memchr(hay.data(), upper, h) != nullptr);
        }
        const auto* s = reinterpret_cast<const unsigned char*>(hay.data());
        const auto* p = reinterpret_cast<const unsigned char*>(m_needle.constData());
        const unsigned char last = p[n - 1];
        size_t i = 0;
        while (i + n <= h) {
            // The window's last byte first: most windows fail there.
            if (foldAscii(s[i + n - 1]) == last) {
                size_t j = 0;
                while (j + 1 < n && foldAscii(s[i + j]) == p[j])
                    ++j;
                if (j + 1 == n)
                    return true;
            }
            if (i + n == h)
                break;
            i += m_shift[s[i + n]];
        }
        return false;
    }

private:
    QByteArray m_needle;
    std::array<size_t, 256> m_shift{};
};

// Matches plain-ASCII rows through one buffer per batch of rows, with the
// pattern from bufferPattern(): one call finds the next matching row of the
// batch, wherever it is, instead of one call per row (so a row that matches
// still costs a call). A pattern bufferPattern() leaves empty is matched row
// by row, each row widened into the same buffer.
class BufferMatcher {
public:
    explicit BufferMatcher(const QString& pattern)
    {
        const QString rows = bufferPattern(pattern);
        if (!rows.isEmpty())
            m_matching = QRegularExpression(rows, QRegularExpression::CaseInsensitiveOption |
                                                      QRegularExpression::MultilineOption);
        m_buffered = !rows.isEmpty() && m_matching.isValid();
        if (!m_buffered)
            m_matching = QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption);
        m_matching.optimize();
        m_buffer.reserve(2 * BatchCharacters);
    }

    // Takes row r if its bytes are plain ASCII (its shown text then is the
    // bytes widened); false for any other row, which is left to the caller.
    bool add(int r, const std::string& bytes)
    {
        if (!m_buffered) {
            m_buffer.truncate(0);
            if (!appendAscii(bytes, m_buffer))
                return false;
            if (m_matching
                    .match(QStringView(m_buffer), 0, QRegularExpression::NormalMatch,
                           QRegularExpression::DontCheckSubjectStringMatchOption)
                    .hasMatch())
                m_found.push_back(r);
            return true;
        }
        const bool first = m_rows.empty();
        if (!first)
            m_buffer.append(QLatin1Char('\n'));
        if (!appendAscii(bytes, m_buffer)) {
            if (!first)
                m_buffer.chop(1);
            return false;
        }
        m_rows.push_back(r);
        m_starts.push_back(m_buffer.size() - qsizetype(bytes.size()));
        if (m_buffer.size() >= BatchCharacters)
            matchBatch();
        return true;
    }

    // Appends the rows found so far, in order.
    void finish(std::vector<int>& found)
    {
        if (!m_rows.empty())
            matchBatch();
        found.insert(found.end(), m_found.begin(), m_found.end());
        m_found.clear();
    }

private:
    static constexpr qsizetype BatchCharacters = 4096;

    void matchBatch()
    {
        const size_t n = m_rows.size();
        size_t next = 0; // the first row not yet decided
        while (next < n) {
            const QRegularExpressionMatch m =
                m_matching.match(QStringView(m_buffer), m_starts[next], QRegularExpression::NormalMatch,
                                 QRegularExpression::DontCheckSubjectStringMatchOption);
            if (!m.hasMatch())
                break;
            // The row the match begins in: the last one starting at or before
            // it (an empty match at a row's end begins on its "\n").
            const qsizetype at = m.capturedStart();
            size_t row = next;
            while (row + 1 < n && m_starts[row + 1] <= at)
                ++row;
            m_found.push_back(m_rows[row]);
            next = row + 1;
        }
        m_rows.clear();
        m_starts.clear();
        m_buffer.truncate(0);
    }

    QRegularExpression m_matching;
    bool m_buffered = false;
    QString m_buffer;
    std::vector<int> m_rows;
    std::vector<qsizetype> m_starts;
    std::vector<int> m_found;
};

} // namespace

RowMatches findRows(const ResultsStore& store, const QString& query, int rowLimit)
{
    RowMatches result;
    const int rows = rowLimit < 0 ? store.count() : std::min(rowLimit, store.count());
    if (query.isEmpty())
        return result;

    if (query.startsWith(QLatin1String("re:"))) {
        const QRegularExpression re(query.mid(3), QRegularExpression::CaseInsensitiveOption);
        if (!re.isValid()) {
            result.valid = false;
            return result;
        }
        BufferMatcher buffered(query.mid(3));
        std::string bytes;
        for (int r = 0; r < rows; ++r) {
            store.nativeBytesAt(r + 1, bytes);
            if (buffered.add(r, bytes))
                continue;
            // Rows of other than plain ASCII are decoded and matched alone.
            buffered.finish(result.rows);
            if (re.match(rowText(store.textAt(r + 1))).hasMatch())
                result.rows.push_back(r);
        }
        buffered.finish(result.rows);
        return result;
    }

    if (byteSearchable(query)) {
        const ByteFinder finder(query.toLatin1());
        std::string bytes;
        for (int r = 0; r < rows; ++r) {
            store.nativeBytesAt(r + 1, bytes);
            if (finder.in(bytes))
                result.rows.push_back(r);
        }
        return result;
    }

    for (int r = 0; r < rows; ++r) {
        if (rowText(store.textAt(r + 1)).contains(query, Qt::CaseInsensitive))
            result.rows.push_back(r);
    }
    return result;
}

} // namespace corvane
