#pragma once

#include "support/Pty.h"
#include "support/Sandbox.h"

#include <QPointer>

#include <memory>

class QWidget;
class Window1;

// The real window, active and past its start copy, with a pseudo-terminal robot as
// the only port: what every test that drives the pad starts from.
class DrivenWindow
{
public:
    DrivenWindow();
    ~DrivenWindow();

    // True once the window is active and its start copy has run.
    bool isReady() const { return m_ready; }
    Pty &robot() { return *m_robot; }
    Sandbox &sandbox() { return *m_sandbox; }
    Window1 *window() const { return m_window.data(); }
    // A new window in place of the old one, as the next start of the app.
    Window1 *reopen();
    // Presses Connect; false when the port did not open.
    bool connect();
    // Another window takes the focus, as Alt+Tab would; returns once it has.
    bool takeFocusAway();
    bool giveFocusBack();

private:
    std::unique_ptr<Pty> m_robot;
    std::unique_ptr<Sandbox> m_sandbox;
    QPointer<Window1> m_window;
    std::unique_ptr<QWidget> m_other;
    bool m_ready = false;
};
