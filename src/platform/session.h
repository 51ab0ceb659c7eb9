#pragma once

#include <QPoint>
#include <QString>

namespace corvane {

// The window program's own life on the desktop: where the mouse pointer
// is, whether a file is there, and ending the program. Tests put a
// scripted session in its place: they move the pointer, make a presence
// test fail, and see the program end without it ending theirs.
class Session {
public:
    virtual ~Session() = default;
    // The mouse pointer's position on the screen, in pixels.
    virtual QPoint pointerPosition() const = 0;
    // Whether a file or folder is at path. Throws PlatformError when that
    // cannot be told.
    virtual bool fileExists(const QString& path) const = 0;
    // Ends the program at once: every child process first, then the
    // program with status 0. Does not return.
    virtual void endProgram() = 0;
};

} // namespace corvane
