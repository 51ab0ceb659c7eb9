/*
 * Reads a .cur file's hot spot from its first bytes: checks the directory header, takes the first
 * entry's two little-endian words and clamps them into the picture.
 */
#include "ui/pointer_picture.h"

#include <QByteArray>
#include <QSize>

#include <algorithm>

namespace corvane {

namespace {

constexpr int DirectoryBytes = 6; // reserved, type, count
constexpr int CursorType = 2;

int word(const QByteArray& bytes, int at)
{
    return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}

} // namespace

QPoint cursorHotSpot(const QByteArray& fileStart, const QSize& picture)
{
    // The first entry's hot spot fields end 8 bytes into it.
    if (fileStart.size() < DirectoryBytes + 8 || picture.isEmpty())
        return {};
    if (word(fileStart, 0) != 0 || word(fileStart, 2) != CursorType || word(fileStart, 4) == 0)
        return {};
    const int x = word(fileStart, DirectoryBytes + 4);
    const int y = word(fileStart, DirectoryBytes + 6);
    // Words are never negative, so only the far edges clamp: x 40 on a 32-wide picture becomes 31.
    return {std::min(x, picture.width() - 1), std::min(y, picture.height() - 1)};
}

} // namespace corvane
