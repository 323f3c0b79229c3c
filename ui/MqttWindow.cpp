/*
 * Edits the room's MQTT settings and shows in words how the connection stands. The room holds the
 * settings in force, and the fields are a draft of them: load() fills the fields from the room,
 * and save() checks them, writes the files, hands the result to the room and loads again. The
 * state line takes a separate path, through showState(), which runs whenever the room reports a
 * change. One window serves the whole program through offer(), so what is typed has to survive
 * room changes but is replaced each time the window is shown.
 */
#include "ui/MqttWindow.h"

#include "broker/MqttRoom.h"
#include "broker/MqttTopics.h"
#include "settings/AppFiles.h"

#include <QCoreApplication>
#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <memory>

MqttWindow::MqttWindow(MqttRoom &room, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_room(room)
{
    setObjectName(QStringLiteral("MqttWindow"));
    setWindowTitle(QCoreApplication::translate("MqttWindow", "MQTT"));
    const auto field = [this](const char *name) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(name));
        return edit;
    };
    m_on = new QCheckBox(QCoreApplication::translate("MqttWindow", "Join the broker"), this);
    m_on->setObjectName(QStringLiteral("MqttOnCB"));
    m_address = field("MqttAddressEF");
    m_address->setPlaceholderText(QCoreApplication::translate("MqttWindow", "mqtt://HOST[:PORT] or mqtts://HOST[:PORT]"));
    // The hint is the address's whole form: the field shows all of it, with room for the
    // frame, the line edit's own margin on each side and the cursor.
    const int frame = m_address->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, m_address);
    const QMargins margins = m_address->textMargins();
    // The placeholder has to be set before this, since its text is what is measured. With a hint
    // 300 pixels wide, a frame of 1 and no text margins, the width is 300 + 2 + 0 + 6 = 308.
    m_address->setMinimumWidth(m_address->fontMetrics().horizontalAdvance(m_address->placeholderText()) + 2 * frame
                               + margins.left() + margins.right() + 2 * 2 + 2);
    m_user = field("MqttUserEF");
    m_password = field("MqttPasswordEF");
    m_password->setEchoMode(QLineEdit::Password);
    m_caFile = field("MqttCaFileEF");
    m_prefix = field("MqttPrefixEF");
    // The default is a hint and not a value: a field left blank is read by save() as an empty
    // prefix, not as this text.
    m_prefix->setPlaceholderText(MqttTopics::defaultPrefix());
    m_stopTopic = field("MqttStopTopicEF");
    m_stopTopic->setPlaceholderText(QLatin1String(MqttTopics::DefaultStopTopic));
    m_drive = new QCheckBox(QCoreApplication::translate("MqttWindow", "let the broker drive the robots"), this);
    m_drive->setObjectName(QStringLiteral("MqttDriveCB"));
    m_traffic = new QCheckBox(tr("publish each robot's traffic (PREFIX/ROBOT/traffic)"), this);
    m_traffic->setObjectName(QStringLiteral("MqttTrafficCB"));
    m_state = new QLabel(this);
    m_state->setObjectName(QStringLiteral("MqttStateLabel"));
    m_state->setWordWrap(true);
    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("MqttProblemLabel"));
    m_problem->setWordWrap(true);

    auto *browse = new QPushButton(QCoreApplication::translate("MqttWindow", "Choose…"), this);
    browse->setObjectName(QStringLiteral("MqttCaFilePB"));
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, QCoreApplication::translate("MqttWindow", "CA file"), m_caFile->text(),
                                                          QCoreApplication::translate("MqttWindow", "Certificates (*.pem *.crt);;All files (*)"));
        // A cancelled dialog gives an empty path, and the field then keeps what it had.
        if (!path.isEmpty())
            m_caFile->setText(path);
    });
    auto *ca = new QHBoxLayout;
    ca->addWidget(m_caFile);
    ca->addWidget(browse);
    auto *apply = new QPushButton(QCoreApplication::translate("MqttWindow", "Save and Apply"), this);
    apply->setObjectName(QStringLiteral("MqttApplyPB"));
    // The button drops save()'s result; a failure reaches the user through the problem label.
    connect(apply, &QPushButton::clicked, this, &MqttWindow::save);

    auto *form = new QFormLayout;
    form->addRow(m_on);
    form->addRow(QCoreApplication::translate("MqttWindow", "Broker"), m_address);
    form->addRow(QCoreApplication::translate("MqttWindow", "User name"), m_user);
    form->addRow(QCoreApplication::translate("MqttWindow", "Password"), m_password);
    form->addRow(QCoreApplication::translate("MqttWindow", "CA file (TLS)"), ca);
    form->addRow(QCoreApplication::translate("MqttWindow", "Topic prefix"), m_prefix);
    form->addRow(QCoreApplication::translate("MqttWindow", "Room-wide stop"), m_stopTopic);
    form->addRow(m_drive);
    form->addRow(m_traffic);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_problem);
    layout->addWidget(m_state);
    layout->addWidget(apply, 0, Qt::AlignRight);

    // The state line follows the room, but the fields do not: calling load() here would overwrite
    // what the user is typing.
    connect(&m_room, &MqttRoom::changed, this, &MqttWindow::showState);
    load();
    showState();
}

// Finds the menu item by its object name and does nothing when the window is null or has no such
// item. The window shown is shared by all calls, so it keeps the room and parent of whichever item
// was triggered first.
void MqttWindow::offer(MqttRoom &room, QWidget *window, QWidget *owner)
{
    QAction *item = window ? window->findChild<QAction *>(QStringLiteral("ToolsMqtt")) : nullptr;
    if (!item)
        return;
    // One window for the room, whichever robot's window asked for it.
    static QPointer<MqttWindow> shown;
    // The menu item may outlive the parent, so the parent is held weakly; if it is gone by then,
    // the broker window is made without one.
    QPointer<QWidget> parent(owner ? owner : window);
    // The room is the connection's context: when it is destroyed the connection goes too, and the
    // captured reference is not used after that.
    QObject::connect(item, &QAction::triggered, &room, [&room, parent] {
        // The pointer turns null when the parent deletes the window, so the next use of the menu
        // makes a new one.
        if (!shown)
            shown = new MqttWindow(room, parent);
        // Showing a window that is already open does not bring it forward, hence the raise and the
        // activation after it.
        shown->show();
        shown->raise();
        shown->activateWindow();
    });
}

// Refreshes everything before the window appears, so edits left unsaved when it was last closed do
// not come back looking like the settings in force.
void MqttWindow::showEvent(QShowEvent *event)
{
    load();
    showState();
    QWidget::showEvent(event);
}

void MqttWindow::load()
{
    const MqttSettings s = m_room.settings();
    m_on->setChecked(s.on);
    m_address->setText(s.address);
    m_user->setText(s.user);
    m_password->clear();
    // The password is never shown; an empty field keeps the one there is.
    m_password->setPlaceholderText(s.password.isEmpty() ? QString() : QCoreApplication::translate("MqttWindow", "(kept; type to change)"));
    m_caFile->setText(s.caFile);
    m_prefix->setText(s.prefix);
    m_stopTopic->setText(s.stopTopic);
    m_drive->setChecked(s.drive);
    m_traffic->setChecked(s.traffic);
    m_problem->clear();
}

// Starts from a copy of the room's settings, so the password survives when it is not retyped. The
// order matters: check, then write, then apply. Whichever step fails, the room still runs on its
// old settings and the fields keep what was typed.
bool MqttWindow::save()
{
    MqttSettings s = m_room.settings();
    s.on = m_on->isChecked();
    s.address = m_address->text().trimmed();
    s.user = m_user->text();
    // Without a user name the password is dropped, even one just typed. With a user name, a typed
    // password replaces the old one and an empty field keeps it. Neither is trimmed, since spaces
    // may belong to them.
    if (!m_password->text().isEmpty() || s.user.isEmpty())
        s.password = s.user.isEmpty() ? QString() : m_password->text();
    s.caFile = m_caFile->text().trimmed();
    s.prefix = m_prefix->text().trimmed();
    s.stopTopic = m_stopTopic->text().trimmed();
    s.drive = m_drive->isChecked();
    s.traffic = m_traffic->isChecked();
    // An address that does not parse is not reported here; it goes on unchanged to the check by
    // problem() below.
    if (const std::optional<MqttAddress> a = MqttAddress::parse(s.address)) {
        if (!a->user.isEmpty() || !a->password.isEmpty()) {
            m_problem->setText(QCoreApplication::translate("MqttWindow", "Give the user name and password in their own fields."));
            return false;
        }
        s.address = a->shown();
    }
    // A problem is let through only when MQTT is off and the address is blank, so the user can
    // switch it off and clear the field. Off with a malformed address is still refused.
    if (const QString problem = s.problem(); !problem.isEmpty() && (s.on || !s.address.isEmpty())) {
        m_problem->setText(problem);
        return false;
    }
    const QString settings = AppFiles::settingsFile();
    // With no settings file there is nowhere to write, and the settings are applied all the same.
    // The password goes to a path of its own, apart from the rest.
    if (!settings.isEmpty() && !s.write(AppFiles::mqtt(settings), AppFiles::mqttPassword(settings))) {
        m_problem->setText(QCoreApplication::translate("MqttWindow", "The MQTT settings could not be saved beside %1.").arg(settings));
        return false;
    }
    m_problem->clear();
    m_room.apply(s);
    // Reading back shows the address in the form it was saved in and empties the password field.
    load();
    return true;
}

// Turns the room's state name into a sentence. The names compared here must match those of
// MqttRoom::stateName(): one that is not listed falls to the last branch and reads as a lost
// connection.
void MqttWindow::showState()
{
    const QString state = m_room.stateName();
    QString text;
    if (state == QLatin1String("off"))
        text = QCoreApplication::translate("MqttWindow", "Off.");
    else if (state == QLatin1String("connected") && !m_room.problem().isEmpty())
        text = QCoreApplication::translate("MqttWindow", "Connected to %1, but %2.").arg(m_room.settings().address, m_room.problemWords().shown());
    else if (state == QLatin1String("connected"))
        text = QCoreApplication::translate("MqttWindow", "Connected to %1.").arg(m_room.settings().address);
    else if (state == QLatin1String("connecting"))
        text = QCoreApplication::translate("MqttWindow", "Connecting to %1…").arg(m_room.settings().address);
    else if (state == QLatin1String("refused"))
        text = QCoreApplication::translate("MqttWindow", "Refused: %1.").arg(m_room.words());
    else
        text = QCoreApplication::translate("MqttWindow", "Lost: %1; trying again.").arg(m_room.words());
    m_state->setText(text);
}
