#pragma once

#include <QMenuBar>

class EditCommands;

// The app's one menu bar: File with Quit, Edit with the standard edit commands, and
// Tools with the motions and the phone remote's window. The application object and the main
// window share the single instance; the main window connects the Tools items.
class MenuBar1 : public QMenuBar
{
    Q_OBJECT
public:
    // Builds the menu bar on first use and returns the same object afterwards.
    static MenuBar1 *Instance();
    // Ends the instance; the application does this when the program ends.
    static void Release();
    // A bar of its own for a further robot's window, which owns it.
    static MenuBar1 *makeForWindow(QWidget *window);
    // Quit: every window closes (nothing asks), then the app ends.
    static void Quit();
    // Every window closes, each closing its port, and none asks.
    static void closeEveryWindow();
    // True while the windows close that way.
    static bool isQuitting();

    void Untitled0();
    void Untitled1();
    void BuildToolsMenu();

    // F10: the bar opens its first menu, as on every desktop.
    void openFromKeyboard();

    // A window giving the menu bar back before it goes, so the bar outlives it.
    void detachFrom(QWidget *window);

private:
    MenuBar1();
    QAction *addItem(const char *parentMenu, const char *name, const QString &text, const char *shortcut);

    EditCommands *m_editCommands = nullptr;
};
