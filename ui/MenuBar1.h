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

    // The menus in English for users who do not read Japanese; off unless the user's
    // file beside the settings (AppFiles::menuLanguage) says "en". Loading reads the file;
    // setting writes it; both relabel every bar.
    static void loadMenuLanguage(const QString &file);
    static void setEnglishMenus(bool on);
    static bool englishMenus();

    // F10, or Alt alone (AltTapWatch): the bar opens its first menu, as on every desktop.
    void openFromKeyboard();

    // A window giving the menu bar back before it goes, so the bar outlives it.
    void detachFrom(QWidget *window);

protected:
    // Alt is not the bar's own: some styles would have it highlight the bar and take
    // the keys' focus without opening a menu, and the keys would still drive the robot.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    MenuBar1();
    QMenu *addTopMenu(const char *name, const QString &text, const char *english);
    QAction *addItem(const char *parentMenu, const char *name, const QString &text, const char *shortcut,
                     const char *english = nullptr);
    void relabel();

    EditCommands *m_editCommands = nullptr;
};
