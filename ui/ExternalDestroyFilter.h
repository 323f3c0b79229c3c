#pragma once

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QWidget>

// Another X client may destroy the window outright (not ask it to close). Qt then
// only sees it vanish; this ends the program as a close would, so the port and
// its lock file are not held by a process with no window.
class ExternalDestroyFilter : public QAbstractNativeEventFilter
{
public:
    // Set on the window before it is closed for being destroyed.
    static constexpr const char *GoneProperty = "quorvelWindowDestroyed";

    explicit ExternalDestroyFilter(QWidget *window);
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    QPointer<QWidget> m_window;
};
