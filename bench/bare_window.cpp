// The start-up and memory baselines: an empty main window of the given size and,
// with a third argument "text", the same window showing one line of text (what
// any window with a caption pays for fonts and text shaping).
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int width = argc > 2 ? std::atoi(argv[1]) : 500;
    const int height = argc > 2 ? std::atoi(argv[2]) : 480;
    QMainWindow window;
    window.setFixedSize(width, height);
    if (argc > 3 && std::strcmp(argv[3], "text") == 0) {
        auto *line = new QLabel(QStringLiteral("Quorvel for XERO & ZAK"), &window);
        line->setGeometry(10, 10, width - 20, 24);
    }
    window.show();
    return app.exec();
}
