#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLabel label("Kiplo");
    label.resize(390, 844);
    label.show();
    return app.exec();
}
