#include "ui/ControllersWindow.h"

#include "input/GamepadMap.h"
#include "input/GamepadRouter.h"
#include "input/PadMapper.h"
#include "input/ProfilesFile.h"
#include "pad/FrameEncoder.h"
#include "robot/RobotFleet.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QTableWidget>
#include <QVBoxLayout>

#include <SDL_gamecontroller.h>

#include <map>

namespace {

std::map<const RobotFleet *, QPointer<ControllersWindow>> &windows()
{
    static std::map<const RobotFleet *, QPointer<ControllersWindow>> all;
    return all;
}

// A list row's pad: its key, or for one that needs mapping its joystick.
constexpr int KeyRole = Qt::UserRole;
constexpr int UnknownRole = Qt::UserRole + 1;
constexpr int SourceRole = Qt::UserRole + 2;

} // namespace

PadView::PadView(QWidget *parent)
    : QWidget(parent)
{
    setAccessibleName(tr("Live pad"));
    setMinimumSize(sizeHint());
}

void PadView::show(const GamepadSource::Reading &reading, const PadProfile &profile)
{
    m_reading = reading;
    m_profile = profile;
    update();
}

void PadView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette &pal = palette();
    const QColor lit = pal.color(QPalette::Highlight);
    // Only the line's style changes below, never its colour: a bare Qt::DashLine pen is
    // black, which a dark palette's window hides.
    const QPen solid(pal.color(QPalette::WindowText));
    QPen dashed = solid;
    dashed.setStyle(Qt::DashLine);
    p.setPen(solid);
    // The sticks: where each is, inside rings for the dead zone and the threshold.
    const auto stick = [&](QPointF centre, int ax, int ay) {
        const double r = 40;
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(centre, r, r);
        p.setPen(dashed);
        const double threshold = r * m_profile.stickThreshold() / GamepadMap::AxisMax;
        p.drawEllipse(centre, threshold, threshold);
        const double dead = r * m_profile.deadZone() / GamepadMap::AxisMax;
        if (dead > 0)
            p.drawEllipse(centre, dead, dead);
        p.setPen(solid);
        p.setBrush(lit);
        const QPointF at(centre.x() + r * m_reading.axes[ax] / 32768.0, centre.y() + r * m_reading.axes[ay] / 32768.0);
        p.drawEllipse(at, 6, 6);
    };
    stick({60, 60}, SDL_CONTROLLER_AXIS_LEFTX, SDL_CONTROLLER_AXIS_LEFTY);
    stick({160, 60}, SDL_CONTROLLER_AXIS_RIGHTX, SDL_CONTROLLER_AXIS_RIGHTY);
    // The triggers: how far in, and the line past which they press.
    const auto trigger = [&](double x, int axis) {
        const QRectF bar(x, 20, 16, 80);
        p.setBrush(Qt::NoBrush);
        p.drawRect(bar);
        const double in = qBound(0.0, double(m_reading.axes[axis]) / GamepadMap::AxisMax, 1.0);
        p.fillRect(QRectF(x, 100 - 80 * in, 16, 80 * in), lit);
        const double line = 100 - 80.0 * m_profile.triggerThreshold() / GamepadMap::AxisMax;
        p.drawLine(QPointF(x - 3, line), QPointF(x + 19, line));
    };
    trigger(230, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    trigger(260, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    // Every button, lit while down.
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.7);
    p.setFont(small);
    for (int i = 0; i < PadInput::ButtonCount; ++i) {
        const QRectF box(10 + (i % 7) * 50, 120 + (i / 7) * 24, 46, 20);
        const bool down = (m_reading.down >> i) & 1u;
        // Two brushes, not a colour and a style: the style would become the colour black.
        p.setBrush(down ? QBrush(lit) : QBrush(Qt::NoBrush));
        p.drawRoundedRect(box, 4, 4);
        p.drawText(box, Qt::AlignCenter, PadInput::name(i));
    }
}

ControllersWindow *ControllersWindow::open(RobotFleet &fleet)
{
    QPointer<ControllersWindow> &window = windows()[&fleet];
    if (!window)
        window = new ControllersWindow(fleet);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

ControllersWindow::ControllersWindow(RobotFleet &fleet)
    : QWidget(nullptr, Qt::Window)
    , m_router(GamepadRouter::of(fleet))
    , m_pads(new QListWidget(this))
    , m_profile(new QComboBox(this))
    , m_bindings(new QTableWidget(0, 2, this))
    , m_view(new PadView(this))
    , m_notice(new QLabel(this))
    , m_prompt(new QLabel(this))
    , m_map(new QPushButton(tr("Map this pad…"), this))
    , m_skip(new QPushButton(tr("Skip"), this))
    , m_cancel(new QPushButton(tr("Cancel"), this))
    , m_export(new QPushButton(tr("Export…"), this))
    , m_import(new QPushButton(tr("Import…"), this))
    , m_action(new QComboBox(this))
    , m_bind(new QPushButton(tr("Bind by pressing…"), this))
    , m_undo(new QPushButton(tr("Undo"), this))
    , m_reset(new QPushButton(tr("Reset to default"), this))
    , m_note(new QLabel(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromUtf8("コントローラー"));
    m_pads->setAccessibleName(tr("Pads"));
    m_profile->setAccessibleName(tr("Profile"));
    m_bindings->setAccessibleName(tr("Bindings"));
    m_bindings->setHorizontalHeaderLabels({tr("Input"), tr("Action")});
    m_bindings->horizontalHeader()->setStretchLastSection(true);
    m_bindings->verticalHeader()->hide();
    m_bindings->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_notice->setWordWrap(true);
    m_prompt->setWordWrap(true);

    auto *profileRow = new QHBoxLayout;
    profileRow->addWidget(new QLabel(tr("Profile:"), this));
    profileRow->addWidget(m_profile, 1);
    profileRow->addWidget(m_export);
    profileRow->addWidget(m_import);
    auto *mapRow = new QHBoxLayout;
    mapRow->addWidget(m_prompt, 1);
    mapRow->addWidget(m_map);
    mapRow->addWidget(m_skip);
    mapRow->addWidget(m_cancel);
    m_action->setAccessibleName(tr("Action"));
    for (int b = 0; b < FrameEncoder::PadButtonCount; ++b)
        m_action->addItem(PadAction::pad(b).text());
    for (const char *word : {"neutral", "stop-all", "resume", "stop", "connect", "disconnect", "none"})
        m_action->addItem(QLatin1String(word));
    m_note->setWordWrap(true);
    m_undo->setEnabled(false);
    auto *bindRow = new QHBoxLayout;
    bindRow->addWidget(m_action, 1);
    bindRow->addWidget(m_bind);
    bindRow->addWidget(m_undo);
    bindRow->addWidget(m_reset);
    auto *left = new QVBoxLayout;
    left->addWidget(m_pads, 1);
    left->addWidget(m_notice);
    auto *middle = new QVBoxLayout;
    middle->addLayout(profileRow);
    middle->addWidget(m_view);
    middle->addLayout(mapRow);
    middle->addLayout(bindRow);
    middle->addWidget(m_note);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(middle, 2);
    layout->addWidget(m_bindings, 2);

    if (m_router) {
        GamepadSource *source = m_router->source();
        connect(m_router, &GamepadRouter::padsChanged, this, &ControllersWindow::refresh);
        connect(source, &GamepadSource::unknownPadsChanged, this, &ControllersWindow::refresh);
        connect(source, &GamepadSource::inputMoved, this, &ControllersWindow::moved);
        connect(source, &GamepadSource::mappingChanged, this, &ControllersWindow::mappingStep);
    }
    connect(m_pads, &QListWidget::currentRowChanged, this, &ControllersWindow::chosen);
    connect(m_profile, &QComboBox::activated, this, [this] {
        QListWidgetItem *item = m_pads->currentItem();
        if (!m_router || !item || item->data(KeyRole).toString().isEmpty())
            return;
        if (const QString error = m_router->chooseProfile(item->data(KeyRole).toString(), m_profile->currentText());
            !error.isEmpty())
            QMessageBox::warning(this, windowTitle(), error);
    });
    connect(m_map, &QPushButton::clicked, this, &ControllersWindow::map);
    connect(m_skip, &QPushButton::clicked, this, [this] {
        if (m_router && m_router->source()->mapper()) {
            m_router->source()->mapper()->skip();
            mappingStep();
        }
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_router)
            m_router->source()->cancelMapping();
    });
    connect(m_bind, &QPushButton::clicked, this, &ControllersWindow::bindByPressing);
    connect(m_undo, &QPushButton::clicked, this, [this] {
        QListWidgetItem *item = m_pads->currentItem();
        if (!m_router || !item || !m_before)
            return;
        const QString key = item->data(KeyRole).toString();
        if (m_before->name != PadProfile::standardName())
            m_router->saveProfile(*m_before);
        m_router->chooseProfile(key, m_beforeChoice);
        m_before.reset();
        m_undo->setEnabled(false);
        m_note->setText(tr("Undone."));
    });
    connect(m_reset, &QPushButton::clicked, this, [this] {
        QListWidgetItem *item = m_pads->currentItem();
        if (!m_router || !item || item->data(KeyRole).toString().isEmpty())
            return;
        m_router->chooseProfile(item->data(KeyRole).toString(), PadProfile::standardName());
        m_note->setText(tr("The pad drives by the default profile."));
    });
    connect(m_export, &QPushButton::clicked, this, &ControllersWindow::exportProfile);
    connect(m_import, &QPushButton::clicked, this, &ControllersWindow::importProfiles);
    refresh();
    mappingStep();
}

ControllersWindow::~ControllersWindow()
{
    if (m_router)
        m_router->cancelTakingInput();
}

void ControllersWindow::refresh()
{
    if (!m_router)
        return;
    const QString current = m_pads->currentItem() ? m_pads->currentItem()->data(KeyRole).toString() : QString();
    QSignalBlocker block(m_pads);
    m_pads->clear();
    int again = -1;
    for (const GamepadRouter::Pad &pad : m_router->knownPads()) {
        const QString robot = pad.connected ? pad.drives : pad.boundTo;
        auto *item = new QListWidgetItem(QStringLiteral("%1 — %2 — %3%4")
                                             .arg(pad.name, robot.isEmpty() ? tr("no robot") : robot, pad.profile,
                                                  pad.connected ? QString() : tr(" (unplugged)")),
                                         m_pads);
        item->setData(KeyRole, pad.key);
        item->setData(SourceRole, pad.connected ? pad.source.id : -1);
        if (pad.key == current)
            again = m_pads->count() - 1;
    }
    const QList<GamepadSource::UnknownPad> unknown = m_router->source()->unknownPads();
    for (const GamepadSource::UnknownPad &pad : unknown) {
        auto *item = new QListWidgetItem(tr("%1 — needs mapping").arg(pad.name), m_pads);
        item->setData(UnknownRole, pad.instanceId);
    }
    m_notice->setText(unknown.isEmpty() ? QString()
                                        : tr("A pad SDL does not know drives nothing until it is mapped: "
                                             "choose it and press Map this pad."));
    m_notice->setVisible(!unknown.isEmpty());
    m_pads->setCurrentRow(again >= 0 ? again : (m_pads->count() > 0 ? 0 : -1));
    chosen();
}

void ControllersWindow::chosen()
{
    QListWidgetItem *item = m_pads->currentItem();
    const QString key = item ? item->data(KeyRole).toString() : QString();
    const bool unknown = item && item->data(UnknownRole).isValid();
    m_map->setEnabled(unknown && m_router && !m_router->source()->mapper());
    m_profile->setEnabled(!key.isEmpty());
    m_export->setEnabled(!key.isEmpty());
    m_profile->clear();
    if (!m_router)
        return;
    m_profile->addItems(m_router->profileNames());
    const PadProfile &profile = key.isEmpty() ? PadProfile::standard() : m_router->profileOf(key);
    m_profile->setCurrentText(profile.name);
    showBindings(profile);
    const int id = item ? item->data(SourceRole).toInt() : -1;
    m_view->show(id >= 0 ? m_router->source()->reading({PadSource::Gamepad, id}) : GamepadSource::Reading{}, profile);
}

void ControllersWindow::showBindings(const PadProfile &profile)
{
    m_bindings->setRowCount(0);
    const auto add = [&](const QString &input, const QString &action) {
        const int row = m_bindings->rowCount();
        m_bindings->insertRow(row);
        m_bindings->setItem(row, 0, new QTableWidgetItem(input));
        m_bindings->setItem(row, 1, new QTableWidgetItem(action));
    };
    if (profile.enable >= 0)
        add(PadInput::name(profile.enable), tr("enable: the pad drives only while it is held"));
    for (const auto &[input, binding] : profile.bindings) {
        QString action = binding.action.text();
        if (binding.toggle)
            action += tr(", toggle");
        if (binding.repeatMs > 0)
            action += tr(", again every %1 ms").arg(binding.repeatMs);
        add(PadInput::name(input), action);
    }
}

void ControllersWindow::moved(PadSource pad)
{
    QListWidgetItem *item = m_pads->currentItem();
    if (!m_router || !item || item->data(SourceRole).toInt() != pad.id || !isVisible())
        return;
    m_view->show(m_router->source()->reading(pad), m_router->profileOf(item->data(KeyRole).toString()));
}

void ControllersWindow::map()
{
    QListWidgetItem *item = m_pads->currentItem();
    if (m_router && item && item->data(UnknownRole).isValid())
        m_router->source()->startMapping(item->data(UnknownRole).toInt());
}

void ControllersWindow::mappingStep()
{
    PadMapper *mapper = m_router ? m_router->source()->mapper() : nullptr;
    m_skip->setVisible(mapper != nullptr);
    m_cancel->setVisible(mapper != nullptr);
    if (!mapper) {
        m_prompt->clear();
        chosen();
        return;
    }
    if (mapper->done()) {
        const QString error = m_router->source()->finishMapping();
        m_prompt->setText(error.isEmpty() ? tr("Mapped.") : error);
        return;
    }
    m_prompt->setText(tr("%1 (%2 of %3)").arg(mapper->prompt()).arg(mapper->step() + 1).arg(PadMapper::stepCount()));
    m_map->setEnabled(false);
}

void ControllersWindow::bindByPressing()
{
    QListWidgetItem *item = m_pads->currentItem();
    const int id = item ? item->data(SourceRole).toInt() : -1;
    if (!m_router || id < 0)
        return;
    const QString key = item->data(KeyRole).toString();
    const PadAction action = PadAction::parse(m_action->currentText());
    m_note->setText(tr("Press the input for %1 on the pad.").arg(action.text()));
    QPointer<ControllersWindow> self(this);
    m_router->takeNextInput({PadSource::Gamepad, id}, [self, key, action](int input) {
        if (!self || !self->m_router)
            return;
        self->m_before = self->m_router->profileOf(key);
        self->m_beforeChoice = self->m_before->name;
        PadBinding was;
        const QString error = self->m_router->setBinding(key, input, {action, 0, false}, &was);
        if (!error.isEmpty()) {
            self->m_note->setText(error);
            self->m_before.reset();
            return;
        }
        self->m_undo->setEnabled(true);
        // A conflict is shown: what the input did before, which it no longer does.
        self->m_note->setText(
            was.action.kind == PadAction::None || was.action == action
                ? tr("%1 now: %2").arg(PadInput::name(input), action.text())
                : tr("%1 was %2; now %3").arg(PadInput::name(input), was.action.text(), action.text()));
    });
}

void ControllersWindow::exportProfile()
{
    QListWidgetItem *item = m_pads->currentItem();
    if (!m_router || !item)
        return;
    const PadProfile &profile = m_router->profileOf(item->data(KeyRole).toString());
    const QString path =
        QFileDialog::getSaveFileName(this, tr("Export profile"), profile.name + QStringLiteral(".padprofile"));
    if (path.isEmpty())
        return;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(ProfilesFile::composeProfile(profile)) < 0 || !file.commit())
        QMessageBox::warning(this, windowTitle(), tr("Cannot write %1: %2").arg(path, file.errorString()));
}

void ControllersWindow::importProfiles()
{
    if (!m_router)
        return;
    const QString path = QFileDialog::getOpenFileName(this, tr("Import profiles"));
    if (path.isEmpty())
        return;
    QString error;
    const std::optional<ProfilesFile::Contents> read = ProfilesFile::read(path, &error);
    QStringList problems;
    if (!read)
        problems << error;
    for (const ProfilesFile::Unreadable &u : read ? read->unreadable : QList<ProfilesFile::Unreadable>{})
        problems << tr("line %1: %2").arg(u.line).arg(u.why);
    for (const PadProfile &profile : read ? read->profiles : QList<PadProfile>{}) {
        if (const QString why = m_router->saveProfile(profile); !why.isEmpty())
            problems << QStringLiteral("%1: %2").arg(profile.name, why);
    }
    if (!problems.isEmpty())
        QMessageBox::warning(this, windowTitle(), problems.join(u'\n'));
    chosen();
}
