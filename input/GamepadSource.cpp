#include "input/GamepadSource.h"

#include "input/GamepadDevices.h"
#include "input/GamepadMap.h"
#include "input/PadMapper.h"
#include "input/SdlLibrary.h"
#include "pad/FrameEncoder.h"
#include "robot/UserNotices.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QFileSystemWatcher>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <array>
#include <bitset>
#include <cerrno>
#include <map>
#include <utility>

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
    PadProfile profile = PadProfile::standard();
    int axes[SDL_CONTROLLER_AXIS_MAX] = {};
    bool leftTrigger = false;
    bool rightTrigger = false;
    int leftStick = GamepadMap::NoButton;
    int rightStick = GamepadMap::NoButton;
    // The inputs down now, those of them whose press acted, and the toggles on.
    std::bitset<PadInput::Count> down;
    std::bitset<PadInput::Count> told;
    std::bitset<PadInput::Count> toggled;
    bool enabled = false;
    // While a repeating input is held.
    std::map<int, std::unique_ptr<QTimer>> repeats;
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
    if (m_mapping)
        m_sdl->JoystickClose(m_mapping);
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
    loadMappings();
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
    case SDL_JOYDEVICEREMOVED:
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYAXISMOTION:
    case SDL_JOYHATMOTION: mappingEvent(event); return;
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
    } else {
        const PadSource source = pad->source();
        if (event.type == SDL_CONTROLLERAXISMOTION)
            axis(*pad, event.caxis.axis, event.caxis.value);
        else
            controllerButton(*pad, event.cbutton.button, event.type == SDL_CONTROLLERBUTTONDOWN);
        emit inputMoved(source);
    }
}

void GamepadSource::ignoreIfNotGamepad(int deviceIndex)
{
    if (m_sdl->IsGameController(deviceIndex))
        return;
    const char *name = m_sdl->JoystickNameForIndex(deviceIndex);
    const int id = m_sdl->JoystickGetDeviceInstanceID(deviceIndex);
    if (std::any_of(m_unknown.cbegin(), m_unknown.cend(), [&](const UnknownPad &u) { return u.instanceId == id; }))
        return;
    char guid[33] = {};
    m_sdl->JoystickGetGUIDString(m_sdl->JoystickGetDeviceGUID(deviceIndex), guid, sizeof guid);
    m_unknown << UnknownPad{id, QString::fromUtf8(name ? name : "?"), QString::fromLatin1(guid)};
    say(QStringLiteral("\"%1\" is not a gamepad that SDL knows; it drives nothing until mapped (Tools, "
                       "Controllers)")
            .arg(m_unknown.last().name));
    UserNotices::post(UserNotices::Robots,
                      QCoreApplication::translate("GamepadSource", "\"%1\" is not a gamepad that SDL knows, so it "
                                                                   "drives nothing until it is mapped: open Tools › "
                                                                   "Controllers and press Map this pad.")
                          .arg(m_unknown.last().name));
    emit unknownPadsChanged();
}

void GamepadSource::setMappingsFile(const QString &path)
{
    m_mappingsFile = path;
    if (m_sdl)
        loadMappings();
}

void GamepadSource::loadMappings()
{
    QFile file(m_mappingsFile);
    if (m_mappingsFile.isEmpty() || !file.open(QIODevice::ReadOnly))
        return;
    // A file grown past any real desk is read only as far as the limit.
    int line = 0;
    for (const QByteArray &raw : file.read(256 * 1024).split('\n')) {
        ++line;
        const QByteArray mapping = raw.trimmed();
        if (mapping.isEmpty() || mapping.startsWith('#'))
            continue;
        if (m_sdl->GameControllerAddMapping(mapping.constData()) < 0)
            say(QStringLiteral("%1, line %2: SDL cannot use this mapping: %3")
                    .arg(m_mappingsFile, QString::number(line), QString::fromUtf8(m_sdl->GetError())));
    }
}

bool GamepadSource::startMapping(int instanceId)
{
    cancelMapping();
    if (!m_sdl)
        return false;
    const auto it =
        std::find_if(m_unknown.cbegin(), m_unknown.cend(), [&](const UnknownPad &u) { return u.instanceId == instanceId; });
    if (it == m_unknown.cend())
        return false;
    for (int i = 0, n = m_sdl->NumJoysticks(); i < n; ++i) {
        if (m_sdl->JoystickGetDeviceInstanceID(i) != instanceId)
            continue;
        m_mapping = m_sdl->JoystickOpen(i);
        if (!m_mapping)
            return false;
        m_mappingId = instanceId;
        m_mapper = std::make_unique<PadMapper>(it->guid, it->name);
        for (int a = 0, axes = m_sdl->JoystickNumAxes(m_mapping); a < axes; ++a)
            m_mapper->rest(a, m_sdl->JoystickGetAxis(m_mapping, a));
        emit mappingChanged();
        return true;
    }
    return false;
}

void GamepadSource::cancelMapping()
{
    if (m_mapping)
        m_sdl->JoystickClose(m_mapping);
    const bool was = m_mapper != nullptr;
    m_mapping = nullptr;
    m_mappingId = -1;
    m_mapper.reset();
    if (was)
        emit mappingChanged();
}

QString GamepadSource::finishMapping()
{
    if (!m_mapper)
        return QStringLiteral("no pad is being mapped");
    const QString mapping = m_mapper->mapping();
    const QString guid = mapping.section(u',', 0, 0);
    if (m_sdl->GameControllerAddMapping(mapping.toUtf8().constData()) < 0)
        return QStringLiteral("SDL cannot use the mapping: %1").arg(QString::fromUtf8(m_sdl->GetError()));
    QString error;
    if (!m_mappingsFile.isEmpty()) {
        // The file keeps every line it had, but an older mapping of the same pad.
        QByteArray bytes;
        QFile old(m_mappingsFile);
        if (old.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : old.readAll().split('\n')) {
                if (!line.isEmpty() && !line.startsWith(guid.toLatin1() + ','))
                    bytes += line + '\n';
            }
        }
        QSaveFile file(m_mappingsFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes + mapping.toUtf8() + '\n') < 0 || !file.commit())
            error = QStringLiteral("the mapping works now, but %1 cannot keep it: %2")
                        .arg(m_mappingsFile, file.errorString());
    }
    cancelMapping();
    // Every unknown pad the mapping fits is a game controller now (SDL may announce it
    // too: open() takes a pad once).
    pump();
    for (int i = 0, n = m_sdl->NumJoysticks(); i < n; ++i) {
        const int id = m_sdl->JoystickGetDeviceInstanceID(i);
        if (m_sdl->IsGameController(i)
            && std::any_of(m_unknown.cbegin(), m_unknown.cend(), [&](const UnknownPad &u) { return u.instanceId == id; }))
            open(i);
    }
    return error;
}

void GamepadSource::mappingEvent(const SDL_Event &event)
{
    if (event.type == SDL_JOYDEVICEREMOVED) {
        const int id = event.jdevice.which;
        if (id == m_mappingId)
            cancelMapping();
        const qsizetype before = m_unknown.size();
        m_unknown.erase(std::remove_if(m_unknown.begin(), m_unknown.end(),
                                       [&](const UnknownPad &u) { return u.instanceId == id; }),
                        m_unknown.end());
        if (m_unknown.size() != before)
            emit unknownPadsChanged();
        return;
    }
    if (!m_mapper || event.jbutton.which != m_mappingId)
        return;
    bool took = false;
    if (event.type == SDL_JOYBUTTONDOWN)
        took = m_mapper->button(event.jbutton.button, true);
    else if (event.type == SDL_JOYAXISMOTION)
        took = m_mapper->axis(event.jaxis.axis, event.jaxis.value);
    else
        took = m_mapper->hat(event.jhat.hat, event.jhat.value);
    if (took)
        emit mappingChanged();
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
    const qsizetype unknown = m_unknown.size();
    m_unknown.erase(std::remove_if(m_unknown.begin(), m_unknown.end(),
                                   [&](const UnknownPad &u) { return u.instanceId == id; }),
                    m_unknown.end());
    if (m_unknown.size() != unknown)
        emit unknownPadsChanged();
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

void GamepadSource::setProfile(PadSource source, const PadProfile &profile)
{
    Pad *pad = find(source.id);
    if (!pad || pad->profile == profile)
        return;
    letGo(*pad);
    pad->profile = profile;
    pad->enabled = false;
    // What is down now acts once pressed again.
}

void GamepadSource::forget(PadSource source)
{
    Pad *pad = find(source.id);
    if (!pad)
        return;
    for (int input = 0; input < PadInput::Count; ++input) {
        const PadBinding *b = pad->profile.binding(input);
        if (!b || b->action.kind != PadAction::Button)
            continue;
        stopRepeat(*pad, input);
        if (pad->toggled.test(size_t(input))) {
            pad->toggled.reset(size_t(input));
            int &holding = pad->holding[size_t(b->action.button)];
            holding = std::max(0, holding - 1);
        }
    }
}

GamepadSource::Reading GamepadSource::reading(PadSource source) const
{
    Reading r;
    if (const Pad *pad = source.kind == PadSource::Gamepad ? find(source.id) : nullptr) {
        std::copy(std::begin(pad->axes), std::end(pad->axes), std::begin(r.axes));
        r.down = pad->down.to_ullong();
        r.enabled = pad->enabled;
    }
    return r;
}

void GamepadSource::letGo(Pad &pad)
{
    const bool held = pad.told.any() || pad.toggled.any();
    while (!pad.repeats.empty())
        stopRepeat(pad, pad.repeats.begin()->first);
    pad.told.reset();
    pad.toggled.reset();
    pad.holding.fill(0);
    if (held)
        emit released(pad.source());
}

void GamepadSource::input(Pad &pad, int input, bool down)
{
    const size_t i = size_t(input);
    if (pad.down.test(i) == down)
        return;
    pad.down.set(i, down);
    const PadProfile &profile = pad.profile;
    if (down) {
        if (m_inputTaker) {
            // The taker may let go of itself while it runs.
            const auto taker = m_inputTaker;
            if (taker(pad.source(), input))
                return;
        }
        if (taken(pad))
            return;
        if (input == profile.enable) {
            pad.enabled = true;
            return;
        }
        if (profile.enableFor(false) >= 0 && !pad.enabled)
            return;
        const PadBinding *binding = profile.binding(input);
        if (!binding)
            return;
        if (binding->toggle && pad.toggled.test(i)) {
            // The second press lets go.
            pad.toggled.reset(i);
            stopRepeat(pad, input);
            if (binding->action.kind == PadAction::Button)
                release(pad, binding->action.button);
            return;
        }
        (binding->toggle ? pad.toggled : pad.told).set(i);
        m_pressRefused = false;
        act(pad, input, *binding);
        if (std::exchange(m_pressRefused, false) && binding->toggle && find(pad.id) == &pad) {
            // Nothing is held: the next press holds rather than lets go.
            pad.toggled.reset(i);
            release(pad, binding->action.button);
            return;
        }
        if (binding->repeatMs > 0 && find(pad.id) == &pad) {
            stopRepeat(pad, input);
            auto timer = std::make_unique<QTimer>();
            timer->setTimerType(Qt::PreciseTimer);
            timer->setInterval(binding->repeatMs);
            const int id = pad.id;
            connect(timer.get(), &QTimer::timeout, this, [this, id, input] {
                if (Pad *p = find(id))
                    repeat(*p, input);
            });
            timer->start();
            pad.repeats[input] = std::move(timer);
        }
        return;
    }
    if (input == profile.enable) {
        // Let go of the enable input: nothing the pad holds goes on.
        pad.enabled = false;
        letGo(pad);
        return;
    }
    if (!pad.told.test(i))
        return;
    pad.told.reset(i);
    stopRepeat(pad, input);
    if (const PadBinding *binding = profile.binding(input); binding && binding->action.kind == PadAction::Button)
        release(pad, binding->action.button);
}

void GamepadSource::act(Pad &pad, int, const PadBinding &binding)
{
    if (binding.action.kind == PadAction::Button)
        press(pad, binding.action.button);
    else
        emit command(binding.action, pad.source());
}

void GamepadSource::repeat(Pad &pad, int input)
{
    const PadBinding *binding = pad.profile.binding(input);
    if (!binding)
        return;
    if (binding->action.kind == PadAction::Button) {
        // A tap again: the robot that walks a step per press walks another.
        emit buttonUp(binding->action.button, pad.source());
        if (find(pad.id) == &pad)
            emit buttonDown(binding->action.button, pad.source());
    } else {
        emit command(binding->action, pad.source());
    }
}

void GamepadSource::stopRepeat(Pad &pad, int input)
{
    const auto it = pad.repeats.find(input);
    if (it == pad.repeats.end())
        return;
    // It may be the timer whose tick is running.
    it->second->stop();
    it->second.release()->deleteLater();
    pad.repeats.erase(it);
}

void GamepadSource::controllerButton(Pad &pad, int controllerButton, bool down)
{
    if (controllerButton < 0 || controllerButton >= SDL_CONTROLLER_BUTTON_MAX
        || pad.buttons.test(size_t(controllerButton)) == down)
        return;
    pad.buttons.set(size_t(controllerButton), down);
    if (controllerButton < PadInput::ButtonCount)
        input(pad, controllerButton, down);
}

void GamepadSource::axis(Pad &pad, int axis, int value)
{
    if (axis < 0 || axis >= SDL_CONTROLLER_AXIS_MAX)
        return;
    pad.axes[axis] = value;
    const auto trigger = [&](bool &down, int which) {
        const bool now = GamepadMap::trigger(value, down, pad.profile.triggerThreshold());
        if (now == down)
            return;
        down = now;
        input(pad, which, now);
    };
    switch (axis) {
    case SDL_CONTROLLER_AXIS_TRIGGERLEFT: trigger(pad.leftTrigger, PadInput::LeftTrigger); return;
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: trigger(pad.rightTrigger, PadInput::RightTrigger); return;
    case SDL_CONTROLLER_AXIS_LEFTX:
    case SDL_CONTROLLER_AXIS_LEFTY:
        stick(pad, PadInput::LeftStick, pad.axes[SDL_CONTROLLER_AXIS_LEFTX], pad.axes[SDL_CONTROLLER_AXIS_LEFTY],
              pad.leftStick);
        return;
    case SDL_CONTROLLER_AXIS_RIGHTX:
    case SDL_CONTROLLER_AXIS_RIGHTY:
        stick(pad, PadInput::RightStick, pad.axes[SDL_CONTROLLER_AXIS_RIGHTX], pad.axes[SDL_CONTROLLER_AXIS_RIGHTY],
              pad.rightStick);
        return;
    default: return;
    }
}

void GamepadSource::stick(Pad &pad, int base, int x, int y, int &held)
{
    const int deadZone = pad.profile.deadZone();
    const int was = held;
    const int now = GamepadMap::stick(GamepadMap::pastDeadZone(x, deadZone), GamepadMap::pastDeadZone(y, deadZone),
                                      was, pad.profile.stickThreshold());
    if (now == was)
        return;
    held = now;
    // The new direction first, as a thumb rolling over the D-pad does: the robot
    // turns without stopping in between.
    const int id = pad.id;
    if (now != GamepadMap::NoButton)
        input(pad, base + now - GamepadMap::Up, true);
    if (was != GamepadMap::NoButton && find(id) == &pad)
        input(pad, base + was - GamepadMap::Up, false);
}
