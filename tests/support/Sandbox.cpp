/*
 * Adds the window's static hooks to the core ones, and clears them before the base class undoes
 * its own.
 */
#include "support/Sandbox.h"

#include "ui/ResourcesFolder.h"
#include "input/SdlLibrary.h"
#include "ui/Alert.h"

Sandbox::Sandbox(const QStringList &systemPorts)
    : CoreSandbox(systemPorts)
{
    // The hook holds this object's address, so the destructor must remove it.
    Alert::setHookForTesting([this] { ++m_beeps; });
    ResourcesFolder::setPathForTesting(QString());
    SdlLibrary::setFileNameForTesting(QString());
}

Sandbox::~Sandbox()
{
    Alert::setHookForTesting({});
    ResourcesFolder::setPathForTesting(QString());
    SdlLibrary::setFileNameForTesting(QString());
}

void Sandbox::setResourcesFolder(const QString &path)
{
    ResourcesFolder::setPathForTesting(path);
}

void Sandbox::setGamepadLibrary(const QString &fileName)
{
    SdlLibrary::setFileNameForTesting(fileName);
}
