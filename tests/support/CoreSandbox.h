#pragma once

#include <QStringList>
#include <QTemporaryDir>

// Points the core's outside dependencies at test-owned things: the Preferences
// folder at a temporary one and the system's port list at the given devices only
// (never the machine's own ports). Everything it sets is reset when it goes.
class CoreSandbox
{
public:
    explicit CoreSandbox(const QStringList &systemPorts = {});
    virtual ~CoreSandbox();
    CoreSandbox(const CoreSandbox &) = delete;
    CoreSandbox &operator=(const CoreSandbox &) = delete;

    QString preferencesFolder() const { return m_prefs.path(); }
    // Another Preferences folder for this test; empty means the system's.
    void setPreferencesFolder(const QString &path);
    QString settingsFile() const;
    void setSystemPorts(const QStringList &ports);

    // Runs the application's start-up step that loads the settings.
    void loadSettings();

private:
    QTemporaryDir m_prefs;
};
