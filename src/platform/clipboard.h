#pragma once

#include <QString>

namespace corvane {

// The system clipboard, plain text. Either call may fail for a moment while
// another program holds the clipboard; a failure throws PlatformError.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual void clear() = 0;
    // format 0 is plain text; anything else is passed on as a MIME type id.
    virtual void setText(const QString& text, int format) = 0;
};

} // namespace corvane
