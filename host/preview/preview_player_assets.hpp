// The player page's template and script, built into the program from
// preview_player.html and preview_player.js.
#ifndef TAKE_EXPORT_PREVIEW_PLAYER_ASSETS_HPP
#define TAKE_EXPORT_PREVIEW_PLAYER_ASSETS_HPP

namespace take_export {

// The page, with <!--take--> where the take's data go and <!--player-->
// where the script goes.
extern char const preview_player_html[];
extern char const preview_player_js[];

} // namespace take_export

#endif
