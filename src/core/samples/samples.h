#pragma once

#include <QByteArray>
#include <QString>

namespace corvane {

struct Platform;
class ArchiveListModel;
class EventPump;

// The example archives in the folder "Samples" beside the program. The first
// start records their full paths in the setting "Snapshot", joined by "|" and
// shifted with the key below; "Load Sample/Example Zips" adds the recorded
// files that still exist to the archive list.

// The key of the character shift of the recorded list.
inline const QByteArray ShiftKey = QByteArrayLiteral("pinecone");

// The longest text the shift routines take, in 8-bit codes.
constexpr int ShiftTextLimit = 32767;

// Records the files of the samples folder beside the program in the setting
// "Snapshot". Failures go to the caller.
void recordSampleList(Platform& platform);

// Adds every recorded sample that exists and that the list does not hold yet
// to the end of the list, then asks whether to open the samples folder and
// opens it on Yes. Failures go to the caller.
void addRecordedSamples(Platform& platform, ArchiveListModel& list);

// True when some entry of the list has exactly this text (case matters).
bool listContains(const ArchiveListModel& list, const QString& text);

// The keyed shift on 8-bit codes (1 to 255): each code plus the code of the
// key's next character, 255 taken off a sum above 255; the decoding is the
// inverse. Events run before each code. A text of more than 32767 codes fails
// with the overflow error (6).
QByteArray shiftEncode(EventPump& pump, const QByteArray& text, const QByteArray& key);
QByteArray shiftDecode(EventPump& pump, const QByteArray& text, const QByteArray& key);

// A path list as the 8-bit codes the shift works on (its bytes in the locale's
// encoding, UTF-8, raw bytes for names that are not valid UTF-8), and back.
QByteArray codesOfText(const QString& text);
QString textOfCodes(const QByteArray& codes);

// The setting holds each code as the character with that code point, so the
// stored value reads back unchanged; and back to codes (a character above
// U+00FF, which the program never writes, reads as "?").
QString settingOfCodes(const QByteArray& codes);
QByteArray codesOfSetting(const QString& value);

} // namespace corvane
