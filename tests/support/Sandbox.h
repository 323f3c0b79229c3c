#pragma once

#include <QStringList>
#include <QTemporaryDir>

// Points every outside dependency of the app at test-owned things: the settings
// folder at a temporary one, the system's port list at the given devices only
// (never the machine's own ports), and the alert sound at a counter.
class Sandbox
{
public:
    explicit Sandbox(const QStringList &systemPorts = {});
    ~Sandbox();
    Sandbox(const Sandbox &) = delete;
    Sandbox &operator=(const Sandbox &) = delete;

    QString preferencesFolder() const { return m_prefs.path(); }
    QString settingsFile() const;
    void setSystemPorts(const QStringList &ports);
    int beeps() const { return m_beeps; }

    // Runs the application's start-up step that loads the settings.
    void loadSettings();

private:
    QTemporaryDir m_prefs;
    int m_beeps = 0;
};
