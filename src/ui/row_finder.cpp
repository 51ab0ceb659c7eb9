#include "ui/row_finder.h"

#include "core/results/results_store.h"
#include "core/results/row_text.h"

#include <QAbstractItemModel>
#include <QRegularExpression>

#include <algorithm>
#include <array>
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

// The shown text of a row of plain ASCII bytes, widened into buffer (which
// only grows), control characters shown as "?". False for a row with other
// bytes: its text needs decoding.
bool widenAscii(const std::string& bytes, QString& buffer)
{
    if (buffer.size() < qsizetype(bytes.size()))
        buffer.resize(qsizetype(bytes.size()));
    QChar* out = buffer.data();
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x80)
            return false;
        out[i] = QChar(c < 0x20 || c == 0x7f ? '?' : char16_t(c));
    }
    return true;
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
        // Most rows are plain ASCII: their shown text is widened into one
        // reused buffer instead of a new string per row.
        std::string bytes;
        QString shown;
        for (int r = 0; r < rows; ++r) {
            store.nativeBytesAt(r + 1, bytes);
            bool matched = false;
            if (widenAscii(bytes, shown))
                matched = re.match(QStringView(shown.constData(), qsizetype(bytes.size()))).hasMatch();
            else
                matched = re.match(rowText(store.textAt(r + 1))).hasMatch();
            if (matched)
                result.rows.push_back(r);
        }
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

QItemSelection rowRanges(const QAbstractItemModel& model, const std::vector<int>& rows)
{
    QItemSelection selection;
    const int lastColumn = model.columnCount() - 1;
    size_t i = 0;
    while (i < rows.size()) {
        size_t j = i;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1)
            ++j;
        selection.append(QItemSelectionRange(model.index(rows[i], 0), model.index(rows[j], lastColumn)));
        i = j + 1;
    }
    return selection;
}

} // namespace corvane
