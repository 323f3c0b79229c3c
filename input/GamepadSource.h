#pragma once

#include "input/PadKey.h"
#include "input/PadProfile.h"
#include "pad/PadHold.h"

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class PadMapper;
class QFileSystemWatcher;
class QTimer;
struct SdlLibrary;
union SDL_Event;
struct _SDL_Joystick;
typedef struct _SDL_Joystick SDL_Joystick;

// Game controllers as a source of pad buttons, through SDL's game controller API,
// which knows the layout of hundreds of pads. Each pad is a source of its own.
//
// Nothing happens while nothing happens: SDL is loaded only once a device that may
// be a pad is there, and asked for news when a pad's device file or the device
// folder changes. Only a pad whose device file cannot be opened for watching (it
// is SDL's own, or access is denied) is polled, every few milliseconds, while it is
// attached; without a device folder to watch (not Linux) SDL is asked twice a
// second for new pads. One per process (the app fleet's GamepadRouter owns it): SDL's
// event queue is the process's.
class GamepadSource : public QObject
{
    Q_OBJECT
public:
    explicit GamepadSource(QObject *parent = nullptr);
    ~GamepadSource() override;

    // Follows the input devices; SDL starts once one may be a pad.
    void watch();
    // Starts SDL and takes the pads it knows. False, with one line on stderr the
    // first time, when SDL is missing or fails; mouse and keyboard are unaffected.
    bool start();
    bool isStarted() const { return m_sdl != nullptr; }
    bool isWatching() const { return m_devices != nullptr; }
    // Reports what SDL has seen since the last call. The device watchers call it;
    // so must whoever changes a pad from inside the process (SDL's virtual pads).
    void pump();

    // What an attached pad says of itself; empty for none attached.
    PadIdentity identity(PadSource pad) const;
    // Where the pad can show them: its player number (-1 none) and its light's
    // colour. Rumbling for `ms`. Nothing where the pad or SDL cannot.
    void setPlayerIndex(PadSource pad, int index);
    void setLight(PadSource pad, int red, int green, int blue);
    void rumble(PadSource pad, int ms);
    // Asked at every press of any button, stick direction or trigger before it is
    // told: true takes the press, which then drives nothing, nor does its release.
    void setPressTaker(std::function<bool(PadSource pad)> taker) { m_taker = std::move(taker); }

    // Asked at every press of an input, before anything else: true takes it, and
    // neither it nor its release drives anything (rebinding by doing).
    void setInputTaker(std::function<bool(PadSource pad, int input)> taker) { m_inputTaker = std::move(taker); }

    // What the pad's inputs do (the default profile until told). What the pad held
    // under its old profile is let go first (released).
    void setProfile(PadSource pad, const PadProfile &profile);
    // The pad's hold ended elsewhere (NEUTRAL, STOP ALL, its robot's end): its toggled
    // buttons are up and its buttons' repeats stop; an input still down acts again
    // once pressed again.
    void forget(PadSource pad);
    // The robot refused the press being told (not connected, STOP ALL): nothing is
    // held, so a toggle it came from is not on.
    void pressRefused() { m_pressRefused = true; }

    // What an attached pad's inputs read now, for a live picture: each axis as SDL
    // reports it, and which inputs count as down.
    struct Reading
    {
        int axes[6] = {};
        quint64 down = 0; // bit i: PadInput i
        bool enabled = false;
    };
    Reading reading(PadSource pad) const;

    // SDL's mappings for pads it does not know, one a line, read when SDL starts
    // (SDL_GAMECONTROLLERCONFIG is SDL's own and still counts); a guided mapping adds
    // its line there.
    void setMappingsFile(const QString &path);
    QString mappingsFile() const { return m_mappingsFile; }
    // Joysticks plugged in that SDL has no mapping for: they drive nothing until mapped.
    struct UnknownPad
    {
        int instanceId;
        QString name;
        QString guid;
    };
    QList<UnknownPad> unknownPads() const { return m_unknown; }
    // A guided mapping of an unknown pad: its joystick's moves answer the mapper's
    // steps. False when there is no such pad.
    bool startMapping(int instanceId);
    PadMapper *mapper() const { return m_mapper.get(); }
    // SDL takes the mapping, the mappings file keeps it, and the pad comes as a game
    // controller. Why not, or empty.
    QString finishMapping();
    void cancelMapping();

signals:
    // A game controller is attached (or was there when SDL started).
    void padAdded(PadSource source);
    void buttonDown(int button, PadSource source);
    void buttonUp(int button, PadSource source);
    // An action other than a pad button, on a press (and at each repeat).
    void command(const PadAction &action, PadSource source);
    // The pad let go of everything it held at once: its enable input went up, or its
    // profile changed.
    void released(PadSource source);
    // An input of the pad moved (for a live picture; nothing else needs it).
    void inputMoved(PadSource source);
    // An unknown pad came or went.
    void unknownPadsChanged();
    // The guided mapping took a step (or ended).
    void mappingChanged();
    // The pad went away; its buttons will never come up.
    void padGone(PadSource source);

private:
    struct Pad;

    void devicesChanged();
    void handle(const SDL_Event &event);
    void ignoreIfNotGamepad(int deviceIndex);
    void open(int deviceIndex);
    void watchDevice(Pad &pad, int deviceIndex);
    void close(Pad &pad);
    Pad *find(int instanceId) const;
    bool taken(const Pad &pad) const;
    // The pad's input moved a pad button; several inputs may hold the same one.
    void press(Pad &pad, int button);
    void release(Pad &pad, int button);
    // An input came down or went up, as the pad's profile reads it.
    void input(Pad &pad, int input, bool down);
    void act(Pad &pad, int input, const PadBinding &binding);
    void repeat(Pad &pad, int input);
    void stopRepeat(Pad &pad, int input);
    // Ends whatever the pad's inputs hold.
    void letGo(Pad &pad);
    void controllerButton(Pad &pad, int controllerButton, bool down);
    void axis(Pad &pad, int axis, int value);
    void stick(Pad &pad, int base, int x, int y, int &held);

    std::unique_ptr<SdlLibrary> m_sdl;
    std::function<bool(PadSource)> m_taker;
    std::function<bool(PadSource, int)> m_inputTaker;
    bool m_failed = false;
    bool m_pressRefused = false;
    bool m_pumping = false;
    bool m_pumpAgain = false;
    std::vector<std::unique_ptr<Pad>> m_pads;
    QFileSystemWatcher *m_devices = nullptr;
    // Asks SDL for news while a pad is attached whose device file cannot be watched.
    QTimer *m_poll = nullptr;
    QString m_mappingsFile;
    QList<UnknownPad> m_unknown;
    std::unique_ptr<PadMapper> m_mapper;
    SDL_Joystick *m_mapping = nullptr;
    int m_mappingId = -1;
    void loadMappings();
    void mappingEvent(const SDL_Event &event);
};
