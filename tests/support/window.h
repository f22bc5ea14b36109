#pragma once
// The real main window started on a game folder the test made, and what tests look at in it.

#include "fixtures.h"
#include "mainwindow.h"

#include <memory>

namespace kalv::test {

// The caption of entry `index` showing the file `name`.
QString caption_of(int index, const QString& name);
// A picture built into the program, such as "firstimage.png".
QImage resource(const QString& name);

// The main window on `game`: loaded, then shown and activated when the start-up went through.
// The program folder of `services` is the fixture's, and its game folder, unless given, the one
// the fixture's settings file names.
class StartedWindow {
public:
    explicit StartedWindow(const GameFixture& game, Services services = {});

    Catalogue& catalogue() const { return window->catalogue(); }
    ShotList& list() const { return *child<ShotList>("lst_jpg"); }
    PreviewPane& preview() const { return *child<PreviewPane>("img_pre"); }
    ShotMenu& menu() const { return window->shot_menu(); }
    ViewerWindow* viewer() const { return window->viewer(); }
    template <typename T> T* child(const char* name) const { return test::child<T>(*window, name); }

    std::unique_ptr<MainWindow> window;
    bool loaded = false;
};

} // namespace kalv::test
