/*
 * Lists the pads a fleet's router knows, with the keyboard as one more row, and edits the profile
 * the chosen one drives by. Changes in the router or its source lead to refresh(), which rebuilds
 * the list and ends in chosen(); that fills the profile box, the settings and the bindings table.
 * Edits go the other way, through change() or bound(), which note the old profile for Undo before
 * the router takes the new one. Controls are filled with their signals blocked where filling would
 * otherwise count as an edit. The router may be null, so it is tested before use.
 */
#include "ui/ControllersWindow.h"

#include "input/GamepadMap.h"
#include "input/GamepadRouter.h"
#include "input/KeyMap.h"
#include "input/PadMapper.h"
#include "input/ProfilesFile.h"
#include "motion/MotionLibrary.h"
#include "pad/FrameEncoder.h"
#include "robot/RobotFleet.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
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
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <SDL_gamecontroller.h>

#include <map>
#include <utility>

namespace {

// One window for a fleet, found by the fleet's address. The entries are QPointers because a closed
// window deletes itself: its entry turns null, and the next open() fills it again.
std::map<const RobotFleet *, QPointer<ControllersWindow>> &windows()
{
    static std::map<const RobotFleet *, QPointer<ControllersWindow>> all;
    return all;
}

// A list row's pad: its key, or for one that needs mapping its joystick.
constexpr int KeyRole = Qt::UserRole;
// Set only on rows that need mapping, so whether the value is valid tells such a row from the
// others.
constexpr int UnknownRole = Qt::UserRole + 1;
// The id under which a connected pad's readings arrive; -1 on an unplugged pad and on the
// keyboard.
constexpr int SourceRole = Qt::UserRole + 2;
// A bindings row's input.
constexpr int InputRole = Qt::UserRole;

} // namespace

PadView::PadView(QWidget *parent)
    : QWidget(parent)
    , m_frame(new QTimer(this))
{
    setAccessibleName(tr("Live pad"));
    setMinimumSize(sizeHint());
    // The timer runs once for a drawn frame and is started again only if something moved
    // meanwhile, so a pad at rest costs no wake-ups.
    m_frame->setSingleShot(true);
    m_frame->setInterval(MinFrameMs);
    // What moved during a frame is drawn at its end; a still pad stops the timer.
    connect(m_frame, &QTimer::timeout, this, [this] {
        // Cleared before the repaint is asked for, so a movement during the coming frame is noted
        // afresh.
        if (std::exchange(m_moved, false)) {
            update();
            m_frame->start();
        }
    });
}

// The first reading after a rest is drawn at once. Those that follow within the frame only replace
// the stored one, so ten readings in a frame give one more repaint, with the last of them.
void PadView::show(const GamepadSource::Reading &reading, const PadProfile &profile)
{
    m_reading = reading;
    m_profile = profile;
    if (m_frame->isActive()) {
        m_moved = true;
        return;
    }
    update();
    m_frame->start();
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
    // A copy of the solid pen, so it keeps the palette's text colour.
    QPen dashed = solid;
    dashed.setStyle(Qt::DashLine);
    p.setPen(solid);
    // The sticks: where each is, inside rings for the dead zone and the threshold.
    const auto stick = [&](QPointF centre, int ax, int ay) {
        const double r = 40;
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(centre, r, r);
        p.setPen(dashed);
        // Thresholds are axis values, scaled here to the circle: one of half AxisMax gives a ring
        // of radius 20 inside the 40 of the full travel.
        const double threshold = r * m_profile.stickThreshold() / GamepadMap::AxisMax;
        p.drawEllipse(centre, threshold, threshold);
        const double dead = r * m_profile.deadZone() / GamepadMap::AxisMax;
        if (dead > 0)
            p.drawEllipse(centre, dead, dead);
        // Back to solid before the knob is drawn; the dashed pen would otherwise stay for it and
        // for whatever is painted next.
        p.setPen(solid);
        p.setBrush(lit);
        // An SDL axis runs from -32768 to 32767, so full left on the stick centred at 60 lands on
        // 20, exactly on the ring. SDL's vertical axis grows downwards as the painter's does, so
        // no sign is turned.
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
        // Clamped so that the fill stays inside its bar. It grows upwards from y 100: a trigger
        // half in fills 40 of the 80, from y 60 down.
        const double in = qBound(0.0, double(m_reading.axes[axis]) / GamepadMap::AxisMax, 1.0);
        p.fillRect(QRectF(x, 100 - 80 * in, 16, 80 * in), lit);
        // On the same scale as the fill, so the trigger presses once the fill passes this line: a
        // threshold of a quarter of AxisMax is drawn at y 80.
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
        // Seven boxes to a row: button 9 is in column 2 of the second row, at x 110 and y 144.
        const QRectF box(10 + (i % 7) * 50, 120 + (i / 7) * 24, 46, 20);
        // Bit i of `down` is button i.
        const bool down = (m_reading.down >> i) & 1u;
        // Two brushes, not a colour and a style: the style would become the colour black.
        p.setBrush(down ? QBrush(lit) : QBrush(Qt::NoBrush));
        p.drawRoundedRect(box, 4, 4);
        p.drawText(box, Qt::AlignCenter, PadInput::name(i));
    }
}

// Shows the fleet's window, making it if there is none. The window deletes itself on close, so a
// caller that keeps the pointer needs a QPointer.
ControllersWindow *ControllersWindow::open(RobotFleet &fleet)
{
    // A reference into the map, so the assignment below fills the entry itself and the next call
    // finds the same window.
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
    , m_repeat(new QSpinBox(this))
    , m_toggle(new QCheckBox(tr("Toggle: one press holds, the next lets go"), this))
    , m_enable(new QComboBox(this))
    , m_stick(new QSpinBox(this))
    , m_trigger(new QSpinBox(this))
    , m_deadZone(new QSpinBox(this))
    , m_thresholds(new QWidget(this))
{
    // The window has no parent to delete it. Closing it deletes it, which also clears its entry in
    // windows().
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
    // The box holds the actions as text, and bindByPressing() reads the chosen one back with
    // PadAction::parse(), so an item added here has to be in a form parse() understands.
    for (int b = 0; b < FrameEncoder::PadButtonCount; ++b)
        m_action->addItem(PadAction::pad(b).text());
    for (const char *word : {"neutral", "stop-all", "resume", "stop", "connect", "disconnect", "none"})
        m_action->addItem(QLatin1String(word));
    // Every motion there is now, played on the robot the input drives.
    const MotionLibrary motions;
    // Read once, while the window is built: a motion added later appears when the window is next
    // opened. Motions with an error are left out.
    for (const MotionLibrary::Entry &motion : motions.entries()) {
        if (motion.error.isEmpty())
            m_action->addItem(PadAction{PadAction::Play, -1, motion.name}.text());
    }
    m_note->setWordWrap(true);
    m_undo->setEnabled(false);
    auto *bindRow = new QHBoxLayout;
    bindRow->addWidget(m_action, 1);
    bindRow->addWidget(m_bind);
    bindRow->addWidget(m_undo);
    bindRow->addWidget(m_reset);
    // A binding's repeat and toggle: the chosen row's, or the next one bound.
    m_repeat->setAccessibleName(tr("Repeat"));
    // The value one below the real minimum stands for "off", because a spin box shows its special
    // text at its minimum. Were the shortest repeat 100 ms, 99 would read "off" and be stored as
    // 0.
    m_repeat->setRange(PadBinding::MinRepeatMs - 1, PadBinding::MaxRepeatMs);
    m_repeat->setSingleStep(50);
    m_repeat->setSpecialValueText(tr("off"));
    m_repeat->setSuffix(tr(" ms"));
    m_repeat->setToolTip(tr("While the input is held, the press is sent again this often"));
    m_toggle->setAccessibleName(tr("Toggle"));
    auto *modifierRow = new QHBoxLayout;
    modifierRow->addWidget(new QLabel(tr("Repeat:"), this));
    modifierRow->addWidget(m_repeat);
    modifierRow->addWidget(m_toggle, 1);
    // The profile's own settings.
    m_enable->setAccessibleName(tr("Enable input"));
    m_enable->setToolTip(tr("When set, the pad drives only while this input is held"));
    const auto percent = [this](QSpinBox *box, const QString &name, int min, int max) {
        box->setAccessibleName(name);
        box->setRange(min, max);
        box->setSuffix(QStringLiteral(" %"));
    };
    percent(m_stick, tr("Stick threshold"), PadProfile::MinPercent, PadProfile::MaxPercent);
    percent(m_trigger, tr("Trigger threshold"), PadProfile::MinPercent, PadProfile::MaxPercent);
    // Unlike the two thresholds the dead zone may be 0, which means there is none; the live view
    // then draws no ring for it.
    percent(m_deadZone, tr("Dead zone"), 0, PadProfile::MaxDeadZonePercent);
    auto *enableRow = new QHBoxLayout;
    enableRow->addWidget(new QLabel(tr("Enable:"), this));
    enableRow->addWidget(m_enable, 1);
    // The three boxes and their labels share one widget, so that chosen() can hide them together
    // for the keyboard.
    auto *thresholdRow = new QHBoxLayout(m_thresholds);
    thresholdRow->setContentsMargins(0, 0, 0, 0);
    thresholdRow->addWidget(new QLabel(tr("Stick:"), m_thresholds));
    thresholdRow->addWidget(m_stick);
    thresholdRow->addWidget(new QLabel(tr("Trigger:"), m_thresholds));
    thresholdRow->addWidget(m_trigger);
    thresholdRow->addWidget(new QLabel(tr("Dead zone:"), m_thresholds));
    thresholdRow->addWidget(m_deadZone);
    auto *left = new QVBoxLayout;
    left->addWidget(m_pads, 1);
    left->addWidget(m_notice);
    auto *middle = new QVBoxLayout;
    middle->addLayout(profileRow);
    middle->addWidget(m_view);
    middle->addLayout(mapRow);
    middle->addLayout(bindRow);
    middle->addLayout(modifierRow);
    middle->addLayout(enableRow);
    middle->addWidget(m_thresholds);
    middle->addWidget(m_note);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(middle, 2);
    layout->addWidget(m_bindings, 2);

    // Only these connections need the router when they are made; the slots connected below test it
    // when they run.
    if (m_router) {
        GamepadSource *source = m_router->source();
        connect(m_router, &GamepadRouter::padsChanged, this, &ControllersWindow::refresh);
        connect(source, &GamepadSource::unknownPadsChanged, this, &ControllersWindow::refresh);
        connect(source, &GamepadSource::inputMoved, this, &ControllersWindow::moved);
        connect(source, &GamepadSource::mappingChanged, this, &ControllersWindow::mappingStep);
    }
    connect(m_pads, &QListWidget::currentRowChanged, this, &ControllersWindow::chosen);
    // activated() fires only when the user picks an entry. chosen() clears and refills this box,
    // which would choose profiles by itself with a signal that also follows changes made in code.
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
            // Skipping may have been the last step, so mappingStep() runs right after it: it shows
            // the next prompt or finishes the mapping.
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
        // m_before is empty when there is nothing to take back. It holds one state only, so Undo
        // goes back a single step.
        if (!m_router || !item || !m_before)
            return;
        const QString key = item->data(KeyRole).toString();
        // Content and choice are put back separately: saving restores what the profile held, and
        // choosing restores which profile the pad drives by. For the default profile only the
        // choice is put back.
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
        // Only the pad's choice changes here; the profile it used before is not edited and can be
        // picked again from the box.
        m_router->chooseProfile(item->data(KeyRole).toString(), PadProfile::standardName());
        m_note->setText(tr("The pad drives by the default profile."));
    });
    connect(m_bindings, &QTableWidget::itemSelectionChanged, this, &ControllersWindow::bindingChosen);
    // Gives no input when no row is selected. The repeat and toggle controls then change no
    // profile and only hold the values that bound() will read for the next binding.
    const auto chosenInput = [this]() -> std::optional<int> {
        const QList<QTableWidgetItem *> selected = m_bindings->selectedItems();
        const QVariant input = selected.isEmpty() ? QVariant() : m_bindings->item(selected.first()->row(), 0)->data(InputRole);
        return input.isValid() && input.toInt() >= 0 ? std::optional<int>(input.toInt()) : std::nullopt;
    };
    connect(m_repeat, &QSpinBox::valueChanged, this, [this, chosenInput](int value) {
        // Values below the minimum are the box's "off" and are stored as 0, which means no repeat.
        if (const std::optional<int> input = chosenInput())
            change([&](PadProfile &p) { p.bindings[*input].repeatMs = value < PadBinding::MinRepeatMs ? 0 : value; });
    });
    connect(m_toggle, &QCheckBox::toggled, this, [this, chosenInput](bool on) {
        if (const std::optional<int> input = chosenInput())
            change([&](PadProfile &p) { p.bindings[*input].toggle = on; });
    });
    connect(m_enable, &QComboBox::activated, this, [this] {
        // The "none" entry carries -1, which is stored as it is and means that no input has to be
        // held.
        const int input = m_enable->currentData().toInt();
        change([&](PadProfile &p) {
            // The enable input has no other action.
            if (input >= 0)
                p.bindings.erase(input);
            p.enable = input;
        });
    });
    // Every step of a spin box is a change of its own, and Undo knows only the last: going from 50
    // to 52 by the arrows makes two, and Undo gives 51.
    connect(m_stick, &QSpinBox::valueChanged, this, [this](int v) { change([&](PadProfile &p) { p.stickPercent = v; }); });
    connect(m_trigger, &QSpinBox::valueChanged, this,
            [this](int v) { change([&](PadProfile &p) { p.triggerPercent = v; }); });
    connect(m_deadZone, &QSpinBox::valueChanged, this,
            [this](int v) { change([&](PadProfile &p) { p.deadZonePercent = v; }); });
    connect(m_export, &QPushButton::clicked, this, &ControllersWindow::exportProfile);
    connect(m_import, &QPushButton::clicked, this, &ControllersWindow::importProfiles);
    refresh();
    // Picks up a mapping that is already under way when the window opens. Without a router
    // refresh() does nothing, and this call reaches chosen(), which disables the controls that
    // need a pad.
    mappingStep();
}

// The window may be closed while it waits for a key or a pad's input, so both waits are ended.
// Removing a filter that is not installed does nothing.
ControllersWindow::~ControllersWindow()
{
    if (m_router)
        m_router->cancelTakingInput();
    qApp->removeEventFilter(this);
}

void ControllersWindow::refresh()
{
    if (!m_router)
        return;
    // Noted before clear() destroys the rows. The key finds the same pad again even if its row has
    // moved or its text has changed.
    const QString current = m_pads->currentItem() ? m_pads->currentItem()->data(KeyRole).toString() : QString();
    // Clearing and filling would otherwise run chosen() on a half-built list; it is called once at
    // the end instead.
    QSignalBlocker block(m_pads);
    m_pads->clear();
    int again = -1;
    for (const GamepadRouter::Pad &pad : m_router->knownPads()) {
        // A connected pad shows the robot it drives now, an unplugged one the robot it is bound
        // to.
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
        // This row gets no key, which is why chosen() disables the profile box, Export and the
        // settings for it.
        auto *item = new QListWidgetItem(tr("%1 — needs mapping").arg(pad.name), m_pads);
        item->setData(UnknownRole, pad.instanceId);
    }
    // The keyboard drives the robot of the window that has it.
    auto *keyboard = new QListWidgetItem(tr("Keyboard — the active window's robot — %1")
                                             .arg(m_router->profileOf(GamepadRouter::keyboardKey()).name),
                                         m_pads);
    keyboard->setData(KeyRole, GamepadRouter::keyboardKey());
    keyboard->setData(SourceRole, -1);
    if (current == GamepadRouter::keyboardKey())
        again = m_pads->count() - 1;
    m_notice->setText(unknown.isEmpty() ? QString()
                                        : tr("A pad SDL does not know drives nothing until it is mapped: "
                                             "choose it and press Map this pad."));
    m_notice->setVisible(!unknown.isEmpty());
    // If the pad chosen before is gone, or had no key, the first row is taken. The keyboard row is
    // always added, so there is one.
    m_pads->setCurrentRow(again >= 0 ? again : (m_pads->count() > 0 ? 0 : -1));
    chosen();
}

// Brings the right-hand side in line with the selected row. Besides a click it follows refresh(),
// an import and the end of a mapping, so it has to cope with no row at all.
void ControllersWindow::chosen()
{
    QListWidgetItem *item = m_pads->currentItem();
    const QString key = item ? item->data(KeyRole).toString() : QString();
    const bool unknown = item && item->data(UnknownRole).isValid();
    // Only a pad that needs mapping can be mapped, and only while no other mapping is running.
    m_map->setEnabled(unknown && m_router && !m_router->source()->mapper());
    m_profile->setEnabled(!key.isEmpty());
    m_export->setEnabled(!key.isEmpty());
    m_profile->clear();
    if (!m_router)
        return;
    m_profile->addItems(m_router->profileNames());
    // Without a key the default profile is shown, with the controls that would edit it disabled.
    const PadProfile &profile = key.isEmpty() ? PadProfile::standard() : m_router->profileOf(key);
    m_profile->setCurrentText(profile.name);
    showBindings(profile);
    // The keyboard has no sticks or triggers to picture or to set.
    const bool keyboard = keyboardChosen();
    m_view->setVisible(!keyboard);
    m_thresholds->setVisible(!keyboard);
    for (QWidget *w : std::initializer_list<QWidget *>{m_enable, m_stick, m_trigger, m_deadZone})
        w->setEnabled(!key.isEmpty());
    {
        // setValue() would otherwise reach change() through the spin boxes: merely selecting a pad
        // would write its profile and replace the state kept for Undo.
        const QSignalBlocker blockEnable(m_enable), blockStick(m_stick), blockTrigger(m_trigger), blockDead(m_deadZone);
        m_enable->clear();
        m_enable->addItem(tr("none"), -1);
        // Offers the inputs of the chosen kind only: keys for the keyboard, buttons and axes for a
        // pad. Inputs without a name are left out.
        for (int input = keyboard ? PadInput::FirstKey : 0; input < (keyboard ? PadInput::End : PadInput::Count); ++input) {
            if (const QString name = PadInput::name(input); !name.isEmpty())
                m_enable->addItem(name, input);
        }
        // findData() gives -1 for an input that is not in the list; the box then falls back to its
        // first entry, "none".
        m_enable->setCurrentIndex(std::max(0, m_enable->findData(profile.enableFor(keyboard))));
        m_stick->setValue(profile.stickPercent);
        m_trigger->setValue(profile.triggerPercent);
        m_deadZone->setValue(profile.deadZonePercent);
    }
    const int id = item ? item->data(SourceRole).toInt() : -1;
    // The keyboard and an unplugged pad have no reading to fetch, so the view gets a default one
    // in place of the last pad's.
    m_view->show(id >= 0 ? m_router->source()->reading({PadSource::Gamepad, id}) : GamepadSource::Reading{}, profile);
}

void ControllersWindow::showBindings(const PadProfile &profile)
{
    const QList<QTableWidgetItem *> selected = m_bindings->selectedItems();
    // The input is stored in the first column only, so it is read there whichever cell of the row
    // is selected.
    const QVariant was = selected.isEmpty() ? QVariant() : m_bindings->item(selected.first()->row(), 0)->data(InputRole);
    const bool keyboard = keyboardChosen();
    // Emptying and refilling the table would otherwise report selection changes for rows that are
    // about to go; bindingChosen() runs once at the end.
    QSignalBlocker block(m_bindings);
    m_bindings->setRowCount(0);
    int again = -1;
    const auto add = [&](int input, const QString &action) {
        const int row = m_bindings->rowCount();
        m_bindings->insertRow(row);
        auto *name = new QTableWidgetItem(PadInput::name(input));
        name->setData(InputRole, input);
        m_bindings->setItem(row, 0, name);
        m_bindings->setItem(row, 1, new QTableWidgetItem(action));
        // The row is found again by its input, not its number, because a new binding can move the
        // rows below it.
        if (was.isValid() && was.toInt() == input)
            again = row;
    };
    // The enable input is a setting of the profile and not one of its bindings, so it gets its own
    // row, ahead of them.
    if (const int enable = profile.enableFor(keyboard); enable >= 0)
        add(enable, keyboard ? tr("enable: the keys drive only while it is held")
                             : tr("enable: the pad drives only while it is held"));
    for (const auto &[input, binding] : profile.bindings) {
        // A pad's profile may bind keys too (and the other way round): each shows its own.
        if (PadInput::isKey(input) != keyboard)
            continue;
        // The modifiers follow the action's text: a toggled binding repeated at 500 ms ends in ",
        // toggle, again every 500 ms".
        QString action = binding.action.text();
        if (binding.toggle)
            action += tr(", toggle");
        if (binding.repeatMs > 0)
            action += tr(", again every %1 ms").arg(binding.repeatMs);
        add(input, action);
    }
    if (again >= 0)
        m_bindings->selectRow(again);
    block.unblock();
    bindingChosen();
}

// Copies the selected row's repeat and toggle into the two controls. With no row, or one without a
// binding, they keep their values, which the next binding will take.
void ControllersWindow::bindingChosen()
{
    const QList<QTableWidgetItem *> selected = m_bindings->selectedItems();
    const int input = selected.isEmpty() ? -1 : m_bindings->item(selected.first()->row(), 0)->data(InputRole).toInt();
    const PadBinding *binding = input >= 0 && m_router ? m_router->profileOf(chosenKey()).binding(input) : nullptr;
    if (!binding)
        return;
    // Showing a binding must not count as editing it: without the blockers these two calls would
    // go through change().
    const QSignalBlocker blockRepeat(m_repeat), blockToggle(m_toggle);
    // A repeat of 0 is shown as the box's minimum, which reads "off".
    m_repeat->setValue(binding->repeatMs > 0 ? binding->repeatMs : m_repeat->minimum());
    m_toggle->setChecked(binding->toggle);
}

QString ControllersWindow::chosenKey() const
{
    QListWidgetItem *item = m_pads->currentItem();
    return item ? item->data(KeyRole).toString() : QString();
}

bool ControllersWindow::keyboardChosen() const
{
    return chosenKey() == GamepadRouter::keyboardKey();
}

// The common way for the settings' edits: the profile as it was is kept for Undo, then the router
// applies `edit`. Without a chosen key nothing happens.
void ControllersWindow::change(const std::function<void(PadProfile &)> &edit)
{
    const QString key = chosenKey();
    if (!m_router || key.isEmpty())
        return;
    // Taken before the edit, since the router holds the changed profile afterwards.
    m_before = m_router->profileOf(key);
    m_beforeChoice = m_before->name;
    if (const QString error = m_router->changeProfile(key, edit); !error.isEmpty()) {
        m_note->setText(error);
        // The edit was refused, so there is nothing of it to undo.
        m_before.reset();
        return;
    }
    m_undo->setEnabled(true);
}

void ControllersWindow::moved(PadSource pad)
{
    QListWidgetItem *item = m_pads->currentItem();
    // Readings arrive for whichever pad moves, but only the one in the selected row is drawn, and
    // only while the window is visible.
    if (!m_router || !item || item->data(SourceRole).toInt() != pad.id || !isVisible())
        return;
    m_view->show(m_router->source()->reading(pad), m_router->profileOf(item->data(KeyRole).toString()));
}

// Starts the mapping only; the prompts are shown by mappingStep(), which the source's
// mappingChanged signal calls.
void ControllersWindow::map()
{
    QListWidgetItem *item = m_pads->currentItem();
    if (m_router && item && item->data(UnknownRole).isValid())
        m_router->source()->startMapping(item->data(UnknownRole).toInt());
}

// Shows where the mapping stands: no mapper means none is running, a finished one is handed back
// to the source to be stored, and otherwise the next prompt is shown.
void ControllersWindow::mappingStep()
{
    PadMapper *mapper = m_router ? m_router->source()->mapper() : nullptr;
    m_skip->setVisible(mapper != nullptr);
    m_cancel->setVisible(mapper != nullptr);
    if (!mapper) {
        m_prompt->clear();
        // The Map button was off during the mapping; chosen() decides afresh whether the selected
        // row may use it.
        chosen();
        return;
    }
    if (mapper->done()) {
        const QString error = m_router->source()->finishMapping();
        // Set after finishMapping(): a mappingChanged signal sent during that call would come back
        // here and clear an earlier text.
        m_prompt->setText(error.isEmpty() ? tr("Mapped.") : error);
        return;
    }
    // step() counts from 0, so the first of 20 steps is shown as "1 of 20".
    m_prompt->setText(tr("%1 (%2 of %3)").arg(mapper->prompt().shown()).arg(mapper->step() + 1).arg(PadMapper::stepCount()));
    m_map->setEnabled(false);
}

// Arms the wait for one input, which will get the action in the box. A key is caught by this
// window's event filter, a pad's input by the router, and both end in bound().
void ControllersWindow::bindByPressing()
{
    QListWidgetItem *item = m_pads->currentItem();
    const int id = item ? item->data(SourceRole).toInt() : -1;
    const PadAction action = PadAction::parse(m_action->currentText());
    if (m_router && keyboardChosen()) {
        // The next key pressed in this window is the one.
        m_takingKey = action;
        // On the application, so the key is seen before the focused widget can use it. Pressing
        // Bind again replaces the waiting action, and Qt does not install the same filter twice.
        qApp->installEventFilter(this);
        m_note->setText(tr("Press the key for %1.").arg(action.text()));
        return;
    }
    if (!m_router || id < 0)
        return;
    // Taken now, so the binding goes to the pad chosen at this moment even if another row is
    // selected before the input comes.
    const QString key = item->data(KeyRole).toString();
    m_note->setText(tr("Press the input for %1 on the pad.").arg(action.text()));
    // The router may call back after the window has been closed and deleted; the guarded pointer
    // is null then.
    QPointer<ControllersWindow> self(this);
    m_router->takeNextInput({PadSource::Gamepad, id}, [self, key, action](int input) {
        if (self)
            self->bound(key, input, {action, 0, false});
    });
}

// The last step of both ways to bind. The repeat and toggle in `binding` are overwritten with what
// the controls show now, not with what they showed when Bind was pressed.
void ControllersWindow::bound(const QString &key, int input, PadBinding binding)
{
    if (!m_router)
        return;
    // As the window sets them: the repeat and toggle shown.
    binding.repeatMs = m_repeat->value() < PadBinding::MinRepeatMs ? 0 : m_repeat->value();
    binding.toggle = m_toggle->isChecked();
    m_before = m_router->profileOf(key);
    m_beforeChoice = m_before->name;
    // setBinding() fills this with what the input did before, for the message below.
    PadBinding was;
    const QString error = m_router->setBinding(key, input, binding, &was);
    if (!error.isEmpty()) {
        m_note->setText(error);
        m_before.reset();
        return;
    }
    m_undo->setEnabled(true);
    const PadAction &action = binding.action;
    // A conflict is shown: what the input did before, which it no longer does.
    m_note->setText(was.action.kind == PadAction::None || was.action == action
                        ? tr("%1 now: %2").arg(PadInput::name(input), action.text())
                        : tr("%1 was %2; now %3").arg(PadInput::name(input), was.action.text(), action.text()));
}

// Acts only while a key is awaited, and only on key events for widgets of this window; the rest
// passes on untouched.
bool ControllersWindow::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!m_takingKey || !widget || widget->window() != this
        || (type != QEvent::KeyPress && type != QEvent::ShortcutOverride))
        return false;
    const auto &key = static_cast<const QKeyEvent &>(*event);
    // Qt sends this event ahead of a key press to ask whether a widget wants the key for itself.
    // Accepting it makes the key arrive as a plain press, which is the one taken below.
    if (type == QEvent::ShortcutOverride) {
        // The key is the binding's: no shortcut or button takes it first.
        event->accept();
        return true;
    }
    // Repeats of a key that is still held, such as the one that pushed the Bind button, are
    // swallowed and not taken as the answer.
    if (key.isAutoRepeat())
        return true;
    const PadAction action = *m_takingKey;
    // The wait ends with this key whether or not it can be bound: after a refused one, Bind has to
    // be pressed again.
    m_takingKey.reset();
    qApp->removeEventFilter(this);
    // Both the scan code and the key are handed over; no result means the key is not one of the
    // pad keys, which the message then lists.
    const std::optional<KeyMap::PadKey> padKey = KeyMap::padKey(key.nativeScanCode(), key.key());
    if (!padKey) {
        QStringList keys;
        for (int k = 0; k < KeyMap::KeyCount; ++k)
            keys << PadInput::name(PadInput::FirstKey + k);
        m_note->setText(tr("That key is none of the keyboard's pad keys: %1.").arg(keys.join(QLatin1String(", "))));
        return true;
    }
    // Keys are numbered from 0 in KeyMap and follow FirstKey among the inputs, so key 3 is input
    // FirstKey + 3.
    bound(GamepadRouter::keyboardKey(), PadInput::FirstKey + padKey->key, {action, 0, false});
    // The press is used up here, so the focused widget does not act on it too.
    return true;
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
    // QSaveFile writes beside the target and puts the result in place only on commit(), so a
    // failed export leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(ProfilesFile::composeProfile(profile)) < 0 || !file.commit())
        QMessageBox::warning(this, windowTitle(), tr("Cannot write %1: %2").arg(path, file.errorString()));
}

// Takes what can be read: profiles are saved even if other lines are bad, and the problems are
// gathered into one message.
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
    // If the file could not be read at all, both loops run over an empty list and only the error
    // is shown.
    for (const ProfilesFile::Unreadable &u : read ? read->unreadable : QList<ProfilesFile::Unreadable>{})
        problems << tr("line %1: %2").arg(u.line).arg(u.why);
    for (const PadProfile &profile : read ? read->profiles : QList<PadProfile>{}) {
        // Saved one by one, so a profile the router refuses does not keep out those after it.
        if (const QString why = m_router->saveProfile(profile); !why.isEmpty())
            problems << QStringLiteral("%1: %2").arg(profile.name, why);
    }
    if (!problems.isEmpty())
        QMessageBox::warning(this, windowTitle(), problems.join(u'\n'));
    // Refills the profile box with the new names and shows the chosen pad's profile again, in case
    // the import replaced it.
    chosen();
}
