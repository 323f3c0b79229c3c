/*
 * Passes on the arrivals and departures told by its sources, which are chosen once, at
 * construction.
 */
#include "serial/DeviceWatch.h"

#include "serial/DeviceSource.h"

namespace {
QPointer<DeviceSource> &testSource()
{
    static QPointer<DeviceSource> source;
    return source;
}
} // namespace

DeviceWatch::DeviceWatch(QObject *parent)
    : QObject(parent)
{
    // A test source must be set before the watch is built; once destroyed, it reads as null and
    // the system's sources are used.
    if (testSource()) {
        listen(testSource());
        return;
    }
    listenToSystem();
}

void DeviceWatch::listen(DeviceSource *source)
{
    m_sources.append(source);
    connect(source, &DeviceSource::deviceAdded, this, &DeviceWatch::deviceAdded);
    connect(source, &DeviceSource::deviceRemoved, this, &DeviceWatch::deviceRemoved);
}

bool DeviceWatch::covers(const QString &path) const
{
    for (const QPointer<DeviceSource> &source : m_sources) {
        // A source destroyed meanwhile is null here and covers nothing.
        if (source && source->covers(path))
            return true;
    }
    return false;
}

void DeviceWatch::setSourceForTesting(DeviceSource *source)
{
    testSource() = source;
}
