#include "motion/StepTimer.h"

// No precise alarm here: the QTimer serves.
bool StepTimer::openPreciseAlarm()
{
    return false;
}

void StepTimer::closePreciseAlarm() { }

qint64 StepTimer::preciseNowNs()
{
    return 0;
}

void StepTimer::armPreciseAt(qint64) { }

void StepTimer::cancelPrecise() { }

bool StepTimer::takePreciseRing()
{
    return true;
}
