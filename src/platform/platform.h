#pragma once
// The only part of the program that knows the operating system. Everything else sees these
// narrow interfaces, so tests can hand in a fake or a real backend.

#include <QByteArray>
#include <QImage>
#include <QMargins>
#include <QSize>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QFont;
class QObject;
class QWidget;

namespace kalv::platform {

// background.h: work on Qt's thread pool, the one way the program starts a thread.
template <typename T> class Background;

// What a track's device is doing.
enum class TrackMode {
    none, // no device is open for the file, or it is neither playing nor stopped
    playing,
    stopped, // playback has reached the end of the track
};
// The music's sound: one device for each track file, named by the file's path, that plays on its
// own; every call returns at once.
class MediaControl {
public:
    virtual ~MediaControl() = default;
    // Plays the file from its device's position, opening a device for it first (at its
    // beginning). False when it cannot be played: no device is left open then.
    virtual bool play(const QString& path) = 0;
    // Stops the file and releases its device, so the next play starts from the beginning. False
    // when it had none.
    virtual bool close(const QString& path) = 0;
    virtual TrackMode mode(const QString& path) = 0;
    // Where playback is, and the track's length, in milliseconds; 0 when the file has no device
    // or it cannot tell.
    virtual double position(const QString& path) = 0;
    virtual double length(const QString& path) = 0;
};
std::unique_ptr<MediaControl> make_media_control();

// HTTP GETs that never hold up the caller: each runs in the event loop of the calling thread.
// Redirects are followed, a few and only to http or https addresses.
class HttpClient {
public:
    // The final answer's body, or nothing when the request failed (no connection, time-out, an
    // over-long body, a status other than success, a redirect loop or one elsewhere).
    using Answer = std::optional<QByteArray>;
    using Done = std::function<void(Answer)>;
    virtual ~HttpClient() = default;
    // Starts one GET and returns at once; `done` runs once, later, from the event loop. When
    // `owner` is destroyed first the request is dropped on the spot and `done` never runs.
    virtual void get(const QString& url, QObject* owner, Done done) = 0;
};
// Every request names the program by `user_agent`.
std::unique_ptr<HttpClient> make_http_client(const QString& user_agent);

// The shell's "Open" of a web address in the user's browser; failures are not reported.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual void open(const QString& url, const QString& working_folder) = 0;
};
std::unique_ptr<UrlOpener> make_url_opener();

// Folder of the running executable.
QString program_folder();
// The exit status, to return from main once the program's own teardown is done; on Windows the
// process ends here instead (process_win.cpp says why).
int end_process(int status);
// `folder`, the native separator and `name`; a folder ending in a separator gives a doubled one.
QString join_path(const QString& folder, const QString& name);

// Sequential text input of the first data item, decoded in the system's 8-bit code page.
// Nothing when the content holds no item (empty: reading past its end).
std::optional<QString> parse_first_item(const QByteArray& content);
// The same for a file; nothing when it is missing, unreadable or empty.
std::optional<QString> read_first_item(const QString& path);

// How the texts that begin with a number differ in reading it: which blanks are passed over
// before it, whether they may also stand inside it ("1 .5" reading 1.5), and what a number beyond
// a double's range gives.
enum class BeyondRange {
    Zero,
    Extreme, // ±infinity for a huge one, ±the smallest step above 0 for a tiny one
};
struct NumberRules {
    QStringView blanks;
    bool blanks_inside = false;
    BeyondRange beyond_range = BeyondRange::Zero;
};
struct LeadingNumber {
    double value = 0;
    qsizetype used = 0; // characters read, the blanks passed over included; 0 when there is none
};
// The decimal number `text` begins with: an optional sign, digits with an optional "." as the
// decimal point (whatever the locale) and an optional exponent, up to the first character that
// cannot continue it. 0 when it begins with no number.
LeadingNumber read_leading_number(QStringView text, const NumberRules& rules);

// Why a folder gives no listing: it does not exist (or is no folder), or it is there but cannot
// be read (no permission, a loop of links).
enum class ListingFailure { missing, unreadable };
// Names (without folder) of the files matching *.jpg in any letter case, hidden ones left out,
// in ascending order of name ignoring case. Nothing when the folder cannot be listed; `failure`,
// when given, then says why.
std::optional<QStringList> list_jpg_files(const QString& folder, ListingFailure* failure = nullptr);
// Starts listing `folder` in the background; the next list_jpg_files of that folder takes
// that listing (and its failure, if any), so the folder can be read while the window is being built.
void list_jpg_files_ahead(const QString& folder);

// A screenshot is at most a few tens of megapixels; a picture claiming more is refused before a
// single byte is allocated for it, so a crafted header cannot exhaust memory.
inline constexpr qint64 max_picture_pixels = 64LL * 1024 * 1024;

// One version of a file: a file rewritten, replaced or removed since has another stamp (or none).
// The change time tells a rewrite whose modification time was put back: no user can set it.
struct FileStamp {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modified_ns = 0;
    qint64 changed_ns = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
// The stamp of the file at `path` as it is now; nothing when there is no such file.
std::optional<FileStamp> file_stamp(const QString& path);

// A decoded picture and the version of the file its bytes were read from.
struct Picture {
    QImage image; // null when the file cannot be decoded
    bool reduced = false; // decoded smaller than its natural size
    QSize natural; // the size the file gives, once its header was read
    std::optional<FileStamp> stamp;
};
// Asked once a picture's header has been read, before any memory is taken for its pixels, with
// the bytes of the decoded picture and the most its decode holds at once (the picture, and for a
// progressive JPEG the whole picture's coefficients); false gives the decode up, and a null image
// comes back.
using DecodeAdmission = std::function<bool(qint64 picture_bytes, qint64 decoding_bytes)>;
// Decodes a picture file. A null image when it cannot be decoded or would need more memory or
// decoding work than a screenshot can reasonably take (a progressive JPEG with hundreds of scans),
// or when the file is no regular file or reads on past its claimed size. With `at_least` given, a JPEG is
// decoded at the smallest of the decoder's cheap reductions (1/2, 1/4, 1/8) that still covers that size; the
// rest is left to whoever scales it for the screen.
Picture read_picture(const QString& path, QSize at_least = {}, const DecodeAdmission& admit = {});
// The picture of read_picture at its natural size.
QImage load_picture(const QString& path);
// The same for the file's bytes; read_picture reads the file and hands them here. A smaller
// `max_pixels` keeps a fuzzer from spending its time on pictures of the largest allowed size.
// `reduced`, when given, tells whether the picture came out smaller than its natural size.
QImage decode_picture(const QByteArray& data, qint64 max_pixels = max_picture_pixels, QSize at_least = {},
    bool* reduced = nullptr, QSize* natural = nullptr, const DecodeAdmission& admit = {});
// One of the program's own pictures (its icons, its placeholders), in the format named, by Qt's
// built-in reader for it: no image-format plugin a desktop has installed is loaded to be asked
// whether it reads the file.
QImage read_own_picture(const QString& path, const char* format = "PNG");

// File actions; each returns an empty text on success, else the reason, for the user.
// The copy is written beside the target, with no name (or a hidden one) until it is whole, then
// put in the target's place in one step, so a failure never damages an existing target and a
// link of that name is replaced, never written through; copying a file onto itself leaves it
// untouched. It is refused when the source changes while it is read. The copy keeps the source's
// modification time. Neither replaces nor deletes a file marked read-only (no write permission).
QString copy_file_replacing(const QString& from, const QString& to);
QString delete_file(const QString& path);

// A file to be deleted, named now and deleted later (after a question): its folder is held from
// now on, and the delete removes that folder's entry only while it is still the file named, so a
// folder or file swapped in meanwhile (a link to another folder) is never what goes.
class FileToDelete {
public:
    explicit FileToDelete(const QString& path);
    ~FileToDelete();
    FileToDelete(const FileToDelete&) = delete;
    FileToDelete& operator=(const FileToDelete&) = delete;
    const QString& path() const { return path_; }
    // As delete_file.
    QString remove() const;

private:
    QString path_;
    int folder_ = -1; // where the system has folder descriptors
    std::optional<FileStamp> named_; // only its device and inode (file id) count
};

// How long after a window is shown the work waiting for its first paint goes without one: long
// after a window on screen is painted, so only one that is not (started minimised, on another
// workspace, never exposed) waits this long.
inline constexpr int unpainted_window_up_ms = 2000;
// Runs `run` once, from the event loop, once `window` is up: after its first paint is done, so
// work the user does not see yet never holds up the first picture of the window, or when no paint
// has come unpainted_window_up_ms after it was shown, then. Asked for once the window is up, it
// runs at the loop's next turn. Never runs while the window has not been shown, nor once it is
// gone.
void run_once_window_is_up(QWidget* window, std::function<void()> run);

// Keeps a top-level window out of the task bar (call after show(); a call before show() also
// marks the window as it is mapped, so it never flashes up in the task bar).
void keep_out_of_taskbar(QWidget* window);
// The frame the window manager will put around a top-level window once it is shown, asked for
// before it is (the question makes the native window), so that the window appears where it
// belongs at once. The window manager answers in its own time: asked early, whatever is done
// before answer() overlaps that wait.
class FrameQuestion {
public:
    explicit FrameQuestion(QWidget* window);
    // In logical pixels; empty when it cannot be told in advance (waits a quarter second at most).
    QMargins answer() const;

private:
    QWidget* window_;
    std::uint32_t answer_property_ = 0; // none: no answer will come
};

// Gives a created top-level window exactly this size in the screen's own pixels. Qt sizes windows
// in logical pixels, which at a fractional scale (1.25, 1.5) cannot reach every pixel size.
// Where the window system cannot be told (offscreen), nothing happens.
void set_device_size(QWidget* window, QSize device_pixels);

// Window layouts are given in twips, 15 to a logical pixel (Qt scales logical pixels with the
// screen); rounded to the nearest pixel, so a 20-twip offset still moves by 1.
constexpr int px(int twips)
{
    return (twips + 7) / 15;
}

// Starts reading the system's font configuration ahead of the first text; call first in main.
void warm_up_fonts();

// Looks up `fonts` and the fonts that stand in for the characters of `text` they lack, in the
// background: the font database keeps what it found, so the first paint finds it ready. Call once
// the application object exists; the application must outlive the returned work.
[[nodiscard]] Background<void> warm_up_fallbacks(QList<QFont> fonts, QString text);

// "ＭＳ ゴシック" asked for by name, with the installed CJK gothic standing in where it is missing.
QFont gothic_font(qreal points, bool bold = false);

// Modal message boxes by their role: an error, a warning, a question answered Yes or No (with the
// warning's icon, Yes by default, Esc for No), and information.
enum class BoxKind { error, warning, question, information };
// Returns true for OK or Yes.
bool message_box(QWidget* parent, BoxKind kind, const QString& title, const QString& text);

} // namespace kalv::platform
