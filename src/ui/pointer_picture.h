#pragma once

#include <QPoint>

class QByteArray;
class QSize;

namespace corvane {

// The hot spot (the point that clicks) a Windows cursor file (.cur) gives its
// first picture, read from the file's own header: the ICONDIR of type 2 and
// its first ICONDIRENTRY, whose two 16-bit fields after the colour count
// hold x and y. fileStart is the file's first bytes (22 are enough), picture
// the size of the picture read from it; a point outside the picture is
// moved to its nearest edge. Anything but a cursor file (an icon, whose
// entry holds planes and bit count there, a PNG, a damaged header) has no
// hot spot of its own: (0, 0), the picture's top-left corner.
QPoint cursorHotSpot(const QByteArray& fileStart, const QSize& picture);

} // namespace corvane
