#pragma once

#include "support/CoreSandbox.h"

// The core sandbox plus the window's own outside dependencies: the alert sound
// counted instead of played, and the resources folder (the pad picture).
class Sandbox : public CoreSandbox
{
public:
    explicit Sandbox(const QStringList &systemPorts = {});
    ~Sandbox() override;

    int beeps() const { return m_beeps; }
    // Another folder to load "pad.png" from; empty means the app's own.
    void setResourcesFolder(const QString &path);

private:
    int m_beeps = 0;
};
