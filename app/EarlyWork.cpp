#include "app/EarlyWork.h"

#include "app/FontSetup.h"
#include "serial/SerialPortList.h"

#include <future>

namespace EarlyWork {

void start()
{
    std::promise<QList<SystemSerialPort>> ports;
    SerialPortList::usePrefetchedSystemPorts(ports.get_future());
    // Kept so that an early exit waits for the thread instead of leaving it running.
    static const std::future<void> done = std::async(std::launch::async, [ports = std::move(ports)]() mutable {
        FontSetup::load();
        ports.set_value(SerialPortList::listSystemPorts());
    });
}

} // namespace EarlyWork
