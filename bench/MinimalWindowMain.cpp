// The least a Qt Widgets program does to show a window: one QMainWindow with
// a label. bench/run measures its start-up and idle memory with the same
// probe as corvane's, as the floor of both; with the label's text as its
// argument (Japanese), what showing a CJK font costs on top.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QMainWindow window;
    const QStringList arguments = QApplication::arguments();
    const QString text = arguments.size() > 1 ? arguments.at(1) : QStringLiteral("Corvane");
    window.setCentralWidget(new QLabel(text, &window));
    window.resize(800, 600);
    window.show();
    return QApplication::exec();
}
