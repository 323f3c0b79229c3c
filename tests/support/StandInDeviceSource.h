#pragma once

#include "serial/DeviceSource.h"

// Announces devices when the test says so, for every path.
class StandInDeviceSource : public DeviceSource
{
public:
    bool covers(const QString &) const override { return true; }
    void add(const QString &path) { emit deviceAdded(path); }
    void remove(const QString &path) { emit deviceRemoved(path); }
};
