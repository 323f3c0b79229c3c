// The start-up and memory baseline: an empty main window of the given size.
#include <QApplication>
#include <QMainWindow>

#include <cstdlib>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int width = argc > 2 ? std::atoi(argv[1]) : 500;
    const int height = argc > 2 ? std::atoi(argv[2]) : 480;
    QMainWindow window;
    window.setFixedSize(width, height);
    window.show();
    return app.exec();
}
