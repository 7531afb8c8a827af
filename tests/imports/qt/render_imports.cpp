// Renders the windows a CopyQ import from the settings window shows, one after another as the
// user meets them (copying, checking, the question, importing, the summary), light and dark,
// in English and Ukrainian, to PNG files in the folder given as argument.
#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "app/qt/dialogs.h"
#include "app/qt/timers.h"
#include "core/text.h"
#include "imports/qt/import_workflow.h"
#include "imports/qt/progress_window.h"
#include "store/database.h"
#include "store/preferences.h"
#include "theme/qt/theme.h"

namespace {

using namespace quill;
namespace fs = std::filesystem;

class SystemClock final : public Clock {
public:
    std::int64_t now_ms() override { return system_clock().now_ms(); }
    std::chrono::steady_clock::time_point monotonic() override { return system_clock().monotonic(); }
    void sleep_for(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

// Photographs every modal window once it has been up a moment, then answers an alert with
// its first button and the chooser with the folder it opened at; a pass window closes by itself.
class Photographer {
public:
    // The timer ticks on the GUI thread, also inside the nested loops of modal windows, which is
    // how it can act while import_from is still running. It is a member, so the ticks end with the
    // object the lambda points to.
    Photographer(fs::path folder, std::string suffix) : folder_(std::move(folder)), suffix_(std::move(suffix)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
        timer_.start(50);
    }

private:
    // Runs on every tick. The first tick that meets a window only notes it, and the fourth after
    // that, about 200 ms later, takes the picture and gives the answer.
    void look() {
        QWidget* window = QApplication::activeModalWidget();
        if (window == nullptr) return;
        // seen_ is a QPointer and turns null when its window is destroyed, so a later window at
        // the same address still counts as new.
        if (window != seen_) {
            seen_ = window;
            ticks_ = 0;
            return;
        }
        // Equal to 4 just once for a window, so one that stays up longer is neither saved nor
        // answered twice.
        if (++ticks_ != 4) return;
        // The step goes up with each picture and starts from 1 for each Photographer, giving names
        // such as import-copyq-1-en-light.png.
        fs::path file = folder_ / ("import-copyq-" + std::to_string(++step_) + "-" + suffix_ + ".png");
        if (!window->grab().save(QString::fromStdString(file.string()))) std::cerr << "could not write " << file << '\n';
        if (auto* box = qobject_cast<QMessageBox*>(window)) {
            auto buttons = box->buttons();
            QAbstractButton* first = nullptr;
            // buttons() does not promise the order on screen, so the leftmost button is found by
            // its x position.
            for (QAbstractButton* button : buttons)
                if (first == nullptr || button->x() < first->x()) first = button;
            if (first != nullptr) first->click();
        } else if (auto* chooser = qobject_cast<QFileDialog*>(window)) {
            // accept is protected in QFileDialog, so it is called by name through the meta-object.
            // Queued, it runs after this tick has returned.
            QMetaObject::invokeMethod(chooser, "accept", Qt::QueuedConnection);
        }
    }

    fs::path folder_;
    std::string suffix_;
    QTimer timer_;
    QPointer<QWidget> seen_;
    int ticks_ = 0;
    int step_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: quillstack_render_imports FOLDER\n";
        return 2;
    }
    QApplication application(argc, argv);
    fs::path folder = argv[1];
    std::error_code error;
    fs::create_directories(folder, error);
    theme::qt::Theme theme;
    for (Language language : {Language::English, Language::Ukrainian}) {
        set_language(language);
        for (app::ThemeSetting setting : {app::ThemeSetting::Light, app::ThemeSetting::Dark}) {
            theme.apply(setting);
            std::string suffix = std::string(language == Language::English ? "en" : "uk") + "-" +
                                 (setting == app::ThemeSetting::Light ? "light" : "dark");
            std::string pattern = (fs::temp_directory_path() / "quillstack-render-XXXXXX").string();
            // mkdtemp writes the folder's real name over the X's, so it needs a string it may
            // change. Each combination of language and theme gets a folder of its own.
            fs::path work = ::mkdtemp(pattern.data());
            {
                // Lives only in this block, so it is gone before the workflow is given the same
                // folder.
                auto history = store::open_history(work / "data");
                if (!history) {
                    std::cerr << history.error().chain() << '\n';
                    return 1;
                }
                // A clip limit the history goes past, so that the question offers to raise it.
                store::Preferences preferences;
                preferences.clip_limit = 5;
                (void)store::save_preferences(*history, preferences);
            }
            app::qt::MessageDialogs dialogs;
            app::qt::EventLoopTimers timers;
            // parts below holds plain pointers to these objects, so they are declared before the
            // workflow and outlive it.
            imports::qt::PassWindowWidget window(timers);
            SystemClock clock;
            imports::qt::ImportParts parts;
            parts.dialogs = &dialogs;
            parts.window = &window;
            parts.clock = &clock;
            parts.home = work / "home";
            // Only the configuration folder is answered, with the fixtures' path set at build
            // time. Everything else reads as unset, so the variables of whoever runs this do not
            // change the pictures.
            parts.environment = [&](const char* name) -> std::optional<std::string> {
                if (std::string_view(name) == "XDG_CONFIG_HOME") return std::string(QUILLSTACK_IMPORT_FIXTURES);
                return std::nullopt;
            };
            parts.history_folder = work / "data";
            // Slow enough for each pass's window to be photographed.
            parts.thumbnailer = [](const fs::path&) -> std::optional<Bytes> {
                // A picture is taken at most about 250 ms after a window appears (up to 50 to
                // notice it, then four ticks of 50), so 600 ms leaves room. The empty result means
                // no thumbnail.
                std::this_thread::sleep_for(std::chrono::milliseconds(600));
                return std::nullopt;
            };
            parts.open_history = [](imports::Manager manager, const fs::path& from, const fs::path& scratch,
                                    std::int64_t now, const std::atomic<bool>* stop) {
                auto opened = imports::open_history(manager, from, scratch, now, stop);
                // Waits after the real opening, with its result already in hand, so the window of
                // that pass stays up long enough too.
                std::this_thread::sleep_for(std::chrono::milliseconds(600));
                return opened;
            };
            // Has to be running before import_from, which shows its windows one after another and
            // needs them answered before it can return.
            Photographer photographer(folder, suffix);
            imports::qt::HistoryImport workflow(parts);
            if (auto done = workflow.import_from(parts.history_folder, "copyq"); !done)
                std::cerr << done.error().chain() << '\n';
            // Takes an error code so that a failed removal does not throw and end the remaining
            // rounds.
            fs::remove_all(work, error);
        }
    }
    return 0;
}
