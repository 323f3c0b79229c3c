#include "support/Sandbox.h"

#include "app/ResourcesFolder.h"
#include "ui/Alert.h"

Sandbox::Sandbox(const QStringList &systemPorts)
    : CoreSandbox(systemPorts)
{
    Alert::setHookForTesting([this] { ++m_beeps; });
    ResourcesFolder::setPathForTesting(QString());
}

Sandbox::~Sandbox()
{
    Alert::setHookForTesting({});
    ResourcesFolder::setPathForTesting(QString());
}

void Sandbox::setResourcesFolder(const QString &path)
{
    ResourcesFolder::setPathForTesting(path);
}
