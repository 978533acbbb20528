/*
 * Joins the computer name, volume serial and memory size into one text and hex-encodes its UTF-8
 * bytes as the machine key.
 */
#include "util/MachineId.h"

#include "platform/Platform.h"
#include "util/Cipher.h"

QString ComputerNameText()
{
    return Platform::computerName();
}

QString SystemVolumeSerial()
{
    // A serial of 0x1A2B pads to "00001A2B".
    return QStringLiteral("%1").arg(Platform::systemVolumeSerial(), 8, 16, QLatin1Char('0')).toUpper();
}

QString PhysicalMemoryText()
{
    return QString::number(Platform::physicalMemoryBytes());
}

QString MachineId()
{
    return TextToUtf8Hex(ComputerNameText() + SystemVolumeSerial() + PhysicalMemoryText());
}
