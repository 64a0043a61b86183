/*
 * Saves an image to a .tab file, loads one back into image 1 or 2, and judges file sizes.
 * saveTabFile reads the parameter boxes into their slots first, so the file holds what the boxes
 * show. It then writes the low bytes through safefile::write and remembers the name only on
 * success. loadTabFile takes the first 392 bytes of a regular file and zeroes or defaults what a
 * short or older-layout file lacks. It then rebuilds the learned values, has the image shown again
 * and takes a snapshot.
 */
#include "table/TableFile.h"

#include "link/MessageSink.h"
#include "table/SafeFile.h"
#include "table/Table.h"

#include <QFile>
#include <QFileInfo>

namespace tbl {

namespace {
// The most bytes read; a longer file is reported as unusual, and only its first 392 bytes are
// used.
constexpr int kMaxRead = 600;
// Size of an older layout whose correction slots 264..391 are not taken over.
constexpr int kOlderLayoutSize = 512;
} // namespace

// Appends .tab unless the name already ends in lowercase .tab, so name.TAB becomes name.TAB.tab.
QString tabFileName(const QString &name)
{
    return name.endsWith(QLatin1String(".tab"), Qt::CaseSensitive) ? name : name + QLatin1String(".tab");
}

bool saveTabFile(Table &table, const QString &name, int which)
{
    const QString fileName = tabFileName(name);
    table.readParameters(which);
    // CannotReplace gets its own message and every other failure the generic one, both passed
    // through safefile::withReason.
    if (const safefile::Result written = safefile::write(fileName, table.imageBytes(which)); !written.ok()) {
        showMessage(safefile::withReason(written.status == safefile::Result::CannotReplace
                                             ? QStringLiteral("Can't delete file before saving")
                                             : QStringLiteral("Tab file save error"),
                                         written));
        return false;
    }
    table.setLastFileName(fileName);
    return true;
}

bool isTableFileSize(qint64 size)
{
    return size == kImageSize || size == kPoints || size == kOlderLayoutSize;
}

QString unusualSizeText(const QString &name, qint64 size, bool english)
{
    if (isTableFileSize(size))
        return QString();
    if (size < kImageSize)
        return english ? QStringLiteral("%1 holds %2 bytes: not a full table; the rest is set to 0").arg(name).arg(size)
                       : QString::fromUtf8("%1 содержит %2 байт: это не полная таблица; остальное обнулено")
                             .arg(name)
                             .arg(size);
    return english ? QStringLiteral("%1 holds %2 bytes: not a table of this unit; its first 392 bytes were taken")
                         .arg(name)
                         .arg(size)
                   : QString::fromUtf8("%1 содержит %2 байт: это не таблица этого устройства; взяты первые 392 байта")
                         .arg(name)
                         .arg(size);
}

// When size is given, it receives the larger of the reported file size and the bytes read, for
// unusualSizeText.
bool loadTabFile(Table &table, const QString &name, int which, qint64 *size)
{
    QFile file(name);
    // Only a regular file is read: a folder, a pipe or a device is refused
    // like a file that cannot be opened (a pipe would block the window).
    if (!QFileInfo(name).isFile() || !file.open(QIODevice::ReadOnly)) {
        showMessage(name + QStringLiteral("Tab file load error"));
        return false;
    }
    // Zero-filled, so slots past a short file's end read as 0.
    char buf[kMaxRead] = {};
    qint64 n = 0;
    // Loops over short reads until 600 bytes or end of file; a read error returns before the image
    // is touched.
    while (n < kMaxRead) {
        const qint64 r = file.read(buf + n, kMaxRead - n);
        if (r < 0) {
            showMessage(name + QStringLiteral("Tab file load error"));
            return false;
        }
        if (r == 0)
            break;
        n += r;
    }
    if (size)
        *size = file.size() > n ? file.size() : n;
    file.close();

    TableImage &img = table.image(which);
    for (int i = 0; i < kImageSize; ++i)
        img[static_cast<size_t>(i)] = static_cast<uint8_t>(buf[i]);
    // Example: a 300-byte file keeps slots 0..263 and clears the rest; a 256-byte file is cleared
    // the same way and also gets default parameters below.
    if (n < kImageSize || n == kOlderLayoutSize)
        for (int i = kIatBase; i < kImageSize; ++i)
            img[static_cast<size_t>(i)] = 0;
    // Fewer than 257 bytes means slot 256, the first parameter, was not in the file.
    if (n < kParamBase + 1)
        table.setDefaultParameters(which);
    table.rebuildLearned();
    // Any which other than 2 loaded image 1, as Table::image chooses.
    table.imageReplaced(which == 2 ? 2 : 1);
    table.takeSnapshot();
    return true;
}

} // namespace tbl
