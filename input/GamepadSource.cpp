#include "input/GamepadSource.h"

#include "input/GamepadDevices.h"
#include "input/GamepadMap.h"
#include "input/SdlLibrary.h"
#include "pad/FrameEncoder.h"
#include "robot/UserNotices.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <array>
#include <bitset>
#include <cerrno>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// Where a pad's device file cannot be watched, SDL is asked this often.
constexpr int PollMs = 4;

// One line on stderr.
void say(const QString &line)
{
    qWarning("quorvel: %s", qPrintable(line));
}

// Empties a device file that only serves to wake us; SDL reads its own copy of the
// events. False once the device is gone.
bool drain(int fd)
{
#ifdef Q_OS_UNIX
    char buffer[1024];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0)
            continue;
        if (got < 0 && errno == EINTR)
            continue;
        return got < 0 && errno == EAGAIN;
    }
#else
    Q_UNUSED(fd);
    return false;
#endif
}

QString text(const char *utf8)
{
    return utf8 ? QString::fromUtf8(utf8) : QString();
}

PadIdentity identityOf(const SdlLibrary &sdl, SDL_GameController *controller)
{
    char guid[33] = {};
    sdl.JoystickGetGUIDString(sdl.JoystickGetGUID(sdl.GameControllerGetJoystick(controller)), guid, sizeof guid);
    return {sdl.GameControllerGetSerial ? text(sdl.GameControllerGetSerial(controller)) : QString(),
            QString::fromLatin1(guid), text(sdl.GameControllerName(controller))};
}

} // namespace

struct GamepadSource::Pad
{
    SDL_GameController *controller = nullptr;
    SDL_JoystickID id = -1;
    PadIdentity identity;
    std::bitset<SDL_CONTROLLER_BUTTON_MAX> buttons;
    bool leftTrigger = false;
    bool rightTrigger = false;
    int stickX = 0;
    int stickY = 0;
    int stick = GamepadMap::NoButton;
    // How many of the pad's inputs hold each pad button (the D-pad and the stick
    // may hold the same one).
    std::array<int, FrameEncoder::PadButtonCount> holding{};
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    bool polled = false;

    PadSource source() const { return {PadSource::Gamepad, int(id)}; }
};

GamepadSource::GamepadSource(QObject *parent)
    : QObject(parent)
{
}

GamepadSource::~GamepadSource()
{
    // Nothing is emitted from here: the receivers may be half gone.
    while (!m_pads.empty())
        close(*m_pads.back());
    if (m_sdl) {
        m_sdl->QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        if (m_sdl->WasInit(0) == 0)
            m_sdl->Quit();
    }
}

void GamepadSource::watch()
{
    if (m_devices)
        return;
    m_devices = new QFileSystemWatcher(this);
    connect(m_devices, &QFileSystemWatcher::directoryChanged, this, &GamepadSource::devicesChanged);
    devicesChanged();
#ifndef Q_OS_LINUX
    // No device folder to watch: pads that come later are found by asking now and then.
    auto *hotPlug = new QTimer(this);
    connect(hotPlug, &QTimer::timeout, this, &GamepadSource::pump);
    hotPlug->start(500);
#endif
}

void GamepadSource::devicesChanged()
{
    const QString folder = GamepadDevices::folder();
    if (!folder.isEmpty() && !m_devices->directories().contains(folder)) {
        // A system without input devices has no folder for them until the first one.
        const QString parent = QFileInfo(folder).path();
        const bool watched = m_devices->directories().contains(parent);
        if (m_devices->addPath(folder)) {
            if (watched)
                m_devices->removePath(parent);
        } else if (!watched) {
            m_devices->addPath(parent);
        }
    }
    if (m_sdl)
        pump();
    else if (!m_failed && GamepadDevices::anyMayBeGamepad(folder))
        start();
}

bool GamepadSource::start()
{
    if (m_sdl)
        return true;
    if (m_failed)
        return false;
    auto sdl = std::make_unique<SdlLibrary>();
    QString error;
    if (!sdl->load(&error)) {
        m_failed = true;
        say(QStringLiteral("gamepads are off: %1").arg(error));
        UserNotices::post(UserNotices::Desk,
                          QCoreApplication::translate("GamepadSource", "Gamepads are off: %1. Install SDL 2 (the "
                                                                       "libsdl2-2.0-0 package) and start Quorvel "
                                                                       "again; the mouse and the keys drive meanwhile.")
                              .arg(error));
        return false;
    }
    // SDL must not take the app's signals: quitting is the app's business.
    sdl->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The pad drives the robot whichever window is in front; SDL has no window here.
    sdl->SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // Face buttons by their place (north, east, south, west), not by their labels.
    sdl->SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
    // Every pad through the kernel's event device, which can be watched.
    sdl->SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
    // SDL then follows the device folder itself, as this source does, so both see a
    // new pad at the same moment; through udev, SDL would hear of it later.
    if (!qEnvironmentVariableIsSet("SDL_JOYSTICK_DISABLE_UDEV"))
        qputenv("SDL_JOYSTICK_DISABLE_UDEV", "1");
    if (sdl->InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        m_failed = true;
        say(QStringLiteral("gamepads are off: SDL cannot start its game controllers: %1")
                .arg(QString::fromUtf8(sdl->GetError())));
        UserNotices::post(UserNotices::Desk,
                          QCoreApplication::translate("GamepadSource", "Gamepads are off: SDL cannot start its game "
                                                                       "controllers (%1). Start Quorvel again; the "
                                                                       "mouse and the keys drive meanwhile.")
                              .arg(QString::fromUtf8(sdl->GetError())));
        if (sdl->WasInit(0) == 0)
            sdl->Quit();
        return false;
    }
    m_sdl = std::move(sdl);
    m_poll = new QTimer(this);
    m_poll->setInterval(PollMs);
    connect(m_poll, &QTimer::timeout, this, &GamepadSource::pump);
    // Game controllers already there are announced as added; other joysticks are not.
    for (int i = 0, n = m_sdl->NumJoysticks(); i < n; ++i)
        ignoreIfNotGamepad(i);
    pump();
    return true;
}

void GamepadSource::pump()
{
    if (!m_sdl)
        return;
    if (m_pumping) {
        // A receiver ran an event loop: the outer call takes the news after it.
        m_pumpAgain = true;
        return;
    }
    m_pumping = true;
    do {
        m_pumpAgain = false;
        m_sdl->PumpEvents();
        SDL_Event events[32];
        int count;
        while ((count = m_sdl->PeepEvents(events, 32, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) > 0) {
            for (int i = 0; i < count; ++i)
                handle(events[i]);
        }
    } while (m_pumpAgain && m_sdl);
    m_pumping = false;
}

void GamepadSource::handle(const SDL_Event &event)
{
    SDL_JoystickID which;
    switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED: open(event.cdevice.which); return;
    case SDL_JOYDEVICEADDED: ignoreIfNotGamepad(event.jdevice.which); return;
    case SDL_CONTROLLERDEVICEREMOVED: which = event.cdevice.which; break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: which = event.cbutton.which; break;
    case SDL_CONTROLLERAXISMOTION: which = event.caxis.which; break;
    default: return;
    }
    Pad *pad = find(which);
    if (!pad)
        return;
    // On removal SDL first lets go of every input, one by one: a chord would then
    // fall back to its other buttons. The pad's whole hold ends at once instead.
    if (event.type == SDL_CONTROLLERDEVICEREMOVED || !m_sdl->GameControllerGetAttached(pad->controller)) {
        const PadSource source = pad->source();
        close(*pad);
        emit padGone(source);
    } else if (event.type == SDL_CONTROLLERAXISMOTION) {
        axis(*pad, event.caxis.axis, event.caxis.value);
    } else {
        controllerButton(*pad, event.cbutton.button, event.type == SDL_CONTROLLERBUTTONDOWN);
    }
}

void GamepadSource::ignoreIfNotGamepad(int deviceIndex)
{
    if (m_sdl->IsGameController(deviceIndex))
        return;
    const char *name = m_sdl->JoystickNameForIndex(deviceIndex);
    say(QStringLiteral(
            "\"%1\" is not a gamepad that SDL knows; it is ignored (SDL_GAMECONTROLLERCONFIG can describe it)")
            .arg(QString::fromUtf8(name ? name : "?")));
    UserNotices::post(UserNotices::Robots,
                      QCoreApplication::translate("GamepadSource", "\"%1\" is not a gamepad that SDL knows, so it "
                                                                   "drives nothing. Describe it to SDL (a mapping in "
                                                                   "SDL_GAMECONTROLLERCONFIG) and start Quorvel again.")
                          .arg(QString::fromUtf8(name ? name : "?")));
}

void GamepadSource::open(int deviceIndex)
{
    SDL_GameController *controller = m_sdl->GameControllerOpen(deviceIndex);
    if (!controller) {
        const char *name = m_sdl->JoystickNameForIndex(deviceIndex);
        say(QStringLiteral("cannot use the gamepad \"%1\": %2")
                .arg(QString::fromUtf8(name ? name : "?"), QString::fromUtf8(m_sdl->GetError())));
        UserNotices::post(UserNotices::Robots,
                          QCoreApplication::translate("GamepadSource", "Quorvel cannot use the gamepad \"%1\" (%2). "
                                                                       "Unplug it and plug it in again.")
                              .arg(QString::fromUtf8(name ? name : "?"), QString::fromUtf8(m_sdl->GetError())));
        return;
    }
    const SDL_JoystickID id = m_sdl->JoystickInstanceID(m_sdl->GameControllerGetJoystick(controller));
    if (find(id)) {
        // Announced twice; SDL counted the second open.
        m_sdl->GameControllerClose(controller);
        return;
    }
    auto pad = std::make_unique<Pad>();
    pad->controller = controller;
    pad->id = id;
    pad->identity = identityOf(*m_sdl, controller);
    watchDevice(*pad, deviceIndex);
    const PadSource source = pad->source();
    m_pads.push_back(std::move(pad));
    emit padAdded(source);
}

void GamepadSource::watchDevice(Pad &pad, int deviceIndex)
{
    // A virtual pad changes only from inside the process, which then pumps.
    if (m_sdl->JoystickIsVirtual(deviceIndex))
        return;
    const char *path =
        m_sdl->JoystickPath ? m_sdl->JoystickPath(m_sdl->GameControllerGetJoystick(pad.controller)) : nullptr;
#ifdef Q_OS_UNIX
    // Our own reader of the pad's events: it wakes us when SDL has news to read.
    pad.fd = path ? ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
#else
    Q_UNUSED(path);
#endif
    if (pad.fd < 0) {
        pad.polled = true;
        m_poll->start();
        return;
    }
    pad.notifier = std::make_unique<QSocketNotifier>(pad.fd, QSocketNotifier::Read);
    QSocketNotifier *notifier = pad.notifier.get();
    const int fd = pad.fd;
    connect(notifier, &QSocketNotifier::activated, this, [this, notifier, fd] {
        // A device file that is gone stays readable for ever; SDL hears of the
        // removal from the device folder.
        if (!drain(fd))
            notifier->setEnabled(false);
        pump();
    });
}

void GamepadSource::close(Pad &pad)
{
    pad.notifier.reset();
#ifdef Q_OS_UNIX
    if (pad.fd >= 0)
        ::close(pad.fd);
#endif
    m_sdl->GameControllerClose(pad.controller);
    m_pads.erase(std::find_if(m_pads.begin(), m_pads.end(), [&](const auto &p) { return p.get() == &pad; }));
    if (std::none_of(m_pads.begin(), m_pads.end(), [](const auto &p) { return p->polled; }))
        m_poll->stop();
}

GamepadSource::Pad *GamepadSource::find(int instanceId) const
{
    const auto it = std::find_if(m_pads.begin(), m_pads.end(), [&](const auto &p) { return p->id == instanceId; });
    return it == m_pads.end() ? nullptr : it->get();
}

PadIdentity GamepadSource::identity(PadSource source) const
{
    const Pad *pad = source.kind == PadSource::Gamepad ? find(source.id) : nullptr;
    return pad ? pad->identity : PadIdentity{};
}

void GamepadSource::setPlayerIndex(PadSource source, int index)
{
    if (Pad *pad = find(source.id); pad && m_sdl->GameControllerSetPlayerIndex)
        m_sdl->GameControllerSetPlayerIndex(pad->controller, index);
}

void GamepadSource::setLight(PadSource source, int red, int green, int blue)
{
    if (Pad *pad = find(source.id); pad && m_sdl->GameControllerSetLED)
        m_sdl->GameControllerSetLED(pad->controller, Uint8(red), Uint8(green), Uint8(blue));
}

void GamepadSource::rumble(PadSource source, int ms)
{
    if (Pad *pad = find(source.id); pad && m_sdl->GameControllerRumble)
        m_sdl->GameControllerRumble(pad->controller, 0xc000, 0xc000, Uint32(ms));
}

bool GamepadSource::taken(const Pad &pad) const
{
    return m_taker && m_taker(pad.source());
}

void GamepadSource::press(Pad &pad, int button)
{
    if (taken(pad))
        return;
    ++pad.holding[size_t(button)];
    // Each input's press is told: the hold takes a button the pad holds already as a
    // repeat, and after NEUTRAL, which ended it, the stick pressing what the D-pad
    // still holds presses it anew.
    emit buttonDown(button, pad.source());
}

void GamepadSource::release(Pad &pad, int button)
{
    int &holding = pad.holding[size_t(button)];
    if (holding > 0 && --holding == 0)
        emit buttonUp(button, pad.source());
}

void GamepadSource::controllerButton(Pad &pad, int controllerButton, bool down)
{
    if (controllerButton < 0 || controllerButton >= SDL_CONTROLLER_BUTTON_MAX
        || pad.buttons.test(size_t(controllerButton)) == down)
        return;
    pad.buttons.set(size_t(controllerButton), down);
    const int button = GamepadMap::button(controllerButton);
    if (button == GamepadMap::Neutral || button == GamepadMap::NoButton) {
        // A button that drives nothing still binds a pad.
        if (down && !taken(pad) && button == GamepadMap::Neutral)
            emit neutral(pad.source());
    } else {
        if (down)
            press(pad, button);
        else
            release(pad, button);
    }
}

void GamepadSource::axis(Pad &pad, int axis, int value)
{
    const auto trigger = [&](bool &down, int button) {
        const bool now = GamepadMap::trigger(value, down);
        if (now == down)
            return;
        down = now;
        if (now)
            press(pad, button);
        else
            release(pad, button);
    };
    switch (axis) {
    case SDL_CONTROLLER_AXIS_TRIGGERLEFT: trigger(pad.leftTrigger, GamepadMap::L2); return;
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: trigger(pad.rightTrigger, GamepadMap::R2); return;
    case SDL_CONTROLLER_AXIS_LEFTX: pad.stickX = value; break;
    case SDL_CONTROLLER_AXIS_LEFTY: pad.stickY = value; break;
    default: return;
    }
    const int was = pad.stick;
    const int now = GamepadMap::stick(pad.stickX, pad.stickY, was);
    if (now == was)
        return;
    pad.stick = now;
    // The new direction first, as a thumb rolling over the D-pad does: the robot
    // turns without stopping in between.
    if (now != GamepadMap::NoButton)
        press(pad, now);
    if (was != GamepadMap::NoButton)
        release(pad, was);
}
