// Another program adds, removes, renames and rewrites shots in the listed folder while Auto
// Reload runs at a short interval, the selection keeps moving, a slideshow steps and shots are
// copied and deleted. Throughout and afterwards the selection lies inside the list, the list
// mirrors the folder listing, a non-empty caption names the current shot, whose picture (or
// "cannot be shown" picture) is the one on screen, and copy and delete touch no other file than
// the shot they were chosen on.
// KALV_SOAK_SECONDS sets the length (10 s by default; 60 for the long run).

#include "files.h"
#include "pictures.h"
#include "window.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QHash>
#include <QMessageBox>
#include <QPointer>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <utility>

using namespace kalv;
using test::caption_of;
using test::double_click;
using test::GameFixture;

namespace {

// What the writer may put into a file: complete shots of distinct colours, and the broken
// kinds a crashed or careless writer leaves.
QList<QByteArray> content_pool()
{
    QList<QByteArray> pool;
    for (int i = 0; i < 12; ++i)
        pool << test::jpeg_of({40 + i, 30}, QColor::fromHsv(i * 30, 200, 220));
    pool << pool[0].left(pool[0].size() / 2) << QByteArray("not a picture") << QByteArray();
    return pool;
}

// The other program. Every file it writes appears at once with its whole content (written
// beside it under a hidden name, then renamed), except the ones it leaves empty for a while.
class FolderWriter {
public:
    FolderWriter(QString folder, QList<QByteArray> pool, int empty)
        : folder_(std::move(folder))
        , pool_(std::move(pool))
        , empty_(empty)
    {
    }

    void add(int content) { write(new_name(), content); }

    void run_for(std::chrono::milliseconds duration)
    {
        const auto end = std::chrono::steady_clock::now() + duration;
        while (std::chrono::steady_clock::now() < end) {
            step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1 + random_.bounded(4)));
        }
    }

    // The contents a name has ever held, by pool index.
    QSet<int> contents_of(const QString& name) const
    {
        std::lock_guard lock(mutex_);
        return known_.value(name).ever;
    }
    // Whether `bytes` are what `name` has held at some time.
    bool held(const QString& name, const QByteArray& bytes) const
    {
        const QSet<int> contents = contents_of(name);
        return std::any_of(contents.begin(), contents.end(), [&](int c) { return pool_[c] == bytes; });
    }
    // Names this writer left in the folder that have gone from it since: only the program under
    // test can have taken them. Each is reported once.
    QStringList taken_away()
    {
        std::lock_guard lock(mutex_);
        QStringList gone;
        for (auto it = known_.begin(); it != known_.end(); ++it) {
            if (it->present && !std::filesystem::exists(path(it.key()))) {
                it->present = false;
                gone << it.key();
            }
        }
        return gone;
    }
    int operations() const { return operations_; }

private:
    struct Known {
        int current = -1;
        QSet<int> ever;
        bool present = false;
    };

    std::filesystem::path path(const QString& name) const
    {
        return QFile::encodeName(folder_ + '/' + name).constData();
    }

    QString new_name()
    {
        return QStringLiteral("kalvshot%1_%2.jpg")
            .arg(serial_++, 6, 10, QLatin1Char('0'))
            .arg(random_.bounded(240000), 6, 10, QLatin1Char('0'));
    }

    void write(const QString& name, int content)
    {
        const std::filesystem::path hidden = path(QStringLiteral(".partial"));
        {
            std::ofstream out(hidden, std::ios::binary | std::ios::trunc);
            out.write(pool_[content].constData(), pool_[content].size());
        }
        std::lock_guard lock(mutex_);
        Known& known = known_[name];
        known.ever.insert(content);
        known.current = content;
        known.present = true;
        std::error_code error;
        std::filesystem::rename(hidden, path(name), error);
    }

    QStringList present() const
    {
        QStringList names;
        for (auto it = known_.cbegin(); it != known_.cend(); ++it)
            if (it->present)
                names << it.key();
        return names;
    }

    void step()
    {
        ++operations_;
        QStringList names;
        {
            std::lock_guard lock(mutex_);
            names = present();
        }
        const int roll = int(random_.bounded(100));
        const int content = int(random_.bounded(pool_.size()));
        if (names.size() < 5 || (names.size() < 60 && roll < 40)) {
            add(content);
            return;
        }
        const QString name = names[int(random_.bounded(names.size()))];
        std::error_code error;
        if (roll < 65) {
            std::lock_guard lock(mutex_);
            std::filesystem::remove(path(name), error);
            known_[name].present = false;
        } else if (roll < 85) {
            const QString target = new_name();
            std::lock_guard lock(mutex_);
            std::filesystem::rename(path(name), path(target), error);
            if (!error) {
                Known& moved = known_[target];
                moved = known_[name];
                moved.ever = {moved.current};
            }
            known_[name].present = false;
        } else if (roll < 95) {
            write(name, content); // rewritten in place
        } else {
            // Created empty first and filled later, as a slow writer does.
            const QString fresh = new_name();
            write(fresh, empty_);
            pending_ << fresh;
        }
        if (!pending_.isEmpty() && roll % 3 == 0) {
            const QString filled = pending_.takeFirst();
            bool still_there = false;
            {
                std::lock_guard lock(mutex_);
                still_there = known_[filled].present;
            }
            if (still_there)
                write(filled, content);
        }
    }

    QString folder_;
    QList<QByteArray> pool_;
    int empty_;
    QRandomGenerator random_{2024};
    mutable std::mutex mutex_;
    QHash<QString, Known> known_;
    QStringList pending_;
    int serial_ = 0;
    std::atomic<int> operations_{0};
};

QStringList files_in(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

int soak_seconds()
{
    const int asked = qEnvironmentVariableIntValue("KALV_SOAK_SECONDS");
    return asked > 0 ? asked : 10;
}

} // namespace

class FolderChurnTest : public QObject {
    Q_OBJECT
private slots:
    void churn_while_reloading();
    void delete_only_the_shot_asked_about_data();
    void delete_only_the_shot_asked_about();
};

void FolderChurnTest::churn_while_reloading()
{
    const int seconds = soak_seconds();
    GameFixture game(0);
    const QList<QByteArray> pool = content_pool();
    QList<QImage> decoded;
    for (const QByteArray& bytes : pool)
        decoded << platform::decode_picture(bytes);
    FolderWriter writer(game.shots(), pool, int(pool.size()) - 1);
    for (int i = 0; i < 20; ++i)
        writer.add(i % 12);

    MainWindow window({nullptr, nullptr, nullptr, game.program(), {}, read_game_path(game.program())});
    QVERIFY(window.load());
    window.show();
    Catalogue& catalogue = window.catalogue();
    ShotList& list = *test::child<ShotList>(window, "lst_jpg");
    PreviewPane& preview = *test::child<PreviewPane>(window, "img_pre");

    QStringList broken;
    int checks = 0;
    const auto check = [&](const char* when) {
        ++checks;
        const auto fail = [&](const QString& what) {
            if (broken.size() < 10)
                broken << QStringLiteral("%1: %2").arg(QLatin1String(when), what);
        };
        const int selected = list.selected_index();
        if (selected < -1 || selected >= list.count())
            fail(QStringLiteral("selection %1 outside a list of %2").arg(selected).arg(list.count()));
        if (list.count() != catalogue.folder().count())
            fail(QStringLiteral("list of %1 for a listing of %2")
                     .arg(list.count())
                     .arg(catalogue.folder().count()));
        if (!catalogue.shot_loaded())
            return;
        const QString name = catalogue.current().name;
        if (selected < 0 || catalogue.current().index != selected)
            fail(QStringLiteral("a shot loaded, selection %1, current entry %2")
                     .arg(selected)
                     .arg(catalogue.current().index));
        if (catalogue.caption() != caption_of(selected, name))
            fail(QStringLiteral("caption \"%1\" for the current shot %2").arg(catalogue.caption(), name));
        // While its picture is on its way, the one before stays on screen.
        if (!catalogue.preview_shows_loaded_shot()) {
            if (catalogue.pictures().wanted() == nullptr)
                fail(QStringLiteral("the picture of %1 neither shown nor on its way").arg(name));
            return;
        }
        bool shown = false;
        for (const int content : writer.contents_of(name))
            shown = shown || (!decoded[content].isNull() && preview.picture() == decoded[content]);
        if (!shown && preview.picture() != undecodable_picture(name, preview.size()))
            fail(QStringLiteral("the picture on screen was never in %1").arg(name));
    };

    QTimer& reload_timer = catalogue.reload_timer();
    QTest::mouseClick(window.findChild<QCheckBox*>("chk_f5"), Qt::LeftButton);
    QVERIFY(reload_timer.isActive());
    reload_timer.setInterval(25);
    int reloads = 0;
    // Connected after the catalogue's own slot, so it runs right after each reload.
    connect(&reload_timer, &QTimer::timeout, this, [&] {
        ++reloads;
        check("after a reload");
    });

    QRandomGenerator random(99);
    QTimer stepper;
    stepper.setInterval(11);
    connect(&stepper, &QTimer::timeout, this, [&] {
        const int roll = int(random.bounded(10));
        if (roll < 4 && list.count() > 0)
            list.set_selected_index(int(random.bounded(list.count())));
        else
            QTest::keyClick(&list, roll < 7 ? Qt::Key_Down : Qt::Key_Up);
        check("after a step");
    });
    list.setFocus();
    stepper.start();

    // The file actions, chosen on whatever shot is current, with every box answered at once (a
    // failed copy's message too). Whatever else happens meanwhile, only that shot may be touched.
    QStringList box_texts;
    auto boxes = test::answer_every_message_box([&](QMessageBox* box) { box_texts << box->text(); });
    QPointer<ViewerWindow> viewer; // opened by the slideshow below
    int steps_with_shots_ahead = 0; // slideshow steps after which the next shots were being decoded
    QSet<QString> copied;
    int copies = 0;
    int deletes = 0;
    bool acting = false;
    QTimer actor;
    actor.setInterval(97);
    connect(&actor, &QTimer::timeout, this, [&] {
        if (acting || !catalogue.shot_loaded())
            return;
        acting = true; // the boxes' event loops run this timer too
        const QString chosen = catalogue.current().name;
        if (random.bounded(5) < 3) {
            ++copies;
            window.shot_menu().copy_action->trigger();
            copied << chosen;
            for (const QString& name : files_in(game.own_shots()))
                if (!copied.contains(name))
                    broken << QStringLiteral("copying %1 wrote %2").arg(chosen, name);
            QFile copy(game.own_shots() + '/' + chosen);
            if (copy.open(QIODevice::ReadOnly) && !writer.held(chosen, copy.readAll()))
                broken << QStringLiteral("the copy of %1 holds what %1 never held").arg(chosen);
        } else {
            // Half the deletes with the reloads, the steps and the slideshow held, so that the preview stays
            // and the delete goes ahead while the other program keeps changing the folder.
            const bool held = random.bounded(2) == 0;
            if (held) {
                reload_timer.stop();
                stepper.stop();
                if (viewer != nullptr)
                    viewer->slideshow_timer()->stop();
            }
            ++deletes;
            window.shot_menu().delete_action->trigger();
            for (const QString& name : writer.taken_away())
                if (name != chosen)
                    broken << QStringLiteral("deleting %1 took %2").arg(chosen, name);
            if (held) {
                reload_timer.start();
                stepper.start();
            }
        }
        check("after a file action");
        acting = false;
    });
    actor.start();

    // A slideshow in the viewer, started again whenever it has reached the end of the list.
    QTimer show_runner;
    show_runner.setInterval(250);
    connect(&show_runner, &QTimer::timeout, this, [&] {
        if (!catalogue.shot_loaded())
            return;
        if (viewer == nullptr) {
            double_click(&preview);
            viewer = window.viewer();
            if (viewer == nullptr)
                return;
            // While the current shot's picture is decoded the preview still shows the one before
            // (another shot); the two must agree whenever the preview shows the current shot,
            // above all the moment its picture comes, once the viewer has followed it.
            const auto compare_with_preview = [&] {
                if (viewer != nullptr && viewer->shows_current_shot() && catalogue.preview_shows_loaded_shot()
                    && viewer->full_picture()->picture() != preview.picture())
                    broken << QStringLiteral("the viewer shows another picture than the preview");
            };
            connect(&catalogue, &Catalogue::picture_shown, viewer, compare_with_preview);
            connect(viewer->slideshow_timer(), &QTimer::timeout, this, [&, compare_with_preview] {
                compare_with_preview();
                steps_with_shots_ahead += catalogue.pictures().held() > 0;
                check("after a slideshow step");
            });
        }
        if (!viewer->slideshow_timer()->isActive())
            viewer->start_slideshow(15);
    });
    show_runner.start();

    std::thread other_program([&] { writer.run_for(std::chrono::seconds(seconds)); });
    QTest::qWait(seconds * 1000);
    other_program.join();
    stepper.stop();
    actor.stop();
    show_runner.stop();
    if (viewer != nullptr)
        viewer->slideshow_timer()->stop();
    reload_timer.stop();
    catalogue.reload();
    QTRY_VERIFY(catalogue.pictures().wanted() == nullptr);
    check("after the last reload");

    QVERIFY2(broken.isEmpty(), qPrintable(broken.join('\n')));
    QCOMPARE(catalogue.folder().names(), *platform::list_jpg_files(game.shots()));
    // The soak really churned and really checked.
    QVERIFY2(writer.operations() > 100 * seconds, qPrintable(QString::number(writer.operations())));
    QVERIFY2(reloads > 10 * seconds, qPrintable(QString::number(reloads)));
    QVERIFY(copies > seconds && deletes > seconds && viewer != nullptr);
    // The viewer stepped onto shots decoded ahead while the other program changed them.
    QVERIFY2(steps_with_shots_ahead > 10 * seconds, qPrintable(QString::number(steps_with_shots_ahead)));
    const qsizetype held_back = box_texts.filter(QStringLiteral("削除しませんでした")).size();
    qInfo("%d writer operations, %d reloads, %d copies, %d deletes (%d held back: the preview had moved "
          "on), %d boxes, %d checks, %d slideshow steps with shots decoded ahead",
        writer.operations(), reloads, copies, deletes, int(held_back), int(box_texts.size()), checks,
        steps_with_shots_ahead);
}

void FolderChurnTest::delete_only_the_shot_asked_about_data()
{
    QTest::addColumn<bool>("by_slideshow");
    QTest::addColumn<int>("moved_to"); // the shot the preview shows once the box is answered
    QTest::newRow("a reload behind the box") << false << 0;
    QTest::newRow("a slideshow step behind the box") << true << 2;
}

void FolderChurnTest::delete_only_the_shot_asked_about()
{
    QFETCH(bool, by_slideshow);
    QFETCH(int, moved_to);
    GameFixture game(3);
    MainWindow window({nullptr, nullptr, nullptr, game.program(), {}, read_game_path(game.program())});
    QVERIFY(window.load());
    window.show();
    Catalogue& catalogue = window.catalogue();
    catalogue.select(1);
    double_click(test::child<PreviewPane>(window, "img_pre"));
    QVERIFY(window.viewer() != nullptr);

    bool first = true;
    QStringList box_texts;
    auto boxes = test::answer_every_message_box([&](QMessageBox* box) {
        box_texts << box->text();
        if (!std::exchange(first, false))
            return;
        if (by_slideshow) {
            window.viewer()->step_shot(ViewerWindow::Direction::Forward);
        } else {
            test::write_jpeg(game.shots() + "/a_first.jpg", {20, 20}); // the game's new shot
            catalogue.reload();
        }
    });
    window.shot_menu().delete_action->trigger();
    for (int i = 0; i < 3; ++i)
        QVERIFY(QFile::exists(game.shot(i)));
    QCOMPARE(box_texts.size(), 2);
    QCOMPARE(box_texts[1],
        QStringLiteral("確認の間に表示中のスクリーンショットが変わったため、削除しませんでした。"));
    QCOMPARE(catalogue.current().name, test::shot_name(moved_to));

    // Asked again, about the shot now shown, the delete goes ahead.
    window.shot_menu().delete_action->trigger();
    QCOMPARE(box_texts.size(), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(QFile::exists(game.shot(i)), i != moved_to);
}

int main(int argc, char** argv)
{
    // A long soak outlasts the suite's per-function limit; give it a minute more than it runs.
    if (soak_seconds() > 30)
        qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number((soak_seconds() + 60) * 1000));
    QApplication app(argc, argv);
    FolderChurnTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_folder_churn.moc"
