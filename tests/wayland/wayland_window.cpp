// A native Wayland window with the given app_id, for compositors where foot cannot run (foot 1.13
// divides by the output's physical size, which KWin's virtual output leaves at zero).
//   quillstack_test_wayland_window APP_ID
#include <QApplication>
#include <QLabel>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quillstack_test_wayland_window APP_ID\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "wayland");
    QApplication application(argc, argv);
    // Qt's Wayland windows take their app_id from the desktop file name.
    QGuiApplication::setDesktopFileName(QString::fromLocal8Bit(argv[1]));
    QLabel window(QString::fromLocal8Bit(argv[1]));
    window.resize(320, 200);
    window.show();
    return application.exec();
}
