#pragma once
// The machine key: computer name, system volume serial and physical memory, as UTF-8 hex.

#include <QString>

QString ComputerNameText();
QString SystemVolumeSerial(); // always 8 upper-case hexadecimal digits
QString PhysicalMemoryText(); // as a 32-bit program that is not large-address-aware sees it
QString MachineId();
