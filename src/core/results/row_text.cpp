#include "core/results/row_text.h"

#include <cstring>

namespace corvane {

const char* lineEndBytes(LineEnd lineEnd)
{
    switch (lineEnd) {
    case LineEnd::Lf:
        return "\n";
    case LineEnd::Nul:
        return "\0";
    case LineEnd::CrLf:
        break;
    }
    return "\r\n";
}

size_t lineEndSize(LineEnd lineEnd)
{
    return lineEnd == LineEnd::CrLf ? 2 : 1;
}

QString rowText(const QString& row)
{
    const qsizetype n = row.size();
    qsizetype i = 0;
    while (i < n && !isControlCharacter(row.at(i).unicode()))
        ++i;
    if (i == n)
        return row; // the usual case: shared, not copied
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
        if (isControlCharacter(static_cast<unsigned char>(data[i])))
            data[i] = ControlReplacement;
    }
}

void copyRowBytes(char* out, const char* data, size_t size, LineEnd lineEnd)
{
    if (size == 0)
        return;
    std::memcpy(out, data, size);
    if (!rowsKeptRaw(lineEnd))
        replaceControlBytes(out, size);
}

void appendRowLine(std::string& out, const char* data, size_t size, LineEnd lineEnd)
{
    const size_t start = out.size();
    out.resize(start + size);
    copyRowBytes(out.data() + start, data, size, lineEnd);
    out.append(lineEndBytes(lineEnd), lineEndSize(lineEnd));
}

} // namespace corvane
