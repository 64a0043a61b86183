/*
 * Moves the table's image between a UnitImageHolder and the unit through proto calls over a
 * SerialChannel. Identification first forgets the unit's image, then parses the reply into the
 * holder and the program-wide firmware generation, which the judging step reads. The full write
 * clears the port, sends with echo, runs the EEPROM phase, reads back and compares byte by byte.
 * The unit's image is recorded only after a clean transfer. Protocol tokens go to the protocol
 * reporter and other exceptions to the port reporter, each ending as one Outcome value.
 */
#include "link/TableTransfer.h"

#include "link/MessageSink.h"
#include "link/Protocol.h"
#include "link/SerialChannel.h"

namespace transfer {
namespace {

QByteArray bytesOf(const proto::Image &image)
{
    return QByteArray(reinterpret_cast<const char *>(image.data()), int(image.size()));
}

proto::Image refreshedImage(UnitImageHolder &table)
{
    // The parameter bytes follow their edit boxes before every write.
    const QByteArray bytes = table.imageToSend();
    proto::Image image{};
    // The image starts zeroed, so a shorter byte array leaves its tail at zero.
    std::copy(bytes.begin(), bytes.end(), image.begin());
    return image;
}

void hideAll(TransferProgress &progress)
{
    // Hides until the window reports hidden; the bound of 256 calls ends the loop even if it never
    // does.
    for (int i = 0; i < 256 && progress.progressVisible(); ++i)
        progress.hideProgress();
}

} // namespace

int &firmwareGeneration()
{
    // One value for the whole program, written through the returned reference by
    // parseIdentifyReply.
    static int generation = 0;
    return generation;
}

DeviceInfo identify(UnitImageHolder &table, SerialChannel &channel)
{
    // Returns before touching the table, so its stored identification survives.
    if (!channel.isConnected())
        return DeviceInfo{};
    // Another unit, or the same one after a restart: what it holds is unknown until read.
    table.forgetUnitImage();
    // Can throw; the unit image is already forgotten by then.
    const QByteArray reply = proto::identify(channel);
    // Parsed in place: what a reply held before it ran short is kept.
    parseIdentifyReply(reply, table.identification(), firmwareGeneration());
    return table.identification();
}

bool judgeIdentification(const DeviceInfo &info)
{
    const int generation = firmwareGeneration();
    if (generation == 0) {
        // Generation 0 with no firmware text fails silently.
        if (!info.firmwareText.isEmpty())
            showMessage(QString::fromUtf8("Устройство не опознано. Попробуйте обновить прошивку. \n"
                                          "Unknown device. Try to update a firmware"));
        return false;
    }
    // The update request does not refuse the unit: the id check still decides.
    if (generation == 1)
        showMessage(QString::fromUtf8("Пожалуйста обновите прошивку! Доступная новая версия! \n"
                                      "Please update the firmware! The new version is  available!"));
    if (info.deviceId != 6) {
        showMessage(QString::fromUtf8("Программа не совместима с этим устройством! \n"
                                      "This software is not compatible with this device!\nreaded DEVICE_ID=")
                    + QString::number(info.deviceId));
        return false;
    }
    return true;
}

Outcome tableRead(UnitImageHolder &table, SerialChannel &channel)
{
    if (!channel.isConnected())
        return Outcome::NotConnected;
    // portIdle is false while the live-data reader is inside a frame; interleaving would corrupt
    // both reads.
    if (!channel.portIdle.load()) {
        showMessage(QString::fromUtf8("Waiting  for a dataloger's stop.\nPlease try again.\n\n"
                                      "Ждем остановки даталогера\nПожалуйста попробуйте еще раз"));
        return Outcome::Busy;
    }
    try {
        proto::Image image{};
        const int got = proto::readImage(channel, image);
        // A short read becomes an "ErrorConnect" token, so the 'E' message shows the count, such
        // as 200 of kImageSize, and closes the port.
        if (got < proto::kImageSize)
            throw EProtocol(QStringLiteral("ErrorConnect"), got, proto::kImageSize);
        // Its bool result is ignored; the unit image is recorded either way.
        table.acceptImageFromDevice(bytesOf(image));
        table.setUnitImage(bytesOf(image));
        return Outcome::Done;
    } catch (const EProtocol &e) {
        channel.reportProtocolFailure(e.token(), e.received(), e.expected());
        // Any EProtocol thrown inside readImage also ends here as ShortRead.
        return Outcome::ShortRead;
    } catch (const std::exception &e) {
        channel.reportPortError(e);
        return Outcome::PortError;
    }
}

Outcome fullWrite(UnitImageHolder &table, SerialChannel &channel, TransferProgress &progress)
{
    if (!channel.isConnected())
        return Outcome::NotConnected;
    int readBack = 0;
    try {
        channel.clearBoth();
        channel.clearOutput();
        progress.setCaption(QString::fromUtf8("Запись ОЗУ/ Writing RAM"));
        progress.showProgress();
        progress.setRange(0, 391);
        progress.setPosition(0);

        proto::Image image{};
        const proto::EchoResult echo = proto::writeImageEcho(
            channel,
            [&] {
                // Captured when writeImageEcho asks for it, so the verification below compares
                // against exactly the bytes sent.
                image = refreshedImage(table);
                return image;
            },
            [&](int) {
                // One step per echoed byte, held at the range's top of 391.
                if (progress.position() < 391)
                    progress.setPosition(progress.position() + 1);
            });
        // An echo failure is reported here and returns without throwing, so neither reporter runs
        // and the port stays open.
        if (echo.failedAt >= 0) {
            showMessage(QStringLiteral("Error! Coverter doesen't respond i=%1 tx=%2 rx=%3")
                            .arg(echo.failedAt)
                            .arg(echo.sent)
                            .arg(echo.received));
            hideAll(progress);
            return Outcome::EchoFailed;
        }

        progress.setCaption(QString::fromUtf8("Запись ПЗУ/ Writing EEPROM"));
        progress.setRange(0, 391);
        progress.setPosition(0);
        proto::eepromPhase(channel, [&](int steps) { progress.setPosition(std::min(steps, 391)); });
        progress.setPosition(391); // the unit has said the EEPROM is written: the whole way
        hideAll(progress);

        proto::Image back{};
        readBack = proto::readImage(channel, back, true);
        if (readBack < proto::kImageSize) {
            showMessage(QString::number(readBack));
            // The "ErrorConnect=" token starts with 'E', so the reporter closes the port.
            throw EProtocol(QStringLiteral("ErrorConnect="), readBack, proto::kImageSize);
        }
        for (int k = 0; k < proto::kImageSize; ++k) {
            // Stops at the first mismatch; its message shows the index, the byte sent and the byte
            // read back.
            if (back[size_t(k)] != image[size_t(k)]) {
                showMessage(QStringLiteral("Error i=%1 Tab=%2 buf=%3").arg(k).arg(image[size_t(k)]).arg(back[size_t(k)]));
                throw EProtocol(QStringLiteral("VerificationError"), readBack, proto::kImageSize);
            }
        }
        // Reached only when every byte read back matches.
        table.setUnitImage(bytesOf(image));
        return Outcome::Done;
    } catch (const EProtocol &e) {
        hideAll(progress);
        showMessage(e.token());
        channel.reportProtocolFailure(e.token(), e.received(), e.expected());
        // 'V' means a byte mismatch; any other token, including ones thrown by the proto calls,
        // counts as a short read-back.
        return e.token().startsWith(QLatin1Char('V')) ? Outcome::VerifyFailed : Outcome::ShortReadback;
    } catch (const std::exception &e) {
        hideAll(progress);
        channel.reportPortError(e);
        return Outcome::PortError;
    }
}

Outcome quickWrite(UnitImageHolder &table, SerialChannel &channel)
{
    if (!channel.isConnected())
        return Outcome::NotConnected;
    try {
        proto::Image image{};
        // EProtocol derives from std::runtime_error, so here any protocol token goes to the
        // port-error reporter, not the protocol one.
        proto::quickWrite(channel, [&] {
            image = refreshedImage(table);
            return image;
        });
        table.setUnitImage(bytesOf(image));
        return Outcome::Done;
    } catch (const std::exception &e) {
        channel.reportPortError(e);
        return Outcome::PortError;
    }
}

} // namespace transfer
