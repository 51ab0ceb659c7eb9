#pragma once

#include <QString>

namespace corvane {

// The system clipboard, plain text. The system's clipboard may fail for a
// moment while another program holds it (QtClipboard throws PlatformError
// then); the clipboard the program hands out tries again and never fails
// (RetryingClipboard, platform/retrying_clipboard.h), so its callers call
// each once.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual void clear() = 0;
    // format 0 is plain text; anything else is passed on as a MIME type id.
    virtual void setText(const QString& text, int format) = 0;
};

} // namespace corvane
