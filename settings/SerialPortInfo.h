#pragma once

#include "serial/SerialPortList.h"

#include <QString>

// The names of one serial port, copied so that the record stays valid when the port goes away.
class SerialPortInfo
{
public:
    SerialPortInfo() = default;
    explicit SerialPortInfo(const SystemSerialPort &port);

    QString mName;
    QString mInputDriverName;
    QString mOutputDriverName;
};
