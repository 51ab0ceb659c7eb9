#include "core/find/row_finder.h"

#include "core/find/plain_ascii.h"
#include "core/find/row_expression.h"
#include "core/results/results_store.h"
#include "core/results/row_text.h"
#include "platform/native_path.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

namespace corvane {

namespace {

// A query the byte search answers as the shown text would: printable ASCII
// only. (A "?" in it stands for a "?" or for a control character, which the
// shown text writes as "?".)
bool byteSearchable(const QString& query)
{
    for (QChar c : query) {
        const ushort u = c.unicode();
        if (u < 0x20 || u > 0x7e)
            return false;
    }
    return true;
}

// Whether a query can match a row of plain ASCII: not when it holds a
// character that is not ASCII in any case (most of them; the Kelvin sign,
// for one, is "k" in any case).
bool canMatchAscii(const QString& query)
{
    for (QChar c : query) {
        if (c.unicode() >= 0x80 && c.toCaseFolded().unicode() >= 0x80)
            return false;
    }
    return true;
}

// The shown text of a row of any bytes.
QString shownText(std::string_view bytes)
{
    return rowText(decodeNativePath(bytes.data(), bytes.size()));
}

// Case-folding substring search over bytes, each byte compared as the
// shown text has it (a letter in lower case, a control character as "?");
// the table skips ahead by the byte after the window (Sunday's variant of
// Boyer-Moore-Horspool). One letter is looked for with memchr, in either
// case.
class ByteFinder {
public:
    explicit ByteFinder(const QByteArray& needle) : m_needle(needle.toLower())
    {
        for (size_t b = 0; b < 256; ++b) {
            const auto c = static_cast<unsigned char>(b);
            m_fold[b] = isControlCharacter(c)    ? static_cast<unsigned char>(ControlReplacement)
                        : (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a')
                                                 : c;
        }
        const size_t n = size();
        std::array<size_t, 256> shift;
        shift.fill(n + 1);
        for (size_t i = 0; i < n; ++i)
            shift[static_cast<unsigned char>(m_needle[static_cast<qsizetype>(i)])] = n - i;
        for (size_t b = 0; b < 256; ++b)
            m_shift[b] = shift[m_fold[b]];
    }
    size_t size() const { return static_cast<size_t>(m_needle.size()); }

    // Where the first occurrence that starts at or after from ends, or npos.
    size_t firstEnd(std::string_view hay, size_t from) const
    {
        const size_t n = size();
        const size_t h = hay.size();
        if (from + n > h)
            return std::string_view::npos;
        const auto* s = reinterpret_cast<const unsigned char*>(hay.data());
        const auto* p = reinterpret_cast<const unsigned char*>(m_needle.constData());
        if (n == 1 && p[0] != ControlReplacement) {
            const unsigned char c = p[0];
            const unsigned char upper = (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
            const void* lower = std::memchr(s + from, c, h - from);
            const size_t end = lower ? size_t(static_cast<const unsigned char*>(lower) - s) : h;
            const void* other = upper == c ? nullptr : std::memchr(s + from, upper, end - from);
            if (other)
                return size_t(static_cast<const unsigned char*>(other) - s) + 1;
            return lower ? end + 1 : std::string_view::npos;
        }
        const unsigned char last = p[n - 1];
        size_t i = from;
        while (i + n <= h) {
            // The window's last byte first: most windows fail there.
            if (m_fold[s[i + n - 1]] == last) {
                size_t j = 0;
                while (j + 1 < n && m_fold[s[i + j]] == p[j])
                    ++j;
                if (j + 1 == n)
                    return i + n;
            }
            if (i + n == h)
                break;
            i += m_shift[s[i + n]];
        }
        return std::string_view::npos;
    }

private:
    QByteArray m_needle;
    std::array<unsigned char, 256> m_fold{};
    std::array<size_t, 256> m_shift{};
};

// Finds a text in rows read in order. A row that begins like the row before
// it is searched only where an occurrence could differ: if the row before
// had its first occurrence inside the shared beginning, this row has it too;
// if not, no occurrence can end inside the shared beginning, and the search
// starts just before its end. In a listing most of every row is shared (the
// archive's path, the folders), so most bytes are never looked at.
class SharedTextFinder {
public:
    explicit SharedTextFinder(const ByteFinder& finder) : m_finder(finder) {}
    bool in(std::string_view row, size_t shared)
    {
        if (!m_known)
            shared = 0;
        m_known = true;
        if (m_firstEnd != std::string_view::npos && m_firstEnd <= shared)
            return true;
        const size_t n = m_finder.size();
        m_firstEnd = m_finder.firstEnd(row, shared >= n ? shared - n + 1 : 0);
        return m_firstEnd != std::string_view::npos;
    }
    // The row before was not searched here: the next row is searched whole.
    void forget() { m_known = false; }

private:
    const ByteFinder& m_finder;
    bool m_known = false;
    size_t m_firstEnd = std::string_view::npos; // in the row before
};

// Two characters outside ASCII are an ASCII letter in another case: the
// Kelvin sign is "k", the long s is "s". A row that holds one of them (in
// UTF-8) matches a query with that letter in its text, not in its bytes.
bool hasFoldedTwin(const QString& query)
{
    for (QChar c : query) {
        const char16_t u = c.toLower().unicode();
        if (u == 'k' || u == 's')
            return true;
    }
    return false;
}

bool holdsFoldedTwin(std::string_view bytes)
{
    static constexpr std::string_view Kelvin("\xE2\x84\xAA");
    static constexpr std::string_view LongS("\xC5\xBF");
    return bytes.find(Kelvin) != std::string_view::npos || bytes.find(LongS) != std::string_view::npos;
}

// What a query asks for, made once and read by every thread of a search.
struct Query {
    enum class Kind { Bytes, Text, Expression };
    Kind kind = Kind::Bytes;
    QString text;                           // Kind::Text; the expression for Kind::Expression
    std::unique_ptr<ByteFinder> bytes;      // Kind::Bytes
    std::unique_ptr<RowPattern> rowPattern; // Kind::Expression, when 8-bit matching can serve
};

// The rows of [first, last) (0-based) that match, in order.
void searchRows(const ResultsStore& store, const Query& query, int first, int last, std::vector<int>& found)
{
    ResultsStore::RowReader reader(store, first + 1);
    size_t shared = 0;
    switch (query.kind) {
    case Query::Kind::Bytes: {
        SharedTextFinder finder(*query.bytes);
        const bool twins = hasFoldedTwin(query.text);
        for (int r = first; r < last; ++r) {
            const std::string_view bytes = reader.next(shared);
            if (twins && holdsFoldedTwin(bytes)) {
                finder.forget();
                if (shownText(bytes).contains(query.text, Qt::CaseInsensitive))
                    found.push_back(r);
            } else if (finder.in(bytes, shared)) {
                found.push_back(r);
            }
        }
        return;
    }
    case Query::Kind::Text: {
        // Rows of plain ASCII are passed over unread when the query cannot
        // match them.
        const bool asciiRows = canMatchAscii(query.text);
        for (int r = first; r < last; ++r) {
            const std::string_view bytes = reader.next(shared);
            if ((asciiRows || !isPlainAscii(bytes)) && shownText(bytes).contains(query.text, Qt::CaseInsensitive))
                found.push_back(r);
        }
        return;
    }
    case Query::Kind::Expression:
        break;
    }
    // Each thread has its own QRegularExpression (and so its own compiled
    // pattern) for the rows the 8-bit matching does not take.
    const QRegularExpression re(query.text, QRegularExpression::CaseInsensitiveOption);
    if (!query.rowPattern) {
        for (int r = first; r < last; ++r) {
            if (re.match(shownText(reader.next(shared))).hasMatch())
                found.push_back(r);
        }
        return;
    }
    RowBatchMatcher buffered(*query.rowPattern);
    for (int r = first; r < last; ++r) {
        const std::string_view bytes = reader.next(shared);
        if (buffered.add(r, bytes))
            continue;
        // Rows of other than plain ASCII are decoded and matched alone.
        buffered.finish(found);
        if (re.match(shownText(bytes)).hasMatch())
            found.push_back(r);
    }
    buffered.finish(found);
}

// Rows below this many are searched on the calling thread alone; above, the
// rows are split among up to MaxSearchThreads threads, each taking at least
// this many.
constexpr int RowsPerThread = 50000;
constexpr int MaxSearchThreads = 4;

} // namespace

RowMatches findRows(const ResultsStore& store, const QString& query, int rowLimit)
{
    RowMatches result;
    const int rows = rowLimit < 0 ? store.count() : std::min(rowLimit, store.count());
    if (query.isEmpty())
        return result;

    Query q;
    if (query.startsWith(QLatin1String("re:"))) {
        q.kind = Query::Kind::Expression;
        q.text = query.mid(3);
        if (!QRegularExpression(q.text).isValid()) {
            result.valid = false;
            return result;
        }
        q.rowPattern = std::make_unique<RowPattern>(q.text);
        if (!q.rowPattern->usable())
            q.rowPattern.reset();
    } else if (byteSearchable(query)) {
        q.kind = Query::Kind::Bytes;
        q.text = query;
        q.bytes = std::make_unique<ByteFinder>(query.toLatin1());
    } else {
        q.kind = Query::Kind::Text;
        q.text = query;
    }

    const int hardware = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const int threads = std::clamp(std::min(hardware, rows / RowsPerThread), 1, MaxSearchThreads);
    std::vector<std::vector<int>> parts(static_cast<size_t>(threads));
    const auto bound = [&](int t) { return static_cast<int>(static_cast<long long>(rows) * t / threads); };
    // What a part throws (no memory) is thrown here once every thread is done.
    std::vector<std::exception_ptr> failures(static_cast<size_t>(threads));
    const auto searchPart = [&](int t) {
        try {
            searchRows(store, q, bound(t), bound(t + 1), parts[static_cast<size_t>(t)]);
        } catch (...) {
            failures[static_cast<size_t>(t)] = std::current_exception();
        }
    };
    std::vector<std::thread> workers;
    workers.reserve(static_cast<size_t>(threads));
    int started = 1; // parts [1, started) have a thread of their own
    try {
        for (; started < threads; ++started)
            workers.emplace_back(searchPart, started);
    } catch (const std::system_error&) {
        // No thread to be had: the parts left are searched here.
    }
    searchPart(0);
    for (int t = started; t < threads; ++t)
        searchPart(t);
    for (std::thread& w : workers)
        w.join();
    for (const std::exception_ptr& failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }

    result.rows = std::move(parts[0]);
    for (size_t t = 1; t < parts.size(); ++t)
        result.rows.insert(result.rows.end(), parts[t].begin(), parts[t].end());
    return result;
}

} // namespace corvane
