#pragma once

#include "input/GamepadSource.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class GamepadRouter;
class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;
class QTimer;
class QListWidget;
class QPushButton;
class QTableWidget;
class RobotFleet;

// A live picture of one pad: its buttons light while down, its sticks and triggers
// move, with the profile's threshold and dead zone drawn. It paints only when the
// pad moves, and then at most once a frame (MinFrameMs): a pad reports up to a
// thousand times a second.
class PadView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int MinFrameMs = 17;

    explicit PadView(QWidget *parent = nullptr);
    void show(const GamepadSource::Reading &reading, const PadProfile &profile);
    QSize sizeHint() const override { return {360, 200}; }
    const GamepadSource::Reading &reading() const { return m_reading; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    GamepadSource::Reading m_reading;
    PadProfile m_profile;
    QTimer *m_frame;
    bool m_moved = false; // since the last frame
};

// Tools › Controllers: every pad plugged in or known, its robot and profile, and the
// keyboard's; the chosen pad live, beside what each of its inputs does; a binding's
// repeat and toggle, the profile's enable input, thresholds and dead zone; a guided
// mapping for a pad SDL does not know; profiles exported and imported as files. One
// a fleet.
class ControllersWindow : public QWidget
{
    Q_OBJECT
public:
    static ControllersWindow *open(RobotFleet &fleet);
    // A press it waited for goes back to driving.
    ~ControllersWindow() override;

    QListWidget *padList() const { return m_pads; }
    QComboBox *profileChoice() const { return m_profile; }
    QTableWidget *bindings() const { return m_bindings; }
    PadView *view() const { return m_view; }
    QLabel *mappingPrompt() const { return m_prompt; }
    QComboBox *actionChoice() const { return m_action; }
    QPushButton *bindButton() const { return m_bind; }
    QPushButton *undoButton() const { return m_undo; }
    QPushButton *resetButton() const { return m_reset; }
    QLabel *bindingNote() const { return m_note; }
    QSpinBox *repeatChoice() const { return m_repeat; }
    QCheckBox *toggleChoice() const { return m_toggle; }
    QComboBox *enableChoice() const { return m_enable; }
    QSpinBox *stickChoice() const { return m_stick; }
    QSpinBox *triggerChoice() const { return m_trigger; }
    QSpinBox *deadZoneChoice() const { return m_deadZone; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit ControllersWindow(RobotFleet &fleet);
    void refresh();
    void chosen();
    void showBindings(const PadProfile &profile);
    void moved(PadSource pad);
    void map();
    void mappingStep();
    void exportProfile();
    void importProfiles();
    void bindByPressing();
    void bound(const QString &key, int input, PadBinding binding);
    // The chosen row's key, empty for none.
    QString chosenKey() const;
    bool keyboardChosen() const;
    // The binding chosen in the table: its repeat and toggle shown.
    void bindingChosen();
    // Changes the chosen pad's profile (a copy of the default first).
    void change(const std::function<void(PadProfile &)> &edit);

    QPointer<GamepadRouter> m_router;
    QListWidget *m_pads;
    QComboBox *m_profile;
    QTableWidget *m_bindings;
    PadView *m_view;
    QLabel *m_notice;
    QLabel *m_prompt;
    QPushButton *m_map;
    QPushButton *m_skip;
    QPushButton *m_cancel;
    QPushButton *m_export;
    QPushButton *m_import;
    QComboBox *m_action;
    QPushButton *m_bind;
    QPushButton *m_undo;
    QPushButton *m_reset;
    QLabel *m_note;
    QSpinBox *m_repeat;
    QCheckBox *m_toggle;
    QComboBox *m_enable;
    QSpinBox *m_stick;
    QSpinBox *m_trigger;
    QSpinBox *m_deadZone;
    QWidget *m_thresholds;
    // Waiting for a key to bind to this action.
    std::optional<PadAction> m_takingKey;
    // What the pad's profile was before the last binding, for Undo.
    std::optional<PadProfile> m_before;
    QString m_beforeChoice;
};
