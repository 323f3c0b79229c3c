/*
 * Builds the window on a sandbox whose one port is the pseudo-terminal. Settings are loaded before
 * the window is made, and reopen() keeps robot and sandbox, so a new window meets what the old one
 * left.
 */
#include "support/DrivenWindow.h"

#include "ui/Window1.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>

DrivenWindow::DrivenWindow()
    : m_robot(std::make_unique<Pty>())
    , m_sandbox(std::make_unique<Sandbox>(QStringList{m_robot->slavePath()}))
{
    m_sandbox->loadSettings();
    reopen();
}

Window1 *DrivenWindow::reopen()
{
    // The old window goes first, so two never share the port.
    delete m_window.data();
    m_window = new Window1;
    m_window->activateWindow();
    m_ready =
        QTest::qWaitForWindowActive(m_window) && QTest::qWaitFor([this] { return !m_window->InitTimer()->isActive(); });
    return m_window;
}

DrivenWindow::~DrivenWindow()
{
    // Windows go before the sandbox and robot they use.
    m_other.reset();
    delete m_window.data();
    m_sandbox.reset();
    m_robot.reset();
}

bool DrivenWindow::connect()
{
    m_window->ConnectPB()->click();
    return m_window->mConnected;
}

bool DrivenWindow::takeFocusAway()
{
    m_other = std::make_unique<QWidget>();
    m_other->show();
    m_other->activateWindow();
    return QTest::qWaitFor([this] { return !m_window->isActiveWindow(); });
}

bool DrivenWindow::giveFocusBack()
{
    m_other.reset();
    m_window->activateWindow();
    return QTest::qWaitForWindowActive(m_window);
}
