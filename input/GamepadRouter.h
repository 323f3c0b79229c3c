#pragma once

#include "control/ControlPads.h"
#include "input/PadBindings.h"
#include "input/ProfilesFile.h"
#include "pad/PadHold.h"

#include <QObject>
#include <QPointer>

#include <map>
#include <vector>

class GamepadSource;
class QTimer;
class ControlDispatcher;
class RobotFleet;
class RobotStation;

// Every gamepad of the app, routed to the robot it drives. With one robot every pad
// drives it; with several a pad drives the robot it is bound to and an unbound pad
// drives nothing. Bindings follow the pad (PadKey) and are kept in the pads file.
//
// A pad's hold ends on the robot that got its press whenever the pad goes, is bound
// elsewhere or stops driving it; a robot removed ends its own hold. One a fleet, made
// on first need as the fleet's child: the app's fleet has the app's one (SDL's event
// queue is the process's); a window's private fleet has its own.
class GamepadRouter : public QObject, public ControlPads
{
    Q_OBJECT
public:
    static GamepadRouter *of(RobotFleet &fleet);
    // The app fleet's router, made on first need; null without an app fleet.
    static GamepadRouter *app();
    ~GamepadRouter() override;

    GamepadSource *source() const { return m_source; }
    // Follows the input devices; SDL starts once one may be a pad.
    void watch();
    // Bindings from `path` (none when empty); every change is written there.
    void loadBindings(const QString &path);
    // Profiles from `path` (none but the default when empty); every change is written
    // there. Why the file cannot be used, or empty; its unreadable lines are kept.
    QString loadProfiles(const QString &path);
    const ProfilesFile::Contents &profiles() const { return m_profiles; }
    // The default first, then the file's.
    QStringList profileNames() const;
    // The profile of a known pad's key (the default when it names none there is).
    const PadProfile &profileOf(const QString &key) const;
    // Chooses a profile for a pad by its key; why not, or empty.
    QString chooseProfile(const QString &key, const QString &profile);
    // Adds or replaces a profile (not the default); why not, or empty.
    QString saveProfile(const PadProfile &profile);
    // The pad's next press of any input goes to `taken` and drives nothing.
    void takeNextInput(PadSource pad, std::function<void(int input)> taken);
    void cancelTakingInput();
    // Binds the input of a known pad's profile; a pad on the default profile gets a
    // copy of its own first ("custom", "custom 2", ...). *was gets what the input did.
    QString setBinding(const QString &key, int input, const PadBinding &binding, PadBinding *was = nullptr);
    // Changes a known pad's profile (or the keyboard's, "keyboard") as setBinding does,
    // a copy of the default first. Why not, or empty.
    QString changeProfile(const QString &key, const std::function<void(PadProfile &)> &change);
    // The keyboard's profile (kept as the pad "keyboard" is).
    static QLatin1String keyboardKey() { return QLatin1String("keyboard"); }
    // A keyboard's action other than a robot button or NEUTRAL, run as a pad's is: a
    // desk client's command pinned to the robot the keyboard drives.
    void runKeyboardAction(const PadAction &action, RobotStation &robot);

    struct Pad
    {
        PadSource source;
        QString name;
        QString boundTo; // empty: unbound
        QString drives; // the robot it drives now, or empty
        QString key; // PadKey's
        QString profile;
        bool connected = true;
        // "NAME — ROBOT", or "NAME — unbound".
        QString description() const;
    };
    // The attached pads, in the order they came.
    QList<Pad> pads() const;
    // Those and then every pad the files know that is not plugged in.
    QList<Pad> knownPads() const;
    // The attached pads bound to no robot (with one robot they still drive it).
    QList<PadSource> unboundPads() const;
    // The attached pads that drive the robot (with one robot: every pad).
    QList<PadSource> padsOf(const QString &robot) const;
    // The robot the pad drives now, or null.
    RobotStation *robotOf(PadSource pad) const;

    QJsonArray padList() const override;
    QString choosePadProfile(const QString &id, int number, const QString &profile) override;

    // The next press of any button on any pad binds that pad to the robot and drives
    // nothing, nor does its release. False when there is no such robot.
    bool bindNextPress(const QString &robot);
    void cancelBinding();
    // The robot waiting for a press, or empty.
    QString bindingNextPress() const { return m_bindNext; }
    // A pad bound to another robot moves; its hold there ends first.
    bool bind(PadSource pad, const QString &robot);
    void unbind(PadSource pad);
    // Every pad that drives the robot rumbles and blinks for about a second.
    void identify(const QString &robot);

    static constexpr int IdentifyMs = 1000;
    static constexpr int BlinkMs = 125;

signals:
    void bound(PadSource pad, const QString &robot);
    void bindingCancelled();
    // A pad came or went, or its binding changed.
    void padsChanged();

private:
    struct Attached
    {
        PadSource source;
        QString name;
        QString key;
        int blinksLeft = 0;
    };

    explicit GamepadRouter(RobotFleet &fleet);
    Attached *find(PadSource pad);
    const Attached *find(PadSource pad) const;
    RobotStation *robotFor(const QString &key) const;
    void padAdded(PadSource pad);
    void padGone(PadSource pad);
    void down(int button, PadSource pad);
    void up(int button, PadSource pad);
    void command(const PadAction &action, PadSource pad);
    void run(int client, const PadAction &action, RobotStation *robot);
    // The pad let go of all it held: its hold ends wherever it is.
    void released(PadSource pad);
    void robotJoined(RobotStation *robot);
    QString saveProfiles();
    void applyProfile(const Attached &pad);
    bool takePress(PadSource pad);
    // After a pad's robot may have changed: its hold on the robot it drove ends, and
    // the pad shows its robot.
    void reroute();
    // Every pad's player number and, unless it blinks, its light.
    void show();
    void showLight(const Attached &pad);
    void blink();

    RobotFleet &m_fleet;
    QPointer<ControlDispatcher> m_dispatcher; // the fleet's, which goes before the router

    GamepadSource *m_source;
    PadBindings m_bindings;
    std::vector<Attached> m_pads;
    // The robot each pad's presses last went to: where its hold is.
    std::map<int, QPointer<RobotStation>> m_holdsOn;
    QString m_bindNext;
    QTimer *m_blink;
    ProfilesFile::Contents m_profiles;
    QString m_profilesPath; // empty: nothing is written
    // Each pad's desk client for its actions, pinned to the robot it drives.
    struct Client
    {
        int id;
        QString robot;
    };
    std::map<int, Client> m_clients;
    PadSource m_taking{PadSource::Gamepad, -1};
    std::function<void(int)> m_taken;
};
