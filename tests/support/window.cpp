/*
 * Starts the real main window on a fixture's folders and builds the captions and pictures that
 * tests compare against.
 */
#include "window.h"

namespace kalv::test {

QString caption_of(int index, const QString& name)
{
    return shot_entry_text(index, name) + QStringLiteral(" - ") + name;
}

QImage resource(const QString& name)
{
    return PlaceholderPicture::decode(QStringLiteral(":/kalv/") + name);
}

StartedWindow::StartedWindow(const GameFixture& game, Services services)
{
    services.program_folder = game.program();
    if (!services.game_path)
        services.game_path = read_game_path(game.program());
    // The settings file is read before this, because services is moved from here.
    window = std::make_unique<MainWindow>(std::move(services));
    loaded = window->load();
    if (loaded) {
        window->show_centred();
        window->activateWindow();
    }
}

} // namespace kalv::test
