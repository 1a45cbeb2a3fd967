// The least a Qt Widgets program does to show a window: one QMainWindow with
// a label. bench/run measures its start-up and idle memory with the same
// probe as corvane's, as the floor of both.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setCentralWidget(new QLabel(QStringLiteral("Corvane"), &window));
    window.resize(800, 600);
    window.show();
    return QApplication::exec();
}
