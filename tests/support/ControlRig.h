#pragma once

#include "control/ClientSession.h"
#include "control/ControlDesk.h"
#include "control/ControlDispatcher.h"
#include "motion/MotionLibrary.h"
#include "motion/MotionPlayer.h"
#include "motion/MotionRecorder.h"
#include "pad/PadHold.h"
#include "pad/FrameSink.h"
#include "serial/LineSettings.h"
#include "support/RecordingSink.h"

#include <QStringList>

#include <memory>
#include <optional>

// The window's part, as the window does it: connecting opens the sink, a robot
// switch and a disconnect end the hold first.
class StandInDesk : public ControlDesk
{
public:
    StandInDesk(RecordingSink &sink, PadHold &hold)
        : m_sink(sink)
        , m_hold(hold)
        , m_player(hold)
        , m_recorder(hold)
    {
    }

    QStringList ports{QStringLiteral("/dev/robot"), QStringLiteral("/dev/other")};
    RobotModel chosen = RobotModel::Xero;

    bool isConnected() const override { return m_sink.open; }
    QString portName() const override { return m_sink.open ? m_port : QString(); }
    RobotModel robot() const override { return chosen; }
    // Line settings, for a test that gives it some.
    std::optional<LineSettings> line;
    bool lineSettings(LineSettings &l) const override
    {
        if (line)
            l = *line;
        return bool(line);
    }
    QString setLineSettings(const LineSettings &l) override
    {
        if (!line)
            return ControlDesk::setLineSettings(l);
        line = l;
        return {};
    }
    void setRobot(RobotModel robot) override
    {
        if (robot != chosen)
            m_hold.end();
        chosen = robot;
    }
    void connectPort(const QString &port, std::function<void(const QString &error)> done) override
    {
        const QString name = port.isEmpty() ? ports.first() : port;
        if (!ports.contains(name))
            return done(QStringLiteral("%1 is not in the port list").arg(name));
        m_sink.open = true;
        m_port = name;
        emit connectionShown(true, name);
        done({});
    }
    void disconnectPort() override
    {
        m_hold.end();
        m_sink.open = false;
        emit connectionShown(false, QString());
    }
    // The phone remote: where it would serve, and pairing addresses numbered in turn.
    bool remoteOn = false;
    QString remoteHost;
    int remotePort = 0;
    int pairings = 0;
    QString switchRemote(bool on, const QString &host, int port) override
    {
        if (on && port == 1)
            return QStringLiteral("cannot serve on port 1");
        remoteOn = on;
        remoteHost = on ? host : QString();
        remotePort = on ? port : 0;
        return {};
    }
    QString remoteServing(const QString &host, int port) override
    {
        const bool there = remoteOn && host == remoteHost && port == remotePort;
        return there ? QStringLiteral("http://%1:%2").arg(host).arg(port) : QString();
    }
    QString pairingAddress(QString &error) override
    {
        if (!remoteOn)
            return ControlDesk::pairingAddress(error);
        return QStringLiteral("http://10.0.0.1:8642/?pair=t%1").arg(++pairings);
    }

    // Motions as the window keeps them, in the motions folder (a test's sandbox sets
    // it); a recording without a name is called "recording".
    QString playMotion(const QString &name, MotionPlayer::Options options) override
    {
        const MotionFile::Parsed parsed = library().load(name);
        return parsed.ok() ? m_player.play(name, parsed.motion, chosen, options).english() : parsed.error.english();
    }
    void stopMotion() override { m_player.stop(); }
    QString playingMotion() const override { return m_player.name(); }
    QString startRecording(const QString &name) override
    {
        if (m_recorder.isRecording())
            return QStringLiteral("already recording");
        m_recordingName = name.isEmpty() ? QStringLiteral("recording") : name;
        m_recorder.start();
        return {};
    }
    QString stopRecording(QString *name) override
    {
        if (!m_recorder.isRecording())
            return QStringLiteral("not recording");
        *name = library().freeName(m_recordingName);
        return library().save(*name, m_recorder.stop());
    }
    QList<MotionLibrary::Entry> motions() override
    {
        library().reload();
        return library().entries();
    }
    MotionPlayer &player() { return m_player; }

private:
    // Made on first use rather than with the desk, which leaves a test time to set the motions
    // folder.
    MotionLibrary &library()
    {
        if (!m_library)
            m_library = std::make_unique<MotionLibrary>();
        return *m_library;
    }

    RecordingSink &m_sink;
    PadHold &m_hold;
    // Keeps the last name after a disconnect; portName() hides it while the sink is closed.
    QString m_port;
    MotionPlayer m_player;
    MotionRecorder m_recorder;
    std::unique_ptr<MotionLibrary> m_library;
    QString m_recordingName;
};

// The command core without a window or a socket: one hold, the stand-in desk and
// the dispatcher; clients are sessions whose lines are collected.
struct ControlRig
{
    RecordingSink sink{false}; // no port connected yet
    PadHold hold{sink};
    StandInDesk desk{sink, hold};
    ControlDispatcher dispatcher{hold, desk};

    struct Client
    {
        std::unique_ptr<ClientSession> session;
        QList<QByteArray> lines; // what it was sent, without the newlines
        bool closeRequested = false;
    };

    std::unique_ptr<Client> client()
    {
        auto c = std::make_unique<Client>();
        c->session = std::make_unique<ClientSession>(dispatcher);
        // The client lives on the heap, so this pointer stays valid when the unique_ptr is moved
        // out to the caller.
        Client *raw = c.get();
        // Drops the last byte, taken to be the newline: "ok\n" is kept as "ok".
        QObject::connect(c->session.get(), &ClientSession::send,
                         [raw](const QByteArray &line) { raw->lines << line.chopped(1); });
        QObject::connect(c->session.get(), &ClientSession::closeRequested, [raw] { raw->closeRequested = true; });
        return c;
    }

    void connectPort()
    {
        desk.connectPort(QString(), [](const QString &) {});
    }

    // The presses' clock stands still from now on but for advance().
    qint64 clockMs = 0;
    void driveClock()
    {
        dispatcher.presses().setClock([this] { return clockMs; });
    }
    void advance(int ms)
    {
        clockMs += ms;
        dispatcher.presses().look();
    }
};
