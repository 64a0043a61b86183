#include "link/DeviceSession.h"

#include "link/Protocol.h"
#include "link/SerialChannel.h"
#include "link/SerialPort.h"
#include "link/TableTransfer.h"

namespace device {

namespace {
// One step of the table's history around a read, closed when the read raises too.
class EditStep {
public:
    explicit EditStep(UnitImageHolder &table) : table_(table) { table_.beginEdit(); }
    ~EditStep() { table_.endEdit(); }
    EditStep(const EditStep &) = delete;
    EditStep &operator=(const EditStep &) = delete;

private:
    UnitImageHolder &table_;
};
} // namespace

QString tryAgainText()
{
    return QString::fromUtf8("Try again!\nПопробуйте еще раз!");
}

QString tryAgainText(const std::exception &error)
{
    const QString reason = portOpenReason(error);
    return reason.isEmpty() ? tryAgainText() : tryAgainText() + QStringLiteral("\n\n") + reason;
}

Unit connect(SerialChannel &channel, UnitImageHolder &table, Steps steps)
{
    Unit unit;
    channel.clearBoth();
    unit.info = transfer::identify(table, channel);
    unit.compatible = steps.quiet ? transfer::firmwareGeneration() != 0 && unit.info.deviceId == 6
                                  : transfer::judgeIdentification(unit.info);
    if (!unit.compatible)
        return unit;
    if (steps.sensorRecord) {
        proto::wait(300);
        channel.clearBoth();
        std::array<std::uint8_t, proto::kSensorRecordSize> bytes{};
        // Only the newest firmware generation has the record; a short one is ignored without a message.
        if (transfer::firmwareGeneration() == 2
            && proto::sensorRecordQuery(channel, bytes) == proto::kSensorRecordSize)
            unit.sensorRecord = bytes;
    }
    if (steps.table) {
        proto::wait(300);
        channel.clearBoth();
        // One step of the history; the unit holds what was read, so nothing is sent back.
        const EditStep step(table);
        unit.tableRead = transfer::tableRead(table, channel) == transfer::Outcome::Done;
    }
    return unit;
}

} // namespace device
