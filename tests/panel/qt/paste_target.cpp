// A window for the end-to-end tests: a text field that pastes land in, and an area that
// takes drops. Whatever reaches them is written to files, so a test can read it.
//   quillstack_test_paste_target TEXT_FILE DROP_FILE
#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// Truncating on open makes each write replace the file, so it holds the latest text alone and a
// shorter text leaves no tail of a longer one.
void write_file(const QString& path, const QString& text) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(text.toUtf8());
}

class DropArea final : public QLabel {
public:
    explicit DropArea(QString file) : QLabel(QStringLiteral("drop here")), file_(std::move(file)) {
        setAcceptDrops(true);
        setMinimumSize(300, 150);
        setAlignment(Qt::AlignCenter);
    }

protected:
    // Accepts without looking at the data, so that a drag with no links still reaches dropEvent,
    // which then writes down the formats it did carry.
    void dragEnterEvent(QDragEnterEvent* event) override { event->acceptProposedAction(); }
    void dragMoveEvent(QDragMoveEvent* event) override { event->acceptProposedAction(); }
    void dropEvent(QDropEvent* event) override {
        QStringList lines;
        for (const QUrl& url : event->mimeData()->urls()) lines << url.toString();
        // Without links, what came instead, for the test to report.
        if (lines.isEmpty())
            lines << QStringLiteral("no links; formats: ") + event->mimeData()->formats().join(QLatin1Char(32)) +
                         QStringLiteral(" uri-list: ") +
                         QString::fromUtf8(event->mimeData()->data(QStringLiteral("text/uri-list"))) +
                         QStringLiteral(" text: ") + event->mimeData()->text();
        write_file(file_, lines.join(QLatin1Char('\n')));
        // Reports a copy whatever the source proposed, so a source offering a move has no cause to
        // remove its original. It needs accept() after it: acceptProposedAction() would put the
        // proposed action back.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }

private:
    QString file_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: quillstack_test_paste_target TEXT_FILE DROP_FILE\n");
        return 2;
    }
    QApplication application(argc, argv);
    QString text_file = QString::fromLocal8Bit(argv[1]);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Paste target"));
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    layout->addWidget(field);
    layout->addWidget(new DropArea(QString::fromLocal8Bit(argv[2])));
    // Fires on every change, so the file follows the field as it stands rather than each paste
    // apart. The lambda holds text_file by reference; that works because text_file is declared
    // before window and so outlives the field.
    QObject::connect(field, &QLineEdit::textChanged, [&](const QString& text) { write_file(text_file, text); });
    window.setGeometry(100, 400, 420, 240);
    window.show();
    field->setFocus();
    // Tells a waiting test that the window has been shown. Stdout into a pipe is buffered in full,
    // so without the flush the line would stay in the buffer while exec() runs.
    std::printf("ready\n");
    std::fflush(stdout);
    return application.exec();
}
