/*
 * Keeps the list of sample archives from one run to the next. recordSampleList gathers the full
 * paths in the Samples folder, joins them with "|", turns them into bytes with codesOfText, shifts
 * the bytes with shiftEncode and stores them as one Latin-1 string under the key Snapshot.
 * addRecordedSamples reverses each step with codesOfSetting, shiftDecode and textOfCodes, splits
 * on "|", adds the paths that exist and are not yet in the list, then offers to open the folder.
 * Both shift routines call pump.yield before each byte, so events keep running during a long list.
 */
#include "core/samples/samples.h"

#include "core/archive_list/archive_list_model.h"
#include "core/folder_tree/folder_search.h"
#include "core/samples/settings.h"
#include "platform/event_pump.h"
#include "platform/file_system.h"
#include "platform/message_box.h"
#include "platform/native_path.h"
#include "platform/platform.h"
#include "platform/platform_error.h"
#include "platform/shell.h"

#include <QStringList>

namespace corvane {

namespace {

const QString SnapshotKey = QStringLiteral("Snapshot");

void checkLength(const QByteArray& text)
{
    // The length is checked before any byte is shifted, so a text of more than ShiftTextLimit
    // bytes throws Overflow and yields nothing.
    if (text.size() > ShiftTextLimit)
        throw PlatformError(QStringLiteral("Overflow"), PlatformError::Overflow);
}

QString samplesFolder(const Platform& platform)
{
    return platform.programFolder + QStringLiteral("/Samples");
}

} // namespace

QByteArray shiftEncode(EventPump& pump, const QByteArray& text, const QByteArray& key)
{
    checkLength(text);
    QByteArray out;
    out.reserve(text.size());
    qsizetype p = 0;
    for (const char ch : text) {
        pump.yield();
        const int c = static_cast<unsigned char>(ch);
        const int k = static_cast<unsigned char>(key.at(p));
        // The key position wraps, so with an 8-byte key the ninth byte uses the key's first byte
        // again.
        if (++p >= key.size())
            p = 0;
        int s = c + k;
        // The sum wraps by 255, not 256: a byte of 200 and a key byte of 100 give 300, stored as
        // 45, so inputs of 1 to 255 stay in 1 to 255.
        if (s > 255)
            s -= 255;
        out.append(static_cast<char>(s));
    }
    return out;
}

QByteArray shiftDecode(EventPump& pump, const QByteArray& text, const QByteArray& key)
{
    checkLength(text);
    QByteArray out;
    out.reserve(text.size());
    qsizetype p = 0;
    for (const char ch : text) {
        pump.yield();
        const int d = static_cast<unsigned char>(ch);
        const int k = static_cast<unsigned char>(key.at(p));
        int s = d - k;
        // The inverse of the encoder's wrap: 45 less 100 is -55, below 1, so 255 is added back to
        // give 200.
        if (s < 1)
            s += 255;
        out.append(static_cast<char>(s));
        // The key position advances after use here, as in the encoder, so both routines pair the
        // same byte with the same key byte.
        if (++p >= key.size())
            p = 0;
    }
    return out;
}

QByteArray codesOfText(const QString& text)
{
    const std::string bytes = encodeNativePath(text);
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QString textOfCodes(const QByteArray& codes)
{
    return decodeNativePath(codes.constData(), static_cast<size_t>(codes.size()));
}

QString settingOfCodes(const QByteArray& codes)
{
    // Each byte becomes the character with the same code point, which toLatin1 in codesOfSetting
    // maps back to that byte.
    return QString::fromLatin1(codes);
}

QByteArray codesOfSetting(const QString& value)
{
    return value.toLatin1();
}

void recordSampleList(Platform& platform)
{
    const QString folder = samplesFolder(platform);
    // A missing samples folder lists no files, like an empty one.
    const QStringList names = fs::isFolder(folder) ? fileNamesInFolder(folder, QStringLiteral("*.*")) : QStringList();

    // Each entry is the full path built from programFolder, followed by "|".
    QString joined;
    for (const QString& name : names)
        joined += platform.programFolder + QStringLiteral("/Samples/") + name + QLatin1Char('|');
    // Only the last "|" is dropped, and only when a name was found; an empty folder stores the
    // shift of an empty text.
    if (!joined.isEmpty())
        joined.chop(1);

    // The bytes are shifted, not the text, so names that are not valid UTF-8 keep their raw bytes
    // through the round trip.
    const QByteArray encoded = shiftEncode(*platform.pump, codesOfText(joined), ShiftKey);
    writeSetting(*platform.settings, SnapshotKey, settingOfCodes(encoded));
}

bool listContains(const ArchiveListModel& list, const QString& text)
{
    bool found = false;
    const int n = list.count();
    // The list is numbered from 1 to count.
    for (int i = 1; i <= n; ++i) {
        // The loop goes on after a match; the result is the same.
        if (list.textAt(i) == text)
            found = true;
    }
    return found;
}

void addRecordedSamples(Platform& platform, ArchiveListModel& list)
{
    // A list never recorded reads as "False", which names no file.
    const QString value = readSetting(*platform.settings, SnapshotKey, QStringLiteral("False"));
    // The default "False" is decoded like any stored value, and the path that comes out is not
    // expected to exist.
    const QString decoded = textOfCodes(shiftDecode(*platform.pump, codesOfSetting(value), ShiftKey));

    // An empty text gives no parts, since splitting it would give one empty part.
    const QStringList parts = decoded.isEmpty() ? QStringList() : decoded.split(QLatin1Char('|'));
    for (const QString& part : parts) {
        // Existence is checked now, so recorded files deleted since are skipped, and a path
        // already in the list is not added twice.
        if (fs::exists(part) && !listContains(list, part))
            list.append(part);
    }

    // The question is asked whether or not any sample was added.
    const int answer = platform.messageBox->show(
        QStringLiteral("Would you like this software to open the folder where these sample files are stored (so "
                       "that you can view them before working with them)?"),
        QString(), MessageBox::NoIcon, MessageBox::YesNo, MessageBox::Yes);
    if (answer != MessageBox::Yes)
        return;
    // Any std::exception from opening the folder is caught and dropped, so a failure there does
    // not reach the caller.
    try {
        platform.shell->openFolder(platform.programFolder + QStringLiteral("/Samples/"));
    } catch (const std::exception&) {
        // The shell's outcome is not looked at.
    }
}

} // namespace corvane
