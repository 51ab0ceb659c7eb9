#pragma once

#include "platform/clipboard.h"

#include <QString>

namespace corvane {

// How many attempts each clipboard call makes.
constexpr int ClipboardAttempts = 1000;

// Empties the clipboard: up to ClipboardAttempts attempts, stopping at the
// first that succeeds. Failures are absorbed.
void clearClipboard(Clipboard& clipboard);

// Puts text on the clipboard (format 0: plain text, anything else is passed
// on): up to ClipboardAttempts attempts, stopping at the first that
// succeeds. Failures are absorbed.
void setClipboardText(Clipboard& clipboard, const QString& text, int format);

// The clipboard the program hands out: another program may hold the
// system's clipboard for a while, so each call goes to the clipboard beneath
// (QtClipboard, or a scripted one in tests) up to ClipboardAttempts times,
// and never fails.
class RetryingClipboard : public Clipboard {
public:
    explicit RetryingClipboard(Clipboard& beneath) : m_beneath(beneath) {}
    void clear() override;
    void setText(const QString& text, int format) override;

private:
    Clipboard& m_beneath;
};

} // namespace corvane
