#pragma once

#include <QString>

// Every file and folder the app keeps, named in one place.
//
// Beside the settings file ("Quorvel_DovoDed.Pref") each other file is named the
// same way: the settings file's base name, then what it holds
// ("Quorvel_DovoDed.NetworkRobots", "Quorvel_DovoDed.Robots", "Quorvel_DovoDed.Remote", "Quorvel_DovoDed.Mqtt",
// "Quorvel_DovoDed.Pads", "Quorvel_DovoDed.PadProfiles", "Quorvel_DovoDed.PadMappings", "Quorvel_DovoDed.Logs",
// "Quorvel_DovoDed.MenuLanguage"). A file an earlier version kept under another name is moved to its name here the first time
// it is needed, so nobody's data is lost.
namespace AppFiles {

// The settings file of this run; empty until the settings are loaded, or when no
// folder could be made for them.
QString settingsFile();

// A file beside the given settings file, holding `what`; empty when there is none.
QString besideSettings(const QString &settingsFile, const QString &what);

// The network robots the user added (one address a line).
QString networkRobots(const QString &settingsFile);
// The robots beyond the first (RobotsFile); its lock is this name with ".lock", and a
// file too large to read is moved aside to this name with ".DATE-TIME".
QString robots(const QString &settingsFile);
// The phone remote's remembered port (INI).
QString remote(const QString &settingsFile);
// The MQTT broker's address, user, CA file, prefix and switches (INI), and its
// password in a file of its own (mode 0600).
QString mqtt(const QString &settingsFile);
QString mqttPassword(const QString &settingsFile);
// Which gamepad drives which robot (PadsFile).
QString pads(const QString &settingsFile);
// Whether the menus read in English for this user ("en"), rather than as built.
QString menuLanguage(const QString &settingsFile);
// The pads' profiles and which pad uses which (ProfilesFile).
QString padProfiles(const QString &settingsFile);
// SDL mappings for pads SDL does not know, one a line, as SDL reads them.
QString padMappings(const QString &settingsFile);

// Which robots log their traffic, and the log folder's bound (SessionLogChoices).
QString sessionLogChoices(const QString &settingsFile);
// The session logs: ROBOT-YYYY-MM-DD.log files, the folder the user's alone (0700).
QString sessionLogsFolder();

// The user's motions: NAME.motion files.
QString motionsFolder();

// The control socket's default place ("$XDG_RUNTIME_DIR/quorvel/control.sock").
QString controlSocket();

} // namespace AppFiles
