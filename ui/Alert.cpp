/*
 * Sounds the system beep, or runs a replacement hook when one is set; both functions share one
 * function-local static.
 */
#include "ui/Alert.h"

#include <QApplication>

namespace {
std::function<void()> &hook()
{
    static std::function<void()> h;
    return h;
}
} // namespace

namespace Alert {

void beep()
{
    if (hook())
        hook()();
    else
        QApplication::beep();
}

void setHookForTesting(std::function<void()> h)
{
    hook() = std::move(h);
}

} // namespace Alert
