#include "ui/MenuBar1.h"

#include "ui/EditCommands.h"
#include "ui/MenuFont.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLayout>
#include <QPointer>
#include <QSaveFile>

#include <cstdio>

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
bool english = false;
QString languageFile;

const char *const japaneseCaption = "quorvelCaptionJa";
const char *const englishCaption = "quorvelCaptionEn";

void setCaptions(QAction *item, const QString &japanese, const char *englishText)
{
    item->setProperty(japaneseCaption, japanese);
    // An item with no English caption keeps its own in both.
    item->setProperty(englishCaption, englishText ? QString::fromUtf8(englishText) : japanese);
    item->setText(english ? item->property(englishCaption).toString() : japanese);
}

QList<MenuBar1 *> everyBar()
{
    QList<MenuBar1 *> bars;
    for (QWidget *widget : QApplication::allWidgets()) {
        if (auto *bar = qobject_cast<MenuBar1 *>(widget))
            bars << bar;
    }
    return bars;
}
} // namespace

void MenuBar1::loadMenuLanguage(const QString &file)
{
    languageFile = file;
    QFile in(file);
    bool on = false;
    if (!file.isEmpty() && in.open(QIODevice::ReadOnly))
        on = in.read(64).trimmed() == "en";
    english = on;
    for (MenuBar1 *bar : everyBar())
        bar->relabel();
}

void MenuBar1::setEnglishMenus(bool on)
{
    english = on;
    for (MenuBar1 *bar : everyBar())
        bar->relabel();
    if (languageFile.isEmpty())
        return;
    QSaveFile out(languageFile);
    if (!out.open(QIODevice::WriteOnly) || out.write(on ? "en\n" : "ja\n") < 0 || !out.commit())
        std::fprintf(stderr, "quorvel: could not keep the menu language in %s\n", qPrintable(languageFile));
}

bool MenuBar1::englishMenus()
{
    return english;
}

void MenuBar1::relabel()
{
    for (QAction *item : findChildren<QAction *>()) {
        const QVariant caption = item->property(english ? englishCaption : japaneseCaption);
        if (caption.isValid())
            item->setText(caption.toString());
    }
    if (QAction *item = findChild<QAction *>(QStringLiteral("ToolsEnglishMenus"))) {
        const QSignalBlocker quiet(item);
        item->setChecked(english);
    }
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
    addTopMenu("FileMenu", QString::fromUtf8("ファイル"), "File");

    QAction *quit = addItem("FileMenu", "FileQuit", QString::fromUtf8("終了"), "Ctrl+Q", "Quit");
    quit->setMenuRole(QAction::QuitRole);
    connect(quit, &QAction::triggered, qApp, &MenuBar1::Quit);
}

void MenuBar1::Untitled1()
{
    QMenu *edit = addTopMenu("EditMenu", QString::fromUtf8("編集"), "Edit");

    EditCommands::Actions actions;
    actions.undo = addItem("EditMenu", "EditUndo", QString::fromUtf8("元に戻す"), "Ctrl+Z", "Undo");
    addItem("EditMenu", "UntitledMenu1", QStringLiteral("-"), nullptr);
    actions.cut = addItem("EditMenu", "EditCut", QString::fromUtf8("カット"), "Ctrl+X", "Cut");
    actions.copy = addItem("EditMenu", "EditCopy", QString::fromUtf8("コピー"), "Ctrl+C", "Copy");
    actions.paste = addItem("EditMenu", "EditPaste", QString::fromUtf8("貼り付け"), "Ctrl+V", "Paste");
    actions.clear = addItem("EditMenu", "EditClear", QString::fromUtf8("削除"), "", "Delete");
    addItem("EditMenu", "UntitledMenu0", QStringLiteral("-"), nullptr);
    actions.selectAll = addItem("EditMenu", "EditSelectAll", QString::fromUtf8("すべてを選択"), "Ctrl+A", "Select All");
    m_editCommands = new EditCommands(actions, this);
    connect(edit, &QMenu::aboutToShow, m_editCommands, &EditCommands::refresh);
}

void MenuBar1::BuildToolsMenu()
{
    addTopMenu("ToolsMenu", QString::fromUtf8("ツール"), "Tools");

    addItem("ToolsMenu", "ToolsMotions", QString::fromUtf8("モーション…"), "Ctrl+M", "Motions…");
    addItem("ToolsMenu", "ToolsRecord", QString::fromUtf8("記録"), "Ctrl+R", "Record")->setCheckable(true);
    addItem("ToolsMenu", "ToolsStop", QString::fromUtf8("停止"), "Ctrl+.", "Stop");
    // The window connects it: only the window has the remote to show.
    addItem("ToolsMenu", "ToolsRemote", QString::fromUtf8("スマートフォンで操作…"), "Ctrl+P", "Control from a Phone…");
    // Connected by the app's MQTT owner (ui/MqttWindow), which has the broker to show.
    addItem("ToolsMenu", "ToolsMqtt", QStringLiteral("MQTT…"), "Ctrl+Shift+M", "MQTT…");
    addItem("ToolsMenu", "UntitledMenu2", QStringLiteral("-"), nullptr);
    addItem("ToolsMenu", "ToolsRobots", QString::fromUtf8("ロボット…"), "Ctrl+B", "Robots…");
    addItem("ToolsMenu", "ToolsControllers", QString::fromUtf8("コントローラー…"), nullptr, "Controllers…");
    addItem("ToolsMenu", "ToolsMonitor", QString::fromUtf8("モニター…"), "Ctrl+Shift+T", "Monitor…");
    addItem("ToolsMenu", "ToolsMatch", QString::fromUtf8("試合…"), nullptr, "Match…");
    // Connected by the app's room window (ui/RoomWindow), on while the desk is on a broker.
    addItem("ToolsMenu", "ToolsRoom", QString::fromUtf8("ルーム…"), nullptr, "Room…");
    // No desktop takes it, and no text field has a use for it.
    addItem("ToolsMenu", "ToolsStopAll", QString::fromUtf8("すべて停止"), "Ctrl+Shift+Backspace", "Stop All");
    addItem("ToolsMenu", "UntitledMenu3", QStringLiteral("-"), nullptr);
    // Named in English too, so that a user who does not read Japanese finds it.
    QAction *menuLanguage = addItem("ToolsMenu", "ToolsEnglishMenus", QString::fromUtf8("英語のメニュー (English Menus)"),
                                    nullptr, "English Menus");
    menuLanguage->setCheckable(true);
    menuLanguage->setChecked(englishMenus());
    connect(menuLanguage, &QAction::toggled, this, &MenuBar1::setEnglishMenus);
}

QMenu *MenuBar1::addTopMenu(const char *name, const QString &text, const char *englishText)
{
    QMenu *menu = addMenu(text);
    menu->setObjectName(QLatin1String(name));
    // A menu is a window of its own and does not take the bar's font.
    menu->setFont(font());
    menu->menuAction()->setObjectName(QLatin1String(name));
    setCaptions(menu->menuAction(), text, englishText);
    return menu;
}

QAction *MenuBar1::addItem(const char *parentMenu, const char *name, const QString &text, const char *shortcut,
                           const char *englishText)
{
    // The parent is found by name each time, as the items are appended in table order.
    QMenu *menu = findChild<QMenu *>(QLatin1String(parentMenu));
    QAction *item = text == QLatin1String("-") ? menu->addSeparator() : menu->addAction(text);
    item->setParent(menu);
    item->setObjectName(QLatin1String(name));
    if (shortcut)
        item->setShortcut(QKeySequence(QLatin1String(shortcut)));
    if (!item->isSeparator())
        setCaptions(item, text, englishText);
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

bool MenuBar1::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::ShortcutOverride || type == QEvent::KeyPress || type == QEvent::KeyRelease) {
        const int key = static_cast<const QKeyEvent *>(event)->key();
        if (key == Qt::Key_Alt || key == Qt::Key_Meta)
            return false;
    }
    return QMenuBar::eventFilter(watched, event);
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
