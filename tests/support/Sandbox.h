#pragma once

#include "support/CoreSandbox.h"

// The core sandbox plus the window's own outside dependencies: the alert sound
// counted instead of played, the resources folder (the pad picture) and the
// gamepad library.
class Sandbox : public CoreSandbox
{
public:
    explicit Sandbox(const QStringList &systemPorts = {});
    ~Sandbox() override;

    int beeps() const { return m_beeps; }
    // Another folder to load "pad.png" from; empty means the app's own.
    void setResourcesFolder(const QString &path);
    // Another library to load as SDL for gamepads; empty means SDL's own.
    void setGamepadLibrary(const QString &fileName);

private:
    int m_beeps = 0;
};
