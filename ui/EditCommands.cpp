/*
 * Routes the edit actions to the text control in use and keeps their enabled state in step with
 * it. follow() picks the target on each focus change and watches its signals; refresh() turns the
 * target's state into enabled flags; a triggered action goes through apply() to the target and
 * then refreshes. The target is a guarded pointer, so every step has to cope with it being null.
 */
#include "ui/EditCommands.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

// The focused control's abilities, whatever kind of text control it is.
struct TextState
{
    // The defaults describe "no text control", for which refresh() disables every action.
    bool exists = false;
    bool readOnly = true;
    bool undo = false;
    bool selection = false;
    bool text = false;
};

// Serves both QPlainTextEdit and QTextEdit, which offer the same calls but share no base class
// that declares them.
template<class Edit> TextState documentState(Edit *e)
{
    return TextState{true, e->isReadOnly(), e->document()->isUndoAvailable(), e->textCursor().hasSelection(),
                     !e->document()->isEmpty()};
}

TextState stateOf(QWidget *w)
{
    if (auto *e = qobject_cast<QPlainTextEdit *>(w))
        return documentState(e);
    if (auto *e = qobject_cast<QTextEdit *>(w))
        return documentState(e);
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return TextState{true, e->isReadOnly(), e->isUndoAvailable(), e->hasSelectedText(), !e->text().isEmpty()};
    return {};
}

bool clipboardHasText()
{
    const QClipboard *c = QGuiApplication::clipboard();
    return c && !c->text().isEmpty();
}

template<class Edit> void removeSelection(Edit *e)
{
    // textCursor() returns a copy, so the changed cursor has to be set back for the control to
    // show it.
    QTextCursor cursor = e->textCursor();
    cursor.removeSelectedText();
    e->setTextCursor(cursor);
}

// fn is a generic lambda, compiled once per control type; for a null or other widget nothing
// happens.
template<class Fn> void apply(QWidget *w, Fn &&fn)
{
    if (auto *e = qobject_cast<QPlainTextEdit *>(w))
        fn(e);
    else if (auto *e = qobject_cast<QTextEdit *>(w))
        fn(e);
    else if (auto *e = qobject_cast<QLineEdit *>(w))
        fn(e);
}

} // namespace

EditCommands::EditCommands(const Actions &actions, QObject *parent)
    : QObject(parent)
    , m_actions(actions)
{
    auto on = [this](QAction *action, auto &&fn) {
        connect(action, &QAction::triggered, this, [this, fn] {
            // m_target is read when the action fires, so these connections made once serve
            // whichever control is current.
            apply(m_target, fn);
            refresh();
        });
    };
    on(m_actions.undo, [](auto *e) { e->undo(); });
    on(m_actions.cut, [](auto *e) { e->cut(); });
    on(m_actions.copy, [](auto *e) { e->copy(); });
    on(m_actions.paste, [](auto *e) { e->paste(); });
    on(m_actions.clear, [](auto *e) {
        // Must be decided at compile time: QLineEdit has no textCursor(), so removeSelection would
        // not compile for it. del() removes the selection if there is one.
        if constexpr (std::is_same_v<std::remove_pointer_t<decltype(e)>, QLineEdit>)
            e->del();
        else
            removeSelection(e);
    });
    on(m_actions.selectAll, [](auto *e) { e->selectAll(); });

    if (qApp) {
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { follow(now); });
        if (QClipboard *c = QGuiApplication::clipboard())
            connect(c, &QClipboard::dataChanged, this, &EditCommands::refresh);
        // focusChanged tells only of later changes, so a control that already has the focus is
        // picked up here.
        follow(QApplication::focusWidget());
    } else {
        refresh();
    }
}

void EditCommands::follow(QWidget *focus)
{
    // Menus take the focus while open; keep acting on the control the user was in.
    if (focus && !stateOf(focus).exists && m_target && focus->window() != m_target->window())
        return;
    // Without this, controls left behind would go on triggering refreshes, and returning to one
    // would connect it twice.
    for (auto &c : m_watch)
        disconnect(c);
    m_target = stateOf(focus).exists ? focus : nullptr;
    auto watch = [this](auto *e, auto selectionSignal, auto textSignal) {
        m_watch[0] = connect(e, selectionSignal, this, &EditCommands::refresh);
        m_watch[1] = connect(e, textSignal, this, &EditCommands::refresh);
        // Guarded pointers are cleared before destroyed is emitted, so this refresh finds no
        // target and disables everything.
        m_watch[2] = connect(e, &QObject::destroyed, this, &EditCommands::refresh);
    };
    if (auto *e = qobject_cast<QPlainTextEdit *>(m_target))
        watch(e, &QPlainTextEdit::selectionChanged, &QPlainTextEdit::textChanged);
    else if (auto *e = qobject_cast<QTextEdit *>(m_target))
        watch(e, &QTextEdit::selectionChanged, &QTextEdit::textChanged);
    else if (auto *e = qobject_cast<QLineEdit *>(m_target))
        watch(e, &QLineEdit::selectionChanged, &QLineEdit::textChanged);
    refresh();
}

void EditCommands::refresh()
{
    const TextState s = stateOf(m_target);
    const bool editable = s.exists && !s.readOnly;
    m_actions.undo->setEnabled(editable && s.undo);
    m_actions.cut->setEnabled(editable && s.selection);
    // Copying changes nothing, so unlike cut it stays available in a read-only control.
    m_actions.copy->setEnabled(s.exists && s.selection);
    m_actions.paste->setEnabled(editable && clipboardHasText());
    m_actions.clear->setEnabled(editable && s.selection);
    m_actions.selectAll->setEnabled(s.exists && s.text);
}
