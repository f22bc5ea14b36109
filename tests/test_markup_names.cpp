// Shot names that look like markup are shown as the text they are, in the viewer's overlay and in
// the boxes that name a shot: a name must neither change how a text looks nor make a box taller
// than the screen, its button out of reach.

#include "actions.h"
#include "viewer.h"
#include "window.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTest>

using namespace kalv;
using test::GameFixture;
using test::StartedWindow;

namespace {

// Empty when `label` is laid out as `shown` (its text, or the lines it draws it in), line by line,
// in its own font.
QString laid_out_wrong(const QLabel* label, const QString& shown)
{
    const QFontMetrics metrics(label->font());
    const QStringList lines = shown.split(QLatin1Char('\n'));
    int widest = 0;
    for (const QString& line : lines)
        widest = std::max(widest, metrics.horizontalAdvance(line));
    const QMargins margins = label->contentsMargins();
    const QSize hint = label->sizeHint().shrunkBy(margins) - QSize(2 * label->margin(), 2 * label->margin());
    const int height = int(lines.size()) * metrics.height();
    if (hint.width() < widest - 2 || std::abs(hint.height() - height) > metrics.height() / 2)
        return QStringLiteral("\"%1\" laid out as %2x%3, its text needs %4x%5")
            .arg(shown)
            .arg(hint.width())
            .arg(hint.height())
            .arg(widest)
            .arg(height);
    return {};
}

QStringList markup_names()
{
    return {"<h1>big.jpg", "&lt;b&gt;.jpg", "<img height=900>.jpg", "<b>bold.jpg"};
}

// The shot action whose failure box names the shot.
enum class Action { Copy, Delete };

} // namespace

class MarkupNamesTest : public QObject {
    Q_OBJECT
private slots:
    void overlay_names_the_shot_as_is_data();
    void overlay_names_the_shot_as_is();
    void failure_boxes_name_the_shot_as_is_data();
    void failure_boxes_name_the_shot_as_is();
};

void MarkupNamesTest::overlay_names_the_shot_as_is_data()
{
    QTest::addColumn<QString>("name");
    for (const QString& name : markup_names())
        QTest::newRow(qPrintable(name)) << name;
}

void MarkupNamesTest::overlay_names_the_shot_as_is()
{
    QFETCH(QString, name);
    GameFixture game;
    test::write_jpeg(game.shots() + '/' + name, {320, 240});
    const StartedWindow s(game);
    QVERIFY(s.loaded);
    s.list().set_selected_index(0);
    QCOMPARE(s.catalogue().current().name, name);
    s.menu().view_action->trigger();
    const ViewerWindow* viewer = s.viewer();
    QVERIFY(viewer != nullptr);
    for (int shadow_or_text : {0, 1}) {
        const OverlayLabel* label = viewer->info_label(shadow_or_text);
        QVERIFY(label != nullptr);
        QVERIFY2(label->isVisible(), qPrintable(label->objectName()));
        QVERIFY2(label->text().endsWith(name), qPrintable(label->text()));
        const QString wrong = laid_out_wrong(label, label->lines());
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }
}

void MarkupNamesTest::failure_boxes_name_the_shot_as_is_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Action>("action");
    const QList<std::pair<Action, QString>> actions{{Action::Copy, "copy"}, {Action::Delete, "delete"}};
    for (const auto& [action, action_name] : actions) {
        for (const QString& name : markup_names())
            QTest::newRow(qPrintable(action_name + ' ' + name)) << name << action;
    }
}

void MarkupNamesTest::failure_boxes_name_the_shot_as_is()
{
    QFETCH(QString, name);
    QFETCH(Action, action);
    GameFixture game;
    const QString shot = game.shots() + '/' + name;
    test::write_jpeg(shot, {320, 240});
    // Both fail: the tool's folder is gone, the shot is marked read-only.
    QVERIFY(QDir(game.own_shots()).removeRecursively());
    QVERIFY(QFile::setPermissions(shot, QFile::ReadOwner));
    const StartedWindow s(game);
    QVERIFY(s.loaded);
    s.list().set_selected_index(0);

    QString wrong = QStringLiteral("no failure box");
    test::ModalAnswerer answerer([&](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box == nullptr)
            return false;
        if (box->button(QMessageBox::Yes) != nullptr) {
            box->button(QMessageBox::Yes)->click(); // the delete's question, which names no shot
            return false;
        }
        auto* label = test::child<QLabel>(*box, "qt_msgbox_label");
        if (box->sizeHint().height() > box->screen()->availableGeometry().height()) {
            wrong = QStringLiteral("the box is taller than the screen");
        } else if (label == nullptr || !label->text().contains(name)) {
            wrong = QStringLiteral("the box does not name the shot: ") + box->text();
        } else {
            label->setWordWrap(false); // measured line by line, as the text reads
            wrong = laid_out_wrong(label, label->text());
        }
        box->button(QMessageBox::Ok)->click();
        return true;
    });
    switch (action) {
    case Action::Copy:
        copy_shot(s.catalogue(), s.catalogue().current().path, s.window.get());
        break;
    case Action::Delete:
        delete_shot(s.catalogue(), s.catalogue().current().path, s.window.get());
        break;
    }
    QVERIFY(!answerer.timed_out());
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    QVERIFY(QFileInfo::exists(shot));
}

QTEST_MAIN(MarkupNamesTest)
#include "test_markup_names.moc"
