// Our program beside the image viewers feh, nsxiv and qimgv, all measured the same way, on the
// screen: by what reaches the X server, through one connection the bench holds open throughout
// (so the server never resets between programs). The first picture: spawn to the first frame that
// shows the first shot, for the viewers as they start, for us in the preview after a Down sent as
// soon as the window shows its list (that window's own frame and the Qt floor's painted window are
// printed beside). The viewer step: the "next" key sent through XTEST to the frame whose pixels
// show the next shot, after a pause on each shot. The shots are photo-like (texture and grain,
// JPEG q88 4:2:0, 767 KB at 1920x1080, 3.0 MB at 3840x2160), each its own colour; the programs take
// turns round by round until the spreads settle. The memory, from the kernel's count of each
// process (/proc/PID/status): the resident memory the moment the first picture's frame is seen at
// 100 shots, and the highest over 400 viewer steps on 4K shots; ours with its music playing into
// the bench's own sound server, as on a desktop.
// Usage: bench_peers [start-up shot counts, default 100 30000; 0 for the steps only] [--memory: the
// memory only] [--steps N: viewer steps for the memory, default 400, 0 for none] [--rounds N: starts
// of each program for the memory at the first picture, default 5] [--against BINARY: another build
// of ours beside it, run as ours is], under an X server with no window manager (DISPLAY set), e.g.
// xvfb-run -a -s "-screen 0 1920x1080x24" build/dev/bench/bench_peers

#include "clock.h"
#include "install.h"
#include "measure.h"
#include "resident.h"
#include "shots.h"

#include <QColor>
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <poll.h>
#include <set>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>
#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

namespace {

using namespace kalv;

using bench::monotonic_ns;

void pause_ms(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <typename T> Reply<T> owned(T* reply)
{
    return Reply<T>(reply, &std::free);
}

struct Box {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The X screen as the bench sees it: the top-level windows mapped on it (each with a DAMAGE object,
// so every drawing into it wakes the bench), their pixels, and the keyboard through XTEST.
class Screen {
public:
    Screen()
        : c_(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(c_) != 0)
            return;
        const xcb_setup_t* setup = xcb_get_setup(c_);
        screen_ = xcb_setup_roots_iterator(setup).data;
        const auto damage = owned(xcb_damage_query_version_reply(
            c_, xcb_damage_query_version(c_, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION), nullptr));
        const xcb_query_extension_reply_t* damage_ext = xcb_get_extension_data(c_, &xcb_damage_id);
        const xcb_query_extension_reply_t* test_ext = xcb_get_extension_data(c_, &xcb_test_id);
        if (!damage || damage_ext == nullptr || damage_ext->present == 0 || test_ext == nullptr
            || test_ext->present == 0)
            return;
        damage_notify_ = damage_ext->first_event + XCB_DAMAGE_NOTIFY;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, screen_->root, XCB_CW_EVENT_MASK, &mask);
        // Pixels are read as 32-bit BGRX: the only layout the checks decode.
        ok_ = screen_->root_depth == 24;
        xcb_flush(c_);
    }
    ~Screen() { xcb_disconnect(c_); }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    bool ok() const { return ok_; }
    int width() const { return screen_->width_in_pixels; }
    int height() const { return screen_->height_in_pixels; }

    // Windows mapped from now on are told apart from those mapped before by this count.
    std::size_t mark() const { return maps_; }
    std::vector<xcb_window_t> mapped_since(std::size_t mark) const
    {
        std::vector<xcb_window_t> windows;
        for (const auto& [window, order] : mapped_) {
            if (order >= mark)
                windows.push_back(window);
        }
        return windows;
    }

    // Handles events until `shown` holds (tried at once and after each event) or `timeout_ms`
    // passes; returns the time of the event after which it held, or -1.
    qint64 wait(const std::function<bool()>& shown, int timeout_ms)
    {
        const qint64 deadline = monotonic_ns() + qint64(timeout_ms) * 1000000;
        if (shown())
            return monotonic_ns();
        for (;;) {
            xcb_generic_event_t* event = xcb_poll_for_event(c_);
            if (event == nullptr) {
                const qint64 left = deadline - monotonic_ns();
                if (left <= 0 || xcb_connection_has_error(c_) != 0)
                    return -1;
                pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
                poll(&fd, 1, int(left / 1000000) + 1);
                continue;
            }
            const qint64 at = monotonic_ns();
            handle(event);
            std::free(event);
            if (shown())
                return at;
        }
    }

    // The window's part of the screen, in root coordinates.
    std::optional<Box> visible(xcb_window_t window)
    {
        const auto geometry = owned(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window), nullptr));
        const auto at = owned(xcb_translate_coordinates_reply(
            c_, xcb_translate_coordinates(c_, window, screen_->root, 0, 0), nullptr));
        if (!geometry || !at)
            return std::nullopt;
        const int left = std::max(0, int(at->dst_x));
        const int top = std::max(0, int(at->dst_y));
        const int right = std::min(width(), at->dst_x + geometry->width);
        const int bottom = std::min(height(), at->dst_y + geometry->height);
        if (right <= left || bottom <= top)
            return std::nullopt;
        return Box{left, top, right - left, bottom - top};
    }

    // The screen's pixels in `box` (root coordinates), row by row; empty when they cannot be read.
    std::vector<QRgb> pixels(const Box& box)
    {
        const auto image = owned(xcb_get_image_reply(c_,
            xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, screen_->root, int16_t(box.x), int16_t(box.y),
                uint16_t(box.width), uint16_t(box.height), ~0U),
            nullptr));
        std::vector<QRgb> out;
        if (!image || xcb_get_image_data_length(image.get()) < box.width * box.height * 4)
            return out;
        const uint8_t* data = xcb_get_image_data(image.get());
        out.reserve(std::size_t(box.width) * std::size_t(box.height));
        for (int i = 0; i < box.width * box.height; ++i)
            out.push_back(qRgb(data[4 * i + 2], data[4 * i + 1], data[4 * i]));
        return out;
    }

    void raise_and_focus(xcb_window_t window)
    {
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(c_, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        xcb_set_input_focus(c_, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
        if (const std::optional<Box> box = visible(window))
            xcb_test_fake_input(c_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, screen_->root,
                int16_t(box->x + box->width / 2), int16_t(box->y + box->height / 2), 0);
        xcb_flush(c_);
    }

    // Presses and releases the key of `keysym` through XTEST; returns the time it was sent.
    qint64 key(xcb_keysym_t keysym)
    {
        const xcb_keycode_t code = keycode(keysym);
        const qint64 sent = monotonic_ns();
        xcb_test_fake_input(c_, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(c_, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(c_);
        return sent;
    }

private:
    void handle(xcb_generic_event_t* event)
    {
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
            if (created->parent == screen_->root) {
                // Made before the window is mapped, so no drawing into it is missed.
                xcb_damage_create(
                    c_, xcb_generate_id(c_), created->window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
                xcb_flush(c_);
            }
        } else if (type == XCB_MAP_NOTIFY) {
            const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
            if (map->event == screen_->root)
                mapped_.emplace_back(map->window, maps_++);
        } else if (type == XCB_UNMAP_NOTIFY || type == XCB_DESTROY_NOTIFY) {
            // Both carry the window at the same place.
            const auto* unmap = reinterpret_cast<xcb_unmap_notify_event_t*>(event);
            forget(unmap->window);
        } else if (type == damage_notify_) {
            const auto* damage = reinterpret_cast<xcb_damage_notify_event_t*>(event);
            xcb_damage_subtract(c_, damage->damage, XCB_NONE, XCB_NONE);
            xcb_flush(c_);
        }
    }

    void forget(xcb_window_t window)
    {
        std::erase_if(mapped_, [window](const auto& m) { return m.first == window; });
    }

    xcb_keycode_t keycode(xcb_keysym_t keysym)
    {
        const xcb_setup_t* setup = xcb_get_setup(c_);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        const auto map = owned(xcb_get_keyboard_mapping_reply(
            c_, xcb_get_keyboard_mapping(c_, setup->min_keycode, uint8_t(count)), nullptr));
        if (!map)
            return 0;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
        for (int i = 0; i < count * map->keysyms_per_keycode; ++i) {
            if (syms[i] == keysym)
                return xcb_keycode_t(setup->min_keycode + i / map->keysyms_per_keycode);
        }
        return 0;
    }

    xcb_connection_t* c_;
    xcb_screen_t* screen_ = nullptr;
    uint8_t damage_notify_ = 0;
    bool ok_ = false;
    // The mapped top-level windows, each with its place in the order of mapping.
    std::vector<std::pair<xcb_window_t, std::size_t>> mapped_;
    std::size_t maps_ = 0;
};

// Keysyms (X11/keysymdef.h).
constexpr xcb_keysym_t key_left = 0xff51;
constexpr xcb_keysym_t key_right = 0xff53;
constexpr xcb_keysym_t key_down = 0xff54;
constexpr xcb_keysym_t key_return = 0xff0d;
constexpr xcb_keysym_t key_n = 0x006e;
constexpr xcb_keysym_t key_p = 0x0070;

// Each shot's colour: twelve, at least 72 levels apart in one channel, none grey.
constexpr std::array<QRgb, 12> shot_colours{0xc83838, 0x38c838, 0x3838c8, 0xc8c838, 0xc838c8, 0x38c8c8,
    0xc88038, 0x3880c8, 0x8038c8, 0x80c838, 0xc83880, 0x38c880};
constexpr int shots_told_apart = int(shot_colours.size());

// A photo-like shot in its colour, whichever part of it a viewer shows.
void write_photo_shot(const QString& path, QSize size, int i)
{
    bench::save_photo(bench::photo_image(size, shot_colours.at(std::size_t(i)), i), path);
}

// The shot whose colour the mean of the 24 x 24 screen pixels around (x, y) is, among the first
// `count`; -1 for none (another picture, or a frame not drawn yet).
int shot_around(Screen& screen, int x, int y, int count)
{
    const int side = 24;
    const std::vector<QRgb> pixels = screen.pixels({x - side / 2, y - side / 2, side, side});
    if (pixels.empty())
        return -1;
    long red = 0;
    long green = 0;
    long blue = 0;
    for (const QRgb p : pixels) {
        red += qRed(p);
        green += qGreen(p);
        blue += qBlue(p);
    }
    const auto n = long(pixels.size());
    for (int i = 0; i < count; ++i) {
        const QRgb c = shot_colours.at(std::size_t(i));
        if (std::max(
                {std::abs(red / n - qRed(c)), std::abs(green / n - qGreen(c)), std::abs(blue / n - qBlue(c))})
            <= 30)
            return i;
    }
    return -1;
}

// The shot shown in `area` (a share of the window's part of the screen: left, top, width, height),
// by its colour at three points around the area's middle; -1 for none of the `count`.
int shot_in(Screen& screen, xcb_window_t window, int count, std::array<double, 4> area = {0, 0, 1, 1})
{
    const std::optional<Box> box = screen.visible(window);
    if (!box)
        return -1;
    std::optional<int> seen;
    for (const auto& [fx, fy] :
        std::array<std::pair<double, double>, 3>{{{0.5, 0.5}, {0.4, 0.6}, {0.6, 0.4}}}) {
        const int shot = shot_around(screen, box->x + int(box->width * (area[0] + fx * area[2])),
            box->y + int(box->height * (area[1] + fy * area[3])), count);
        if (shot < 0 || (seen && *seen != shot))
            return -1;
        seen = shot;
    }
    return seen.value_or(-1);
}

int shot_shown(Screen& screen, xcb_window_t window, int count)
{
    return shot_in(screen, window, count);
}

// The shot in our main window's preview (the left 12015 of its 15195 twips across, all of its
// height, the picture fitted in its middle).
int shot_previewed(Screen& screen, xcb_window_t window)
{
    return shot_in(screen, window, shots_told_apart, {0, 0.25, 12015.0 / 15195, 0.5});
}

// Our main window with the list filled: the list's first row (where the design puts the list, as
// a share of the window) is white with the dark pixels of a name in it. A window not drawn yet shows
// the root behind it (black, or Xvfb's black-and-white weave), which has too little white.
bool list_drawn(Screen& screen, xcb_window_t window)
{
    const std::optional<Box> box = screen.visible(window);
    if (!box || box->width < 600)
        return false;
    const Box row{box->x + box->width * 12120 / 15195 + 4, box->y + box->height * 240 / 9015 + 3,
        box->width * 3015 / 15195 / 2, 14};
    const std::vector<QRgb> pixels = screen.pixels(row);
    if (pixels.empty())
        return false;
    std::size_t white = 0;
    std::size_t dark = 0;
    for (const QRgb p : pixels) {
        white += qRed(p) >= 235 && qGreen(p) >= 235 && qBlue(p) >= 235 ? 1 : 0;
        dark += std::max({qRed(p), qGreen(p), qBlue(p)}) < 110 ? 1 : 0;
    }
    return white * 10 >= pixels.size() * 6 && dark * 50 >= pixels.size();
}

// The window's middle 3 x 3 pixels all of one grey within [lowest, highest].
bool middle_grey(Screen& screen, xcb_window_t window, int lowest, int highest)
{
    const std::optional<Box> box = screen.visible(window);
    if (!box)
        return false;
    const std::vector<QRgb> pixels
        = screen.pixels({box->x + box->width / 2 - 1, box->y + box->height / 2 - 1, 3, 3});
    if (pixels.empty())
        return false;
    const QRgb first = pixels[0];
    return qRed(first) == qGreen(first) && qGreen(first) == qBlue(first) && qRed(first) >= lowest
        && qRed(first) <= highest
        && std::all_of(pixels.begin(), pixels.end(), [first](QRgb p) { return p == first; });
}

// The Qt floor's window painted: its middle is the plain window grey of Qt's default style.
bool window_grey(Screen& screen, xcb_window_t window)
{
    return middle_grey(screen, window, 200, 250);
}

// Our window drawn by Qt alone, painted: the middle of its preview is its flat light grey
// (Qt::lightGray), flushed with the rest of the window.
bool same_window_drawn(Screen& screen, xcb_window_t window)
{
    return middle_grey(
        screen, window, qGray(QColor(Qt::lightGray).rgb()), qGray(QColor(Qt::lightGray).rgb()));
}

// A private home, so no one's settings change what the programs do, and the sound goes to no
// one's sound server.
struct Home {
    QTemporaryDir dir;
    std::vector<std::string> env;

    Home()
    {
        const QString runtime = dir.filePath(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        chmod(QFile::encodeName(runtime).constData(), 0700);
        const std::set<std::string> replaced{"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME",
            "XDG_RUNTIME_DIR", "QT_QPA_PLATFORM", "KALV_BENCH_STAY_OPEN", "PULSE_SERVER"};
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry(*e);
            if (replaced.count(entry.substr(0, entry.find('='))) == 0)
                env.push_back(entry);
        }
        const std::string home = QFile::encodeName(dir.path()).toStdString();
        env.push_back("HOME=" + home);
        env.push_back("XDG_CONFIG_HOME=" + home + "/.config");
        env.push_back("XDG_CACHE_HOME=" + home + "/.cache");
        env.push_back("XDG_DATA_HOME=" + home + "/.local/share");
        env.push_back("XDG_RUNTIME_DIR=" + home + "/runtime");
        env.push_back("KALV_BENCH_STAY_OPEN=1");
    }

    // qimgv as the others are set: the picture at 100 %, no panel or info bar, a window the size
    // of the screen at its top-left. Written before each start, since qimgv saves its state.
    void set_up_qimgv(const Screen& screen) const
    {
        const QString folder = dir.filePath(QStringLiteral(".config/qimgv"));
        QDir().mkpath(folder);
        QFile conf(folder + QStringLiteral("/qimgv.conf"));
        if (conf.open(QIODevice::WriteOnly))
            conf.write(
                "[General]\nfirstRun=false\nlastVerMajor=1\nlastVerMinor=0\nlastVerMicro=2\n"
                "defaultFitMode=2\ninfoBarWindowed=false\ninfoBarFullscreen=false\npanelEnabled=false\n");
        QFile state(folder + QStringLiteral("/savedState.conf"));
        if (state.open(QIODevice::WriteOnly))
            state.write(QStringLiteral("[General]\nmaximizedWindow=false\nwindowGeometry=@Rect(0 0 %1 %2)\n")
                            .arg(screen.width())
                            .arg(screen.height())
                            .toUtf8());
    }
};

// The null-terminated array of C strings that exec takes.
std::vector<char*> c_strings(const std::vector<std::string>& strings)
{
    std::vector<char*> out;
    out.reserve(strings.size() + 1);
    for (const std::string& s : strings)
        out.push_back(const_cast<char*>(s.c_str()));
    out.push_back(nullptr);
    return out;
}

// A started program, ended (SIGTERM, then SIGKILL) when it goes, its windows waited away.
class Child {
public:
    Child(Screen& screen, const std::vector<std::string>& argv, const QString& folder, const Home& home)
        : screen_(screen)
        , mark_(screen.mark())
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, QFile::encodeName(folder).constData());
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<char*> args = c_strings(argv);
        std::vector<char*> env = c_strings(home.env);
        started_ = monotonic_ns();
        if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), env.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child()
    {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGTERM);
        int status = 0;
        for (int i = 0; i < 300 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
            pause_ms(10);
        if (waitpid(pid_, &status, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
        screen_.wait([this] { return screen_.mapped_since(mark_).empty(); }, 3000);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    qint64 started_ns() const { return started_; }

    // The first of the program's windows for which `shows` holds, waiting up to `timeout_ms`;
    // with the time of the frame that showed it.
    std::optional<std::pair<xcb_window_t, qint64>> wait_for(
        const std::function<bool(xcb_window_t)>& shows, int timeout_ms, xcb_window_t except = XCB_NONE)
    {
        xcb_window_t found = XCB_NONE;
        const qint64 at = screen_.wait(
            [&] {
                for (const xcb_window_t w : screen_.mapped_since(mark_)) {
                    if (w != except && shows(w)) {
                        found = w;
                        return true;
                    }
                }
                return false;
            },
            timeout_ms);
        if (at < 0)
            return std::nullopt;
        return std::make_pair(found, at);
    }

private:
    Screen& screen_;
    std::size_t mark_;
    pid_t pid_ = -1;
    qint64 started_ = 0;
};

// How each program is started on a folder of shots, and its key for the next picture.
struct Program {
    std::string name;
    std::string package; // empty for ours and the Qt floor
    std::function<std::vector<std::string>(const bench::Install&)> argv;
    xcb_keysym_t next = key_right;
    bool ours = false;
    xcb_keysym_t previous = key_left;
};

bool on_path(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "";
    for (std::size_t from = 0; from <= dirs.size();) {
        const std::size_t to = std::min(dirs.find(':', from), dirs.size());
        if (access((dirs.substr(from, to - from) + "/" + name).c_str(), X_OK) == 0)
            return true;
        from = to + 1;
    }
    return false;
}

std::string local(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

std::vector<Program> programs(const Screen& screen)
{
    const std::string geometry
        = std::to_string(screen.width()) + "x" + std::to_string(screen.height()) + "+0+0";
    return {
        {"ours", "", [](const bench::Install& at) { return std::vector<std::string>{local(at.program)}; },
            key_right, true},
        // Sorted by name as the others sort, at 100 % in a window of the screen's size.
        {"feh", "feh",
            [geometry](const bench::Install& at) {
                return std::vector<std::string>{"feh", "--sort", "filename", "-g", geometry, local(at.shots)};
            },
            key_right},
        // -Z 100 %, -b no bar; a folder given opens its files (-r would add its subfolders).
        {"nsxiv", "nsxiv",
            [geometry](const bench::Install& at) {
                return std::vector<std::string>{"nsxiv", "-Z", "-b", "-g", geometry, local(at.shots)};
            },
            key_n, false, key_p},
        // Opened on the first file, as from a file manager; it lists the folder itself.
        {"qimgv", "qimgv",
            [](const bench::Install& at) {
                return std::vector<std::string>{"qimgv", local(at.shot_path(0))};
            },
            key_right},
    };
}

// The programs that can run; the missing ones are named with what installs them. `against`, when
// given, is another build of ours (an older version, say), run beside ours as ours is run.
std::vector<Program> installed(const Screen& screen, const std::string& against)
{
    std::vector<Program> found;
    for (Program& p : programs(screen)) {
        if (p.ours || on_path(p.name))
            found.push_back(std::move(p));
        else
            std::printf("%s: not installed (apt install %s), left out\n", p.name.c_str(), p.package.c_str());
        if (found.size() == 1 && !against.empty()) {
            Program other = found.front();
            other.name = "against";
            other.argv = [against](const bench::Install& at) {
                // Beside ours, so it reads the same settings file.
                const QString copy = QFileInfo(at.program).path() + QStringLiteral("/kalv-sst-against");
                if (!QFile::exists(copy))
                    QFile::copy(QString::fromStdString(against), copy);
                return std::vector<std::string>{local(copy)};
            };
            found.push_back(std::move(other));
        }
    }
    return found;
}

// Every program's median, and ours (the first) against each of the others that shows the same
// (`alike`; all when empty).
void report(const char* what, const std::vector<std::string>& names,
    const std::vector<bench::Spread>& spreads, const std::vector<bool>& alike = {})
{
    std::printf("%s\n", what);
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::printf("  %-16s %s", names[i].c_str(), bench::describe(spreads[i]).c_str());
        if (i > 0 && spreads[i].count > 0 && spreads[0].count > 0 && (alike.empty() || alike[i]))
            std::printf("   ours / %s %.2f", names[i].c_str(), spreads[0].median / spreads[i].median);
        if (spreads[i].count == 0)
            std::printf("   (failed: nothing measured)");
        std::printf("\n");
    }
    std::printf("\n");
    std::fflush(stdout);
}

constexpr int start_timeout_ms = 30000;
constexpr QSize screen_shot(1920, 1080);

// The frames a start reaches: ours shows its window with the list, then, after a Down sent at
// once, the first shot in the preview; a peer shows the first shot as it starts. Times from the
// spawn in ms, -1 for a frame that never came.
struct FirstPicture {
    double window = -1;
    double picture = -1;
};

FirstPicture wait_for_first_picture(Screen& screen, Child& child, const Program& p)
{
    const auto since_spawn = [&child](qint64 at) { return double(at - child.started_ns()) / 1e6; };
    FirstPicture seen;
    if (!p.ours) {
        if (const auto frame = child.wait_for(
                [&screen](xcb_window_t w) { return shot_shown(screen, w, 1) == 0; }, start_timeout_ms))
            seen.picture = since_spawn(frame->second);
        return seen;
    }
    const auto window
        = child.wait_for([&screen](xcb_window_t w) { return list_drawn(screen, w); }, start_timeout_ms);
    if (!window)
        return seen;
    seen.window = since_spawn(window->second);
    screen.raise_and_focus(window->first);
    screen.key(key_down);
    if (const auto frame
        = child.wait_for([&screen, w = window->first](
                             xcb_window_t shown) { return shown == w && shot_previewed(screen, w) == 0; },
            5000))
        seen.picture = since_spawn(frame->second);
    return seen;
}

// A folder of `shots` links to one 1080p photo-like shot, as the start-ups read it.
std::unique_ptr<bench::Install> start_up_install(const QString& bench_dir, int shots)
{
    auto install = std::make_unique<bench::Install>(bench_dir + QStringLiteral("/../kalv-sst"));
    const QString picture = install->root.filePath(QStringLiteral("shot.jpg"));
    write_photo_shot(picture, screen_shot, 0);
    install->link_shots(shots, picture);
    return install;
}

QString start_folder(const Program& p, const bench::Install& install)
{
    return p.ours ? QFileInfo(install.program).path() : install.shots;
}

void start_up(Screen& screen, const Home& home, const std::vector<Program>& peers, int shots,
    const QString& bench_dir, const bench::Rounds& rounds)
{
    const std::unique_ptr<bench::Install> install = start_up_install(bench_dir, shots);
    std::vector<bench::Run> runs;
    std::vector<std::string> names;
    std::vector<bool> alike;
    std::vector<double> our_window;
    for (const Program& p : peers) {
        names.push_back(p.name);
        alike.push_back(true);
        runs.emplace_back([&, p] {
            if (p.name == "qimgv")
                home.set_up_qimgv(screen);
            Child child(screen, p.argv(*install), start_folder(p, *install), home);
            if (!child.started())
                return -1.0;
            const FirstPicture seen = wait_for_first_picture(screen, child, p);
            if (p.name == "ours" && seen.window >= 0)
                our_window.push_back(seen.window);
            return seen.picture;
        });
        if (p.name == "ours") {
            names.emplace_back("Qt floor, window");
            alike.push_back(false);
            const std::string floor = local(bench_dir + QStringLiteral("/bench_startup_qt_floor"));
            runs.emplace_back([&, floor] {
                Child child(screen, {floor}, bench_dir, home);
                if (!child.started())
                    return -1.0;
                const auto frame = child.wait_for(
                    [&screen](xcb_window_t w) { return window_grey(screen, w); }, start_timeout_ms);
                return frame ? double(frame->second - child.started_ns()) / 1e6 : -1.0;
            });
        }
    }
    char what[160];
    std::snprintf(what, sizeof what,
        "first picture, spawn to the first frame showing the first shot, %d shots (1920x1080 photo-like "
        "JPEGs)",
        shots);
    std::vector<bench::Spread> spreads = bench::interleaved(runs, rounds);
    names.insert(names.begin() + 1, "ours, window");
    alike.insert(alike.begin() + 1, false);
    spreads.insert(spreads.begin() + 1, bench::spread_of(our_window));
    names.front() = "ours, picture";
    report(what, names, spreads, alike);
}

// One program showing a folder of shots, stepped with its "next" key; started again from the first
// shot once it reaches the last, or, with `turn_back`, stepped back from there with its "previous"
// key to the first, and so on, all in one process.
class Stepper {
public:
    Stepper(Screen& screen, const Home& home, const Program& program, const bench::Install& install,
        int shots, int pause_between_keys_ms = 300, bool turn_back = false)
        : screen_(screen)
        , home_(home)
        , program_(program)
        , install_(install)
        , shots_(shots)
        , pause_between_keys_ms_(pause_between_keys_ms)
        , turn_back_(turn_back)
    {
    }

    // Key to the frame that shows the next shot, after a pause on the shot shown.
    double step()
    {
        if ((!child_ || (!turn_back_ && at_ == shots_ - 1)) && !start())
            return -1;
        if (at_ == shots_ - 1)
            direction_ = -1;
        else if (at_ == 0)
            direction_ = 1;
        // Raised over the others' windows; the window draws itself again before the pause.
        screen_.raise_and_focus(window_);
        if (!child_->wait_for([this](xcb_window_t w) { return w == window_ && shows(w) == at_; }, 5000))
            return fail("does not show its shot again after being raised");
        pause_ms(pause_between_keys_ms_);
        screen_.wait([] { return false; }, 1);
        const int to = at_ + direction_;
        const qint64 sent = screen_.key(direction_ > 0 ? program_.next : program_.previous);
        const auto frame
            = child_->wait_for([this, to](xcb_window_t w) { return w == window_ && shows(w) == to; }, 5000);
        if (!frame)
            return fail("did not show the next shot within 5 s");
        at_ = to;
        return double(frame->second - sent) / 1e6;
    }

    // The running program's process; -1 when none runs.
    pid_t pid() const { return child_ ? child_->pid() : -1; }

private:
    int shows(xcb_window_t w) { return shot_shown(screen_, w, shots_); }

    double fail(const char* what)
    {
        std::printf("  %s: %s (shot %d)\n", program_.name.c_str(), what, at_ + 1);
        child_.reset();
        return -1;
    }

    bool start()
    {
        child_.reset();
        if (program_.name == "qimgv")
            home_.set_up_qimgv(screen_);
        child_ = std::make_unique<Child>(
            screen_, program_.argv(install_), start_folder(program_, install_), home_);
        xcb_window_t except = XCB_NONE;
        if (program_.ours) {
            // As a user opens the viewer: the first shot selected in the list, then Enter.
            const auto main = child_->wait_for(
                [this](xcb_window_t w) { return list_drawn(screen_, w); }, start_timeout_ms);
            if (!main) {
                fail("main window not shown");
                return false;
            }
            except = main->first;
            screen_.raise_and_focus(except);
            pause_ms(200);
            screen_.key(key_down);
            pause_ms(pause_between_keys_ms_);
            screen_.key(key_return);
        }
        const auto first
            = child_->wait_for([this](xcb_window_t w) { return shows(w) == 0; }, start_timeout_ms, except);
        if (!first) {
            fail("the first shot never showed");
            return false;
        }
        window_ = first->first;
        at_ = 0;
        return true;
    }

    Screen& screen_;
    const Home& home_;
    const Program& program_;
    const bench::Install& install_;
    int shots_;
    int pause_between_keys_ms_;
    bool turn_back_;
    std::unique_ptr<Child> child_;
    xcb_window_t window_ = XCB_NONE;
    int at_ = 0;
    int direction_ = 1;
};

void viewer_step(Screen& screen, const Home& home, const std::vector<Program>& peers, QSize size,
    const QString& bench_dir, const bench::Rounds& rounds)
{
    const int shots = shots_told_apart;
    bench::Install install(bench_dir + QStringLiteral("/../kalv-sst"));
    for (int i = 0; i < shots; ++i)
        write_photo_shot(install.shot_path(i), size, i);
    std::vector<std::unique_ptr<Stepper>> steppers;
    std::vector<bench::Run> runs;
    std::vector<std::string> names;
    for (const Program& p : peers) {
        steppers.push_back(std::make_unique<Stepper>(screen, home, p, install, shots));
        runs.emplace_back([s = steppers.back().get()] { return s->step(); });
        names.push_back(p.name);
    }
    char what[160];
    std::snprintf(what, sizeof what,
        "viewer step, %dx%d, next key (XTEST) to the frame showing the next shot, %d ms on each shot",
        size.width(), size.height(), 300);
    report(what, names, bench::interleaved(runs, rounds));
}

// A sound server of the bench's own (PulseAudio with a null sink, in the private home's runtime
// folder), so that our music plays as on a user's desktop, through the sink a desktop gives it,
// and reaches no one's speakers.
class SoundServer {
public:
    explicit SoundServer(const Home& home)
        : home_(home)
    {
        if (!on_path("pulseaudio")) {
            std::printf("pulseaudio: not installed (apt install pulseaudio), the music plays to no sink\n");
            return;
        }
        const std::vector<std::string> argv{"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
            "--use-pid-file=no", "-L", "module-native-protocol-unix", "-L", "module-null-sink"};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<char*> args = c_strings(argv);
        std::vector<char*> env = c_strings(home.env);
        if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), env.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        const QByteArray socket
            = QFile::encodeName(home.dir.filePath(QStringLiteral("runtime/pulse/native")));
        for (int i = 0; i < 100 && pid_ > 0 && access(socket.constData(), F_OK) != 0; ++i)
            pause_ms(50);
    }
    ~SoundServer()
    {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    // Whether a program plays into the sink now.
    bool playing() const
    {
        if (pid_ <= 0)
            return false;
        QProcess pactl;
        QProcessEnvironment env;
        for (const std::string& entry : home_.env) {
            const std::size_t equals = entry.find('=');
            env.insert(QString::fromStdString(entry.substr(0, equals)),
                QString::fromStdString(entry.substr(equals + 1)));
        }
        pactl.setProcessEnvironment(env);
        pactl.start(QStringLiteral("pactl"),
            {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
        return pactl.waitForFinished(5000) && !pactl.readAllStandardOutput().trimmed().isEmpty();
    }

private:
    const Home& home_;
    pid_t pid_ = -1;
};

double median_of(std::vector<double> values)
{
    return bench::spread_of(std::move(values)).median;
}

// The resident memory of each program the moment its first picture is on screen (ours: in the
// preview after the first Down) at `shots` shots, and a second later, over `rounds` starts each,
// taken in turn; held to twice feh's. Beside them, what Qt alone weighs at its first frame: the
// Qt floor's bare window, and our window drawn by Qt alone (no folder, threads, music or network).
void first_picture_memory(Screen& screen, const Home& home, const SoundServer& sound,
    const std::vector<Program>& peers, int shots, const QString& bench_dir, int rounds)
{
    const std::unique_ptr<bench::Install> install = start_up_install(bench_dir, shots);
    struct Readings {
        std::vector<double> at_frame;
        std::vector<double> anon;
        std::vector<double> file;
        std::vector<double> shmem;
        std::vector<double> later;
        int music = 0;
        // Ours: the readings where neither module (sound, network) was mapped at the frame, and
        // the last mappings at the frame without a module and with one.
        std::vector<double> without_modules;
        std::vector<bench::Mapping> mappings;
        std::vector<bench::Mapping> mappings_with_module;
    };
    struct Entrant {
        std::string name;
        bool ours = false;
        // Starts the program, and returns it once its first picture is on screen; null if never.
        std::function<std::unique_ptr<Child>()> start;
    };
    std::vector<Entrant> entrants;
    entrants.reserve(peers.size() + 2);
    for (const Program& p : peers) {
        entrants.push_back(
            {p.name, p.ours, [&, p]() -> std::unique_ptr<Child> {
                 if (p.name == "qimgv")
                     home.set_up_qimgv(screen);
                 auto child
                     = std::make_unique<Child>(screen, p.argv(*install), start_folder(p, *install), home);
                 if (!child->started() || wait_for_first_picture(screen, *child, p).picture < 0)
                     return nullptr;
                 return child;
             }});
    }
    const auto qt_alone = [&](const char* program, const std::function<bool(xcb_window_t)>& shows) {
        return [&, floor = local(bench_dir + QLatin1String(program)), shows]() -> std::unique_ptr<Child> {
            auto child = std::make_unique<Child>(screen, std::vector<std::string>{floor}, bench_dir, home);
            if (!child->started() || !child->wait_for(shows, start_timeout_ms))
                return nullptr;
            return child;
        };
    };
    entrants.push_back({"Qt floor, window", false,
        qt_alone("/bench_startup_qt_floor", [&screen](xcb_window_t w) { return window_grey(screen, w); })});
    entrants.push_back(
        {"Qt same window", false, qt_alone("/bench_startup_qt_same_window", [&screen](xcb_window_t w) {
             return same_window_drawn(screen, w);
         })});
    std::vector<Readings> readings(entrants.size());
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < entrants.size(); ++i) {
            const Entrant& e = entrants[i];
            const std::unique_ptr<Child> child = e.start();
            if (!child)
                continue;
            const bench::Resident now = bench::resident(child->pid());
            if (!now.read)
                continue;
            Readings& r = readings[i];
            std::vector<bench::Mapping> mappings = bench::read_mappings(child->pid());
            const bool module = std::any_of(mappings.begin(), mappings.end(), [](const bench::Mapping& m) {
                return m.name.find("/libgstreamer-1.0") != std::string::npos
                    || m.name.find("/libcurl") != std::string::npos;
            });
            if (!module)
                r.without_modules.push_back(now.rss);
            (module ? r.mappings_with_module : r.mappings) = std::move(mappings);
            r.at_frame.push_back(now.rss);
            r.anon.push_back(now.anon);
            r.file.push_back(now.file);
            r.shmem.push_back(now.shmem);
            pause_ms(1000);
            r.later.push_back(bench::resident(child->pid()).rss);
            if (e.ours && sound.playing())
                ++r.music;
            if (e.ours && round == rounds - 1) {
                std::printf("%s, a second after its first preview, where the memory lies:\n", e.name.c_str());
                bench::print_mappings(child->pid());
            }
        }
    }
    std::printf("memory at the first picture, %d shots (1920x1080 photo-like JPEGs): VmRSS read the moment\n"
                "its frame is seen (medians of %d starts; anon, file-backed, shared), and a second later\n",
        shots, rounds);
    double feh = 0;
    double ours = 0;
    for (std::size_t i = 0; i < entrants.size(); ++i) {
        const Readings& r = readings[i];
        const Entrant& e = entrants[i];
        if (r.at_frame.empty()) {
            std::printf("  %-16s (failed: nothing measured)\n", e.name.c_str());
            continue;
        }
        const double rss = median_of(r.at_frame);
        std::printf("  %-16s %6.1f MiB (anon %5.1f, file %5.1f, shared %5.1f; lowest %.1f, highest %.1f), a "
                    "second later %6.1f MiB",
            e.name.c_str(), rss, median_of(r.anon), median_of(r.file), median_of(r.shmem),
            *std::min_element(r.at_frame.begin(), r.at_frame.end()),
            *std::max_element(r.at_frame.begin(), r.at_frame.end()), median_of(r.later));
        if (e.ours)
            std::printf(" (music playing in %d of %zu)", r.music, r.later.size());
        std::printf("\n");
        if (e.ours && r.without_modules.empty())
            std::printf("  %-16s the sound or network module being loaded at every frame\n", "");
        else if (e.ours)
            std::printf(
                "  %-16s the sound or network module being loaded at the frame in %zu of %zu; in the others "
                "%.1f MiB\n",
                "", r.at_frame.size() - r.without_modules.size(), r.at_frame.size(),
                median_of(r.without_modules));
        if (e.name == "ours")
            ours = rss;
        else if (e.name == "feh")
            feh = rss;
    }
    if (ours > 0 && feh > 0)
        std::printf(
            "  ours / (2 x feh) %.2f (target <= 1) %s\n", ours / (2 * feh), ours <= 2 * feh ? "ok" : "OVER");
    const auto same_window = std::find_if(
        entrants.begin(), entrants.end(), [](const Entrant& e) { return e.name == "Qt same window"; });
    const std::vector<bench::Mapping>& same_window_at_frame
        = readings[std::size_t(same_window - entrants.begin())].mappings;
    for (std::size_t i = 0; i < entrants.size(); ++i) {
        if (!entrants[i].ours)
            continue;
        const Readings& r = readings[i];
        if (!r.mappings.empty()) {
            std::printf("%s at its first picture's frame, no module loaded, where the memory lies:\n",
                entrants[i].name.c_str());
            bench::print_mappings(r.mappings, 0.25);
        }
        if (same_window_at_frame.empty())
            continue;
        for (const auto& [mappings, when] : {std::pair{&r.mappings, "no module loaded"},
                 std::pair{&r.mappings_with_module, "a module being loaded"}}) {
            if (mappings->empty())
                continue;
            std::printf(
                "%s at its first picture's frame, %s, over the same window drawn by Qt alone at its frame:\n",
                entrants[i].name.c_str(), when);
            bench::print_mappings_over(*mappings, same_window_at_frame);
        }
    }
    std::printf("\n");
    std::fflush(stdout);
}

// The resident memory of each program over `steps` viewer steps on 4K shots, forth and back over
// twelve, a short look at each shot (ours with its music playing, the peers preloading as they
// do); its highest (VmHWM, over the whole process, start-up included) held to qimgv's.
void viewer_memory(Screen& screen, const Home& home, const SoundServer& sound,
    const std::vector<Program>& peers, const QString& bench_dir, int steps)
{
    const QSize size(3840, 2160);
    const int shots = shots_told_apart;
    const int look_ms = 150;
    bench::Install install(bench_dir + QStringLiteral("/../kalv-sst"));
    for (int i = 0; i < shots; ++i)
        write_photo_shot(install.shot_path(i), size, i);
    std::printf(
        "memory over %d viewer steps, %dx%d photo-like shots, forth and back over %d, %d ms on each;\n"
        "VmRSS after each step's frame, the highest (VmHWM) at the end\n",
        steps, size.width(), size.height(), shots, look_ms);
    double ours = 0;
    double qimgv = 0;
    for (const Program& p : peers) {
        Stepper stepper(screen, home, p, install, shots, look_ms, true);
        std::vector<double> after;
        for (int i = 0; i < steps; ++i) {
            if (stepper.step() < 0)
                break;
            after.push_back(bench::resident(stepper.pid()).rss);
        }
        if (int(after.size()) < steps) {
            std::printf("  %-16s (failed after %zu steps)\n", p.name.c_str(), after.size());
            continue;
        }
        const bench::Resident end = bench::resident(stepper.pid());
        const auto highest = [&after](int from, int to) {
            from = std::clamp(from, 0, int(after.size()));
            to = std::clamp(to, from, int(after.size()));
            return from == to ? 0.0 : *std::max_element(after.begin() + from, after.begin() + to);
        };
        std::printf("  %-16s peak %6.1f MiB; after step 1 %6.1f, 50 %6.1f, %d %6.1f; highest over 51-100 "
                    "%6.1f, last 50 %6.1f%s\n",
            p.name.c_str(), end.peak, after.front(), after[std::min(steps, 50) - 1], steps, after.back(),
            highest(50, 100), highest(steps - 50, steps),
            p.ours ? (sound.playing() ? " (music playing)" : " (music NOT playing)") : "");
        if (p.ours) {
            std::printf("  %s after the last step, where the memory lies:\n", p.name.c_str());
            bench::print_mappings(stepper.pid());
        }
        if (p.name == "ours")
            ours = end.peak;
        else if (p.name == "qimgv")
            qimgv = end.peak;
    }
    if (ours > 0 && qimgv > 0)
        std::printf(
            "  ours / qimgv peak %.2f (target <= 1) %s\n", ours / qimgv, ours <= qimgv ? "ok" : "OVER");
    std::printf("\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    Screen screen;
    if (!screen.ok()) {
        std::fprintf(stderr,
            "bench_peers needs an X server with the DAMAGE and XTEST extensions at depth 24 (DISPLAY), e.g.\n"
            "  xvfb-run -a -s \"-screen 0 1920x1080x24\" %s\n",
            argv[0]);
        return 1;
    }
    bool memory_only = false;
    int steps = 400;
    int memory_rounds = 5;
    std::string against;
    std::vector<char*> counted{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--memory") == 0)
            memory_only = true;
        else if (std::strcmp(argv[i], "--steps") == 0 && i + 1 < argc)
            steps = std::max(0, atoi(argv[++i])) == 0 ? 0 : std::max(100, atoi(argv[i]));
        else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            memory_rounds = std::max(1, atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--against") == 0 && i + 1 < argc)
            against = argv[++i];
        else
            counted.push_back(argv[i]);
    }
    const QList<int> counts = bench::shot_counts(int(counted.size()), counted.data());
    const QString here = QCoreApplication::applicationDirPath();
    const Home home;
    const SoundServer sound(home);
    const std::vector<Program> peers = installed(screen, against);
    std::printf(
        "timed on the screen: what reaches the X server (DAMAGE, then the window's pixels), through one\n"
        "connection held open throughout; screen %dx%d; feh --sort filename -g WxH+0+0 FOLDER,\n"
        "nsxiv -Z -b -g WxH+0+0 FOLDER, qimgv FIRST-FILE (1:1, no panel, no info bar, window WxH+0+0);\n"
        "next: Right, n for nsxiv (previous: Left, p); the music into a null sink of the bench's own\n"
        "sound server\n\n",
        screen.width(), screen.height());
    if (!memory_only) {
        const bench::Rounds rounds{11, 31, 0.10};
        for (const int shots : counts) {
            if (shots > 0) // 0: the viewer steps only
                start_up(screen, home, peers, shots, here, rounds);
        }
        for (const QSize size : {QSize(1920, 1080), QSize(3840, 2160)})
            viewer_step(screen, home, peers, size, here, rounds);
    }
    first_picture_memory(screen, home, sound, peers, 100, here, memory_rounds);
    if (steps > 0)
        viewer_memory(screen, home, sound, peers, here, steps);
    return 0;
}
