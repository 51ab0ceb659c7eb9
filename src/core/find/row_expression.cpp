#include "core/find/row_expression.h"

#include "core/find/plain_ascii.h"
#include "core/results/row_text.h"

#include <cstdint>
#include <new>
#include <string>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace corvane {

namespace {

// Appends the shown text of a row of plain ASCII bytes to text, which for
// such a row is its bytes, with control characters shown as "?". False, and
// text unchanged, for a row with other bytes: its text needs decoding.
bool appendAscii(std::string_view bytes, std::string& text)
{
    bool controls = false;
    if (!isPlainAscii(bytes, &controls))
        return false;
    const size_t start = text.size();
    text.append(bytes.data(), bytes.size());
    if (controls) {
        for (size_t k = start; k < text.size(); ++k) {
            if (isControlCharacter(static_cast<unsigned char>(text[k])))
                text[k] = ControlReplacement;
        }
    }
    return true;
}

// A compiled pattern for 8-bit subjects (UTF-8, of which plain ASCII rows
// are a part), compiled as QRegularExpression compiles its own (UTF, and the
// case option), so that on ASCII text the two find the same; JIT-compiled
// where the machine allows. One pattern serves every thread at once.
class Pcre2Pattern {
public:
    Pcre2Pattern(const QString& pattern, uint32_t options)
    {
        const QByteArray utf8 = pattern.toUtf8();
        // A string that UTF-8 cannot carry as it is (a lone surrogate) is
        // left to QRegularExpression.
        if (QString::fromUtf8(utf8) != pattern)
            return;
        int error = 0;
        PCRE2_SIZE offset = 0;
        m_code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(utf8.constData()), PCRE2_SIZE(utf8.size()),
                               options | PCRE2_UTF | PCRE2_CASELESS, &error, &offset, nullptr);
        if (m_code)
            pcre2_jit_compile(m_code, PCRE2_JIT_COMPLETE);
    }
    ~Pcre2Pattern() { reset(); }
    Pcre2Pattern(const Pcre2Pattern&) = delete;
    Pcre2Pattern& operator=(const Pcre2Pattern&) = delete;
    const pcre2_code* code() const { return m_code; }
    void reset()
    {
        if (m_code)
            pcre2_code_free(m_code);
        m_code = nullptr;
    }

private:
    pcre2_code* m_code = nullptr;
};

// One thread's means to run patterns: the match data, and a JIT stack as
// large as QRegularExpression gives its matches (so a pattern that recurses
// deeply fails here no sooner than there).
class Pcre2Matcher {
public:
    Pcre2Matcher()
        : m_data(pcre2_match_data_create(1, nullptr)), m_context(pcre2_match_context_create(nullptr)),
          m_stack(pcre2_jit_stack_create(32 * 1024, 512 * 1024, nullptr))
    {
        if (!m_data || !m_context) {
            pcre2_jit_stack_free(m_stack);
            pcre2_match_context_free(m_context);
            pcre2_match_data_free(m_data);
            throw std::bad_alloc();
        }
        if (m_stack)
            pcre2_jit_stack_assign(m_context, nullptr, m_stack);
    }
    ~Pcre2Matcher()
    {
        pcre2_jit_stack_free(m_stack);
        pcre2_match_context_free(m_context);
        pcre2_match_data_free(m_data);
    }
    Pcre2Matcher(const Pcre2Matcher&) = delete;
    Pcre2Matcher& operator=(const Pcre2Matcher&) = delete;

    // Where the first match at or after start begins: >= 0; NoMatch; or
    // Failed when the pattern gave up (a match or depth limit), which
    // QRegularExpression reports as no match.
    static constexpr long NoMatch = -1;
    static constexpr long Failed = -2;
    long find(const pcre2_code* code, const std::string& subject, size_t begin, size_t end)
    {
        const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), end, begin, PCRE2_NO_UTF_CHECK,
                                   m_data, m_context);
        if (rc == PCRE2_ERROR_NOMATCH)
            return NoMatch;
        if (rc < 0)
            return Failed;
        return static_cast<long>(pcre2_get_ovector_pointer(m_data)[0]);
    }

private:
    pcre2_match_data* m_data;
    pcre2_match_context* m_context;
    pcre2_jit_stack* m_stack;
};

// A regular expression ready for the rows: for 8-bit runs over plain ASCII
// rows, row by row (rowCode) and over many rows joined by "\n" (bufferCode,
// the pattern from bufferPattern(), when it has one); and as a
// QRegularExpression for the rows of other characters.
struct CompiledPattern {
    explicit CompiledPattern(const QString& pattern) : CompiledPattern(pattern, bufferPattern(pattern)) {}
    Pcre2Pattern rowCode;
    Pcre2Pattern bufferCode;

private:
    CompiledPattern(const QString& pattern, const QString& rows)
        : rowCode(pattern, 0),
          // "^" after the "\n" that ends a batch is the start of an empty
          // last row, as after any other "\n".
          bufferCode(rows, PCRE2_MULTILINE | PCRE2_ALT_CIRCUMFLEX)
    {
        // bufferPattern() gives an empty pattern (which would match
        // everywhere) when the pattern has no buffered form.
        if (rows.isEmpty())
            bufferCode.reset();
    }
};

// Matches plain-ASCII rows through one buffer per batch of rows: one call
// finds the next matching row of the batch, wherever it is, instead of one
// call per row (so a row that matches still costs a call). A pattern with no
// buffered form is matched row by row.
class BatchMatcher {
public:
    explicit BatchMatcher(const CompiledPattern& pattern) : m_pattern(pattern) { m_buffer.reserve(2 * BatchBytes); }

    // Takes row r if its bytes are plain ASCII (its shown text then is the
    // bytes); false for any other row, which is left to the caller.
    bool add(int r, std::string_view bytes)
    {
        if (!m_pattern.bufferCode.code()) {
            m_buffer.clear();
            if (!appendAscii(bytes, m_buffer))
                return false;
            if (m_matcher.find(m_pattern.rowCode.code(), m_buffer, 0, m_buffer.size()) >= 0)
                m_found.push_back(r);
            return true;
        }
        const bool first = m_rows.empty();
        if (!first)
            m_buffer.push_back('\n');
        if (!appendAscii(bytes, m_buffer)) {
            if (!first)
                m_buffer.pop_back();
            return false;
        }
        m_rows.push_back(r);
        m_starts.push_back(m_buffer.size() - bytes.size());
        if (m_buffer.size() >= BatchBytes)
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
    static constexpr size_t BatchBytes = 8192;

    void matchBatch()
    {
        const size_t n = m_rows.size();
        size_t next = 0; // the first row not yet decided
        while (next < n) {
            const long at = m_matcher.find(m_pattern.bufferCode.code(), m_buffer, m_starts[next], m_buffer.size());
            if (at == Pcre2Matcher::NoMatch)
                break;
            if (at == Pcre2Matcher::Failed) {
                // The pattern gave up somewhere in the rest of the batch:
                // those rows are matched alone, as they would be one by one.
                for (; next < n; ++next) {
                    const size_t end = next + 1 < n ? m_starts[next + 1] - 1 : m_buffer.size();
                    m_single.assign(m_buffer, m_starts[next], end - m_starts[next]);
                    if (m_matcher.find(m_pattern.rowCode.code(), m_single, 0, m_single.size()) >= 0)
                        m_found.push_back(m_rows[next]);
                }
                break;
            }
            // The row the match begins in: the last one starting at or before
            // it (an empty match at a row's end begins on its "\n").
            size_t row = next;
            while (row + 1 < n && m_starts[row + 1] <= size_t(at))
                ++row;
            m_found.push_back(m_rows[row]);
            next = row + 1;
        }
        m_rows.clear();
        m_starts.clear();
        m_buffer.clear();
    }

    const CompiledPattern& m_pattern;
    Pcre2Matcher m_matcher;
    std::string m_buffer;
    std::string m_single; // one row, when a batch's rows are matched alone
    std::vector<int> m_rows;
    std::vector<size_t> m_starts;
    std::vector<int> m_found;
};

} // namespace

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

struct RowPattern::Compiled : CompiledPattern {
    using CompiledPattern::CompiledPattern;
};

RowPattern::RowPattern(const QString& pattern) : m_compiled(std::make_unique<Compiled>(pattern)) {}

RowPattern::~RowPattern() = default;

bool RowPattern::usable() const
{
    return m_compiled->rowCode.code() != nullptr;
}

struct RowBatchMatcher::Batches : BatchMatcher {
    using BatchMatcher::BatchMatcher;
};

RowBatchMatcher::RowBatchMatcher(const RowPattern& pattern) : m_batches(std::make_unique<Batches>(*pattern.m_compiled))
{
}

RowBatchMatcher::~RowBatchMatcher() = default;

bool RowBatchMatcher::add(int row, std::string_view bytes)
{
    return m_batches->add(row, bytes);
}

void RowBatchMatcher::finish(std::vector<int>& found)
{
    m_batches->finish(found);
}

} // namespace corvane
