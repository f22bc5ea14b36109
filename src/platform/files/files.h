#pragma once
// The program's files: its own folder and settings file, the shot folder's listing, file stamps,
// and the copy and delete of a shot.

#include <QByteArray>
#include <QLatin1String>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>
#include <vector>

namespace kalv::platform {

// Folder of the running executable.
QString program_folder();
// `folder`, the native separator and `name`; a folder ending in a separator gives a doubled one.
QString join_path(const QString& folder, const QString& name);

// Sequential text input of the first data item, decoded in the system's 8-bit code page.
// Nothing when the content holds no item (empty: reading past its end).
std::optional<QString> parse_first_item(const QByteArray& content);
// The same for a file; nothing when it is missing, unreadable or empty.
std::optional<QString> read_first_item(const QString& path);

// A listing's names in their order, held back to back in one string: a folder of thousands
// of shots costs a few allocations, not one for each name (made on a thread, those grew its
// heap a page at a time), and a name is made into a string of its own when it is asked for.
class FileNames {
public:
    FileNames() = default;
    explicit FileNames(const QStringList& names);
    void append(QStringView name);
    void append(QLatin1String name);
    void reserve(qsizetype names, qsizetype chars);

    qsizetype size() const { return qsizetype(ends_.size()); }
    bool isEmpty() const { return ends_.empty(); }
    QStringView view(qsizetype i) const;
    QString at(qsizetype i) const { return view(i).toString(); }
    // The place of `name`, or -1.
    qsizetype indexOf(QStringView name) const;
    QStringList to_list() const;
    friend bool operator==(const FileNames&, const FileNames&) = default;

private:
    QString chars_;
    std::vector<qsizetype> ends_;
};

// Why a folder gives no listing: it does not exist (or is no folder), or it is there but cannot
// be read (no permission, a loop of links).
enum class ListingFailure { missing, unreadable };
// Names (without folder) of the files matching *.jpg in any letter case, hidden ones left out,
// in ascending order of name ignoring case. Nothing when the folder cannot be listed; `failure`,
// when given, then says why.
std::optional<FileNames> list_jpg_files(const QString& folder, ListingFailure* failure = nullptr);
// Starts listing `folder` in the background; the next list_jpg_files of that folder takes
// that listing (and its failure, if any), so the folder can be read while the window is being built.
void list_jpg_files_ahead(const QString& folder);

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

} // namespace kalv::platform
