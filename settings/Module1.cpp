#include "settings/Module1.h"

#include "serial/NetworkAddress.h"
#include "serial/SerialPortList.h"
#include "settings/AppFiles.h"
#include "settings/NetworkRobots.h"

namespace Module1 {

std::unique_ptr<TermPreferClass> gPref;

void Init()
{
    gPref = std::make_unique<TermPreferClass>(QStringLiteral("Quorvel_DovoDed"), QString());
    gPref->ReadData();
    QStringList robots = NetworkRobots::read(AppFiles::networkRobots(gPref->mFile));
    // A saved network robot is offered again even when it is not in the list of added ones.
    if (NetworkAddress::parse(gPref->mPortName) && !robots.contains(gPref->mPortName))
        robots << gPref->mPortName;
    SerialPortList::setNetworkRobots(robots);
}

} // namespace Module1
