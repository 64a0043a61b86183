#pragma once
// The main table as the link sees it: a 392-byte image to send, a received
// image to take in, and the record of what the unit holds. The table
// transfer moves images through this and knows nothing more of the table,
// which implements it (the table lies above the link).
#include <QByteArray>

#include "link/DeviceInfo.h"

class UnitImageHolder {
public:
    virtual ~UnitImageHolder() = default;
    // Image 1 as it goes to the unit, its parameter bytes first taken from their boxes.
    virtual QByteArray imageToSend() = 0;
    // The unit's image replaces image 1; false (nothing changed) for another length.
    virtual bool acceptImageFromDevice(const QByteArray &bytes) = 0;
    // What the unit holds now, after a read or a write.
    virtual void setUnitImage(const QByteArray &bytes) = 0;
    // Nothing is known of the unit's image any more (another unit may answer).
    virtual void forgetUnitImage() = 0;
    // The last identification made while connected, kept where a reply leaves a field out.
    virtual DeviceInfo &identification() = 0;
    // One step of the table's history around a read.
    virtual void beginEdit() = 0;
    virtual void endEdit() = 0;
};
