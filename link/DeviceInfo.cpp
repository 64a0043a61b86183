/*
 * Decodes the unit's identify reply byte by byte into a DeviceInfo. A 1-byte reply holds only a
 * firmware number. A longer reply holds a 2-byte big-endian id, then optional firmware and
 * hardware fields, each announced by a marker byte of 1, then a 2-byte oscillator frequency in
 * kHz. Reading past the end throws EProtocol with the reply length and the count of bytes needed.
 */
#include "link/DeviceInfo.h"

#include <cmath>

#include "link/Numbers.h"
#include "link/SerialChannel.h"

void parseIdentifyReply(const QByteArray &reply, DeviceInfo &stored, int &generation)
{
    const int n = int(reply.size());
    if (n == 0)
        throw EProtocol(QStringLiteral("ErrorConnect"), 0, 1);
    auto at = [&](int position) -> int {
        if (position >= n)
            throw EProtocol(QStringLiteral("ErrorConnect"), n, position + 1);
        return std::uint8_t(reply[position]);
    };
    if (n == 1) {
        stored.deviceId = DeviceInfo::kNoDevice;
        stored.firmwareText = num::shortestDecimal(at(0) / 10.0, 1);
        stored.firmwareNumber = 0;
        stored.hardwareText.clear();
        stored.oscillatorText.clear();
        stored.hardwareNumber = 0;
        stored.oscillatorNumber = 0;
        return;
    }
    generation = n <= 3 ? 1 : 2;
    stored.deviceId = at(0) * 256 + at(1);
    int position = 2;
    if (at(position) == 1) {
        stored.firmwareNumber = at(position + 1);
        stored.firmwareText = num::shortestDecimal(stored.firmwareNumber / 10.0, 1);
        position += 2;
    }
    if (at(position) == 1) {
        stored.hardwareNumber = at(position + 1);
        stored.hardwareText = QString::number(stored.hardwareNumber);
        position += 2;
    }
    // Example: bytes 0x3E 0x80 give 16000 kHz, which is 16 after dividing by 1000.0, and "MHz" is
    // appended.
    const int khz = at(position) * 256 + at(position + 1);
    stored.oscillatorNumber = khz;
    stored.oscillatorText = num::shortestDecimal(khz / 1000.0, 3) + QStringLiteral("MHz");
}
