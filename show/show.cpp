#include "show/show.h"

#include "figures/saucer.h"
#include "scenes/scenes.h"

namespace vk {

namespace {
// Tells the observer when a scene begins and, unless the show is interrupted, when it ends.
template <class Scene>
void scene(ShowObserver* observer, std::string_view name, Scene&& play) {
    if (observer) observer->scene_begins(name);
    play();
    if (observer) observer->scene_ends(name);
}
}  // namespace

void run_show(Platform& io, ShowState& show, ShowObserver* observer) {
    io.seed_random(io.timer_seconds());
    io.set_screen_mode();
    scene(observer, "title", [&] { run_title_scene(io); });
    blank_palette(io);  // from here the landscape is drawn out of sight

    show.saucer_size = 5;
    show.saucer_x = 200;
    show.saucer_y = 200;
    show.pulsing = 1;
    io.clear_screen();
    draw_star_field(io, show);
    draw_ground_scenery(io);  // ends by bringing the palette back: the landscape appears at once

    scene(observer, "flight", [&] { run_flight_scene(io, show); });
    draw_saucer(io, kLandingX, kLandingY, kLandedSize);  // the landed saucer
    scene(observer, "beam", [&] { run_beam_scene(io); });
    scene(observer, "closing", [&] { run_closing_scene(io); });
    scene(observer, "drift", [&] { run_star_drift(io, show); });
    io.finish();
}

namespace {
// Hands the scenes' names on to the host.
struct TellHost final : ShowObserver {
    explicit TellHost(Host& host) : host(host) {}
    void scene_begins(std::string_view name) override { host.scene_begins(name); }
    Host& host;
};
}  // namespace

ShowEnd run_show(Host& host) {
    try {
        Platform io(host);
        ShowState show;
        TellHost tell(host);
        run_show(io, show, &tell);
        return {};
    } catch (const ShowInterrupted& stop) {
        return {stop.exit_status, stop.start_again};
    }
}

}  // namespace vk
