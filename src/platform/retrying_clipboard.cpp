/*
 * Makes the clipboard calls retry, so that a clipboard held by another program does not fail the
 * caller.
 */
#include "platform/retrying_clipboard.h"

#include <exception>

namespace corvane {

void clearClipboard(Clipboard& clipboard)
{
    // Attempts follow each other with no pause. Only std::exception is caught. After the last
    // failed attempt the call returns without any sign of failure.
    for (int attempt = 1; attempt <= ClipboardAttempts; ++attempt) {
        try {
            clipboard.clear();
            return;
        } catch (const std::exception&) {
            // Another program holds the clipboard; try again.
        }
    }
}

void setClipboardText(Clipboard& clipboard, const QString& text, int format)
{
    for (int attempt = 1; attempt <= ClipboardAttempts; ++attempt) {
        try {
            clipboard.setText(text, format);
            return;
        } catch (const std::exception&) {
            // Another program holds the clipboard; try again.
        }
    }
}

void RetryingClipboard::clear()
{
    clearClipboard(m_beneath);
}

void RetryingClipboard::setText(const QString& text, int format)
{
    setClipboardText(m_beneath, text, format);
}

} // namespace corvane
