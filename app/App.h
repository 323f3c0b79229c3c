#pragma once

#include <QApplication>

class MenuBar1;

// The application object: it carries the app's menu bar and, once the main
// window exists, loads the stored settings.
class App : public QApplication
{
    Q_OBJECT
public:
    App(int &argc, char **argv);
    ~App() override;

    // Runs once, before the event loop starts.
    void Event_Open();

private:
    MenuBar1 *m_menuBar = nullptr;
};
