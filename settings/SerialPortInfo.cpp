/*
 * Fills a port record member by member from a listed port.
 */
#include "settings/SerialPortInfo.h"

SerialPortInfo::SerialPortInfo(const SystemSerialPort &port)
    : mName(port.Name)
    , mInputDriverName(port.InputDriverName)
    , mOutputDriverName(port.OutputDriverName)
{
}
