#include "ui/MenuBar1.h"

#include "ui/EditCommands.h"
#include "ui/MenuFont.h"

#include <QApplication>
#include <QLayout>
#include <QPointer>

namespace {
QPointer<MenuBar1> &instance()
{
    static QPointer<MenuBar1> bar;
    return bar;
}
} // namespace

MenuBar1 *MenuBar1::Instance()
{
    if (!instance())
        instance() = new MenuBar1;
    return instance();
}

MenuBar1 *MenuBar1::makeForWindow(QWidget *window)
{
    auto *bar = new MenuBar1;
    bar->setParent(window);
    return bar;
}

namespace {
bool quitting = false;
}

void MenuBar1::closeEveryWindow()
{
    quitting = true;
    QApplication::closeAllWindows();
    quitting = false;
}

void MenuBar1::Quit()
{
    // Closing first lets each window close its port on the way out.
    closeEveryWindow();
    QCoreApplication::quit();
}

bool MenuBar1::isQuitting()
{
    return quitting;
}

void MenuBar1::Release()
{
    delete instance().data();
}

MenuBar1::MenuBar1()
{
    setFont(MenuFont(font()));
    Untitled0();
    Untitled1();
    BuildToolsMenu();
}

void MenuBar1::Untitled0()
{
    auto *file = addMenu(QString::fromUtf8("ファイル"));
    file->setObjectName(QStringLiteral("FileMenu"));
    // A menu is a window of its own and does not take the bar's font.
    file->setFont(font());
    file->menuAction()->setObjectName(QStringLiteral("FileMenu"));

    QAction *quit = addItem("FileMenu", "FileQuit", QString::fromUtf8("終了"), "Ctrl+Q");
    quit->setMenuRole(QAction::QuitRole);
    connect(quit, &QAction::triggered, qApp, &MenuBar1::Quit);
}

void MenuBar1::Untitled1()
{
    auto *edit = addMenu(QString::fromUtf8("編集"));
    edit->setObjectName(QStringLiteral("EditMenu"));
    edit->setFont(font());
    edit->menuAction()->setObjectName(QStringLiteral("EditMenu"));

    EditCommands::Actions actions;
    actions.undo = addItem("EditMenu", "EditUndo", QString::fromUtf8("元に戻す"), "Ctrl+Z");
    addItem("EditMenu", "UntitledMenu1", QStringLiteral("-"), nullptr);
    actions.cut = addItem("EditMenu", "EditCut", QString::fromUtf8("カット"), "Ctrl+X");
    actions.copy = addItem("EditMenu", "EditCopy", QString::fromUtf8("コピー"), "Ctrl+C");
    actions.paste = addItem("EditMenu", "EditPaste", QString::fromUtf8("貼り付け"), "Ctrl+V");
    actions.clear = addItem("EditMenu", "EditClear", QString::fromUtf8("削除"), "");
    addItem("EditMenu", "UntitledMenu0", QStringLiteral("-"), nullptr);
    actions.selectAll = addItem("EditMenu", "EditSelectAll", QString::fromUtf8("すべてを選択"), "Ctrl+A");
    m_editCommands = new EditCommands(actions, this);
    connect(edit, &QMenu::aboutToShow, m_editCommands, &EditCommands::refresh);
}

void MenuBar1::BuildToolsMenu()
{
    auto *tools = addMenu(QString::fromUtf8("ツール"));
    tools->setObjectName(QStringLiteral("ToolsMenu"));
    tools->setFont(font());
    tools->menuAction()->setObjectName(QStringLiteral("ToolsMenu"));

    addItem("ToolsMenu", "ToolsMotions", QString::fromUtf8("モーション…"), "Ctrl+M");
    addItem("ToolsMenu", "ToolsRecord", QString::fromUtf8("記録"), "Ctrl+R")->setCheckable(true);
    addItem("ToolsMenu", "ToolsStop", QString::fromUtf8("停止"), "Ctrl+.");
    // The window connects it: only the window has the remote to show.
    addItem("ToolsMenu", "ToolsRemote", QString::fromUtf8("スマートフォンで操作…"), "Ctrl+P");
    // Connected by the app's MQTT owner (ui/MqttWindow), which has the broker to show.
    addItem("ToolsMenu", "ToolsMqtt", QStringLiteral("MQTT…"), "Ctrl+Shift+M");
    addItem("ToolsMenu", "UntitledMenu2", QStringLiteral("-"), nullptr);
    addItem("ToolsMenu", "ToolsRobots", QString::fromUtf8("ロボット…"), "Ctrl+B");
    addItem("ToolsMenu", "ToolsControllers", QString::fromUtf8("コントローラー…"), nullptr);
    addItem("ToolsMenu", "ToolsMonitor", QString::fromUtf8("モニター…"), "Ctrl+Shift+T");
    addItem("ToolsMenu", "ToolsMatch", QString::fromUtf8("試合…"), nullptr);
    // No desktop takes it, and no text field has a use for it.
    addItem("ToolsMenu", "ToolsStopAll", QString::fromUtf8("すべて停止"), "Ctrl+Shift+Backspace");
}

QAction *MenuBar1::addItem(const char *parentMenu, const char *name, const QString &text, const char *shortcut)
{
    // The parent is found by name each time, as the items are appended in table order.
    QMenu *menu = findChild<QMenu *>(QLatin1String(parentMenu));
    QAction *item = text == QLatin1String("-") ? menu->addSeparator() : menu->addAction(text);
    item->setParent(menu);
    item->setObjectName(QLatin1String(name));
    if (shortcut)
        item->setShortcut(QKeySequence(QLatin1String(shortcut)));
    return item;
}

void MenuBar1::openFromKeyboard()
{
    // The first menu opens with its first item chosen; the arrows walk the bar and the menus.
    for (QAction *menu : actions()) {
        if (menu->menu() && menu->isVisible() && menu->isEnabled()) {
            setActiveAction(menu);
            if (QMenu *popup = menu->menu(); popup && !popup->actions().isEmpty())
                popup->setActiveAction(popup->actions().constFirst());
            return;
        }
    }
}

void MenuBar1::detachFrom(QWidget *window)
{
    // A further window's own bar goes with it.
    if (parentWidget() != window || this != instance())
        return;
    if (QLayout *layout = window->layout(); layout && layout->menuBar() == this)
        layout->setMenuBar(nullptr);
    // setParent() alone hides it, and not for good: hide() would keep the bar, and so
    // its shortcuts, hidden in the next window it is given to.
    setParent(nullptr);
}
