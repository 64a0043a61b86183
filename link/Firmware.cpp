/*
 * Checks a firmware file of hexadecimal text and sends it to the unit's boot loader, showing a
 * message for each outcome. parseHexPairs turns the text into bytes and reports where it stopped.
 * readFile refuses a file whose text was not read to its end, that would overflow the buffer, or
 * whose bytes do not split exactly into length-prefixed blocks. update runs readFile first, so
 * nothing reaches the port for a refused file. It then enters the boot loader and sends the blocks
 * in order, stopping at the first block that gets no answer or is rejected.
 */
#include "link/Firmware.h"

#include <cmath>

#include <QFile>

#include "link/MessageSink.h"
#include "link/Protocol.h"
#include "link/SerialChannel.h"

namespace firmware {
namespace {

// Gives the value 0 to 15 of one hexadecimal digit of either case; -1 marks any other character,
// which parseHexPairs takes as the place to stop.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Accepts the six ASCII white-space characters; only these may stand between pairs, so a comma or
// any other separator ends reading.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Shown when sendFirmwareBlock gets no acknowledgement byte at all for a block.
const char *const kNoAnswer =
    "\nFailed: Converter doesn't respond.\nPlease check the supply voltage, COM port and firmware update jumper\n\n"
    "Ошибка обновления. Конвертер не отвечает.\nПожалуйста проверьте питающее напряжение, COM порт, и перемычку "
    "обновления прошивки";
// Shown when every send of a block got an acknowledgement other than the accepting byte.
const char *const kRejected =
    "CRC error.  Converter doesn't respond.\nPlease check the supply voltage, COM port and firmware update jumper\n\n"
    "Ошибка обновления. Конвертер не отвечает.\nПожалуйста проверьте питающее напряжение, COM порт, и перемычку "
    "обновления прошивки";

} // namespace

// Example: "0A 1f\n" gives the bytes 0x0A and 0x1F with stoppedAt 6, the whole text, since white
// space is skipped before the end test; "0A 1" stops at index 3 on the lone digit. When the buffer
// is full, the pair that did not fit has already been passed, so stoppedAt lies after it.
QByteArray parseHexPairs(const QByteArray &text, bool *tooLarge, int *stoppedAt)
{
    if (tooLarge)
        *tooLarge = false;
    QByteArray bytes;
    const int n = int(text.size());
    int i = 0;
    for (;;) {
        while (i < n && isBlank(text[i]))
            ++i;
        if (i >= n || hexDigit(text[i]) < 0)
            break;
        // A digit without its pair is a file cut (or damaged) in the middle
        // of a byte: reading stops there, so the file is refused.
        if (i + 1 >= n || hexDigit(text[i + 1]) < 0)
            break;
        const int value = hexDigit(text[i]) * 16 + hexDigit(text[i + 1]);
        i += 2;
        // Tested before appending, so at most kBufferSize bytes are kept and the first extra pair
        // sets tooLarge.
        if (bytes.size() >= kBufferSize) {
            if (tooLarge)
                *tooLarge = true;
            break;
        }
        bytes.append(char(value));
    }
    if (stoppedAt)
        *stoppedAt = i;
    return bytes;
}

Outcome readFile(const QString &fileName, QByteArray *firmware, std::vector<proto::FirmwareBlock> *blocks)
{
    QFile file(fileName);
    if (fileName.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        showMessage(QStringLiteral("Error: File  not found.\n"));
        return Outcome::FileNotFound;
    }
    // The size test comes before readAll so that an oversized file is never loaded; the parser may
    // still set tooLarge afterwards.
    bool tooLarge = file.size() > kMaxFileSize;
    QByteArray text, image;
    int stoppedAt = 0;
    if (!tooLarge) {
        text = file.readAll();
        image = parseHexPairs(text, &tooLarge, &stoppedAt);
    }
    file.close();
    // Refuse a file that cannot be sent whole before the unit leaves its
    // program: a half-flashed unit is worse than an untouched one.
    if (tooLarge) {
        showMessage(QString::fromUtf8("Firmware file is too large: more than %1 bytes.\n\n"
                                      "Файл прошивки слишком большой: более %1 байт.")
                        .arg(kBufferSize));
        return Outcome::TooLarge;
    }
    // A file cut short or mixed with other text would otherwise send what
    // precedes the damage and report success for a unit left half-flashed.
    if (stoppedAt < text.size()) {
        const int line = int(text.left(stoppedAt).count('\n')) + 1;
        showMessage(QString::fromUtf8("Firmware file is damaged: line %1 holds text that is not a hexadecimal pair.\n"
                                      "Nothing was sent.\n\nФайл прошивки повреждён: в строке %1 текст, который не "
                                      "является шестнадцатеричной парой.\nНичего не отправлено.")
                        .arg(line));
        return Outcome::Damaged;
    }
    const proto::BlockSplit split = proto::splitFirmwareBlocks(image);
    // An empty file, or one of white space only, parses to no bytes and therefore to no blocks and
    // no overrun.
    if (split.blocks.empty() && split.overrunAt < 0) {
        showMessage(QString::fromUtf8("Firmware file is damaged: it holds no firmware block.\nNothing was sent.\n\n"
                                      "Файл прошивки повреждён: в нём нет ни одного блока прошивки.\n"
                                      "Ничего не отправлено."));
        return Outcome::Damaged;
    }
    if (split.overrunAt >= 0) {
        showMessage(QString::fromUtf8("Firmware file is damaged: the block at byte %1 runs past the end of the file.\n"
                                      "Nothing was sent.\n\nФайл прошивки повреждён: блок с байта %1 выходит за "
                                      "конец файла.\nНичего не отправлено.")
                        .arg(split.overrunAt));
        return Outcome::Damaged;
    }
    // The outputs are written only on success, so a caller's buffers keep their contents when the
    // file is refused.
    if (firmware)
        *firmware = image;
    if (blocks)
        *blocks = split.blocks;
    return Outcome::Success;
}

Outcome update(SerialChannel &channel, const QString &fileName, bool recovery, const std::function<void(int)> &progress,
               const QString &closingNote)
{
    if (!channel.isConnected()) {
        showMessage(QStringLiteral("COM port!!!"));
        return Outcome::NotConnected;
    }
    QByteArray image;
    std::vector<proto::FirmwareBlock> blocks;
    if (const Outcome read = readFile(fileName, &image, &blocks); read != Outcome::Success)
        return read;
    const int n = int(image.size());
    // Catches exceptions from the channel during boot loader entry or any block; NoAnswer and
    // Rejected are outcomes, not exceptions, and return directly.
    try {
        proto::bootloaderEntry(channel, recovery);
        int sent = 0;
        const auto *data = reinterpret_cast<const std::uint8_t *>(image.constData());
        for (const proto::FirmwareBlock &block : blocks) {
            // Runs before each send, retries included, and reports the bytes of blocks already
            // accepted. With a 1000-byte image whose first block of 300 bytes was accepted, the
            // second block reports 30. n is never 0 here, because readFile refuses an image
            // without blocks.
            const proto::BlockResult result = proto::sendFirmwareBlock(channel, data + block.offset, block.length, [&] {
                if (progress)
                    progress(int(std::nearbyint(sent * 100.0 / n)));
            });
            if (result.outcome == proto::BlockOutcome::NoAnswer) {
                showMessage(QString::fromUtf8(kNoAnswer));
                return Outcome::NoAnswer;
            }
            if (result.outcome == proto::BlockOutcome::Rejected) {
                showMessage(QString::fromUtf8(kRejected));
                return Outcome::Rejected;
            }
            // Counted only after acceptance, so progress never includes the block in flight.
            sent += block.length;
        }
    } catch (const std::exception &e) {
        // The unit may be left in its boot loader without a firmware: say so,
        // and how to get it back.
        showMessage(QString::fromUtf8("The firmware update did not finish.\n%1\n\n"
                                      "The unit waits in its boot loader. Connect it again, tick \"Firmware "
                                      "Recovery\" (Options/Setup > Firmware Update), choose the port and update "
                                      "from the same file.\n\n"
                                      "Обновление прошивки не завершено.\n\n"
                                      "Устройство ждёт в загрузчике. Подключите его снова, отметьте "
                                      "«Восстановление прошивки» (Настройки > Обновление прошивки), выберите порт "
                                      "и обновите из того же файла.")
                        .arg(portErrorText(e)));
        return Outcome::PortError;
    }
    if (progress)
        progress(100);
    const QString done = QString::fromUtf8("Firmware updated successfully.\n\nПрошивка успешно обновлена");
    showMessage(closingNote.isEmpty() ? done : done + QStringLiteral("\n\n") + closingNote);
    return Outcome::Success;
}

} // namespace firmware
