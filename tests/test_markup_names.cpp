// Shot names that look like markup are shown as the text they are, in the viewer's overlay and in
// the boxes that name a shot: a name must neither change how a text looks nor make a box taller
// than the screen, its button out of reach.

#include "actions.h"
#include "catalogue.h"
#include "fixtures.h"
#include "mainwindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTest>

using namespace kalv;
using test::GameFixture;

namespace {

// Empty when `label` is laid out as its own text, line by line, in its own font.
QString laid_out_wrong(const QLabel* label)
{
    const QFontMetrics metrics(label->font());
    const QStringList lines = label->text().split(QLatin1Char('\n'));
    int widest = 0;
    for (const QString& line : lines)
        widest = std::max(widest, metrics.horizontalAdvance(line));
    const QMargins margins = label->contentsMargins();
    const QSize hint = label->sizeHint().shrunkBy(margins) - QSize(2 * label->margin(), 2 * label->margin());
    const int height = int(lines.size()) * metrics.height();
    if (hint.width() < widest - 2 || std::abs(hint.height() - height) > metrics.height() / 2)
        return QStringLiteral("\"%1\" laid out as %2x%3, its text needs %4x%5")
            .arg(label->text())
            .arg(hint.width())
            .arg(hint.height())
            .arg(widest)
            .arg(height);
    return {};
}

const QStringList markup_names{"<h1>big.jpg", "&lt;b&gt;.jpg", "<img height=900>.jpg", "<b>bold.jpg"};

} // namespace

class MarkupNamesTest : public QObject {
    Q_OBJECT
private slots:
    void overlay_names_the_shot_as_is_data();
    void overlay_names_the_shot_as_is();
    void failure_boxes_name_the_shot_as_is_data();
    void failure_boxes_name_the_shot_as_is();

private:
    std::unique_ptr<MainWindow> start(const GameFixture& game) const;
};

void MarkupNamesTest::overlay_names_the_shot_as_is_data()
{
    QTest::addColumn<QString>("name");
    for (const QString& name : markup_names)
        QTest::newRow(qPrintable(name)) << name;
}

std::unique_ptr<MainWindow> MarkupNamesTest::start(const GameFixture& game) const
{
    auto window = std::make_unique<MainWindow>(Services{nullptr, nullptr, nullptr, game.program(), {}});
    if (!window->load())
        return nullptr;
    window->show();
    window->catalogue().lst_jpg().set_selected_index(0);
    return window;
}

void MarkupNamesTest::overlay_names_the_shot_as_is()
{
    QFETCH(QString, name);
    GameFixture game;
    test::write_jpeg(game.shots() + '/' + name, {320, 240});
    const std::unique_ptr<MainWindow> window = start(game);
    QVERIFY(window);
    QCOMPARE(window->catalogue().fil_list().current_name(), name);
    window->findChild<QAction*>(QStringLiteral("m_right_view"))->trigger();
    QWidget* viewer = window->viewer();
    QVERIFY(viewer != nullptr);
    for (const char* shadow_or_text : {"lbl_info_0", "lbl_info_1"}) {
        const auto* label = viewer->findChild<QLabel*>(shadow_or_text);
        QVERIFY(label != nullptr);
        QVERIFY2(label->isVisible(), shadow_or_text);
        QVERIFY2(label->text().endsWith(name), qPrintable(label->text()));
        const QString wrong = laid_out_wrong(label);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }
}

void MarkupNamesTest::failure_boxes_name_the_shot_as_is_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("action");
    const QStringList actions{"copy", "delete"};
    for (const QString& action : actions) {
        for (const QString& name : markup_names)
            QTest::newRow(qPrintable(action + ' ' + name)) << name << action;
    }
}

void MarkupNamesTest::failure_boxes_name_the_shot_as_is()
{
    QFETCH(QString, name);
    QFETCH(QString, action);
    GameFixture game;
    const QString shot = game.shots() + '/' + name;
    test::write_jpeg(shot, {320, 240});
    // Both fail: the tool's folder is gone, the shot is marked read-only.
    QVERIFY(QDir(game.own_shots()).removeRecursively());
    QVERIFY(QFile::setPermissions(shot, QFile::ReadOwner));
    const std::unique_ptr<MainWindow> window = start(game);
    QVERIFY(window);

    QString wrong = QStringLiteral("no failure box");
    test::ModalAnswerer answerer([&](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box == nullptr)
            return false;
        if (box->button(QMessageBox::Yes) != nullptr) {
            box->button(QMessageBox::Yes)->click(); // the delete's question, which names no shot
            return false;
        }
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        if (box->sizeHint().height() > box->screen()->availableGeometry().height()) {
            wrong = QStringLiteral("the box is taller than the screen");
        } else if (label == nullptr || !label->text().contains(name)) {
            wrong = QStringLiteral("the box does not name the shot: ") + box->text();
        } else {
            label->setWordWrap(false); // measured line by line, as the text reads
            wrong = laid_out_wrong(label);
        }
        box->button(QMessageBox::Ok)->click();
        return true;
    });
    if (action == "copy")
        copy_current_shot(window->catalogue(), game.program(), window.get());
    else
        delete_current_shot(window->catalogue(), window.get());
    QVERIFY(!answerer.timed_out());
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    QVERIFY(QFileInfo::exists(shot));
}

QTEST_MAIN(MarkupNamesTest)
#include "test_markup_names.moc"
