// The pictures compiled into the program (Qt resource paths). tools/bannergen drew them; the
// build embeds the files kept beside this header.
#pragma once

class QIcon;

namespace pictures {

// 235 x 28, 24 bits per pixel, uncompressed: the maker's web host in letters on white.
inline constexpr char kBanner[] = ":/pictures/banner.bmp";

// The four 16 x 16 pictures of the menu and tool bar, in image list order.
inline constexpr const char* kToolBar[4] = {
    ":/pictures/setup.png",   // a small window with a blue title bar
    ":/pictures/repair.png",  // a red wrench
    ":/pictures/excel.png",   // a large teal X in a framed square
    ":/pictures/exit.png",    // a red prohibition circle over a black exclamation mark
};
// The same four side by side (64 x 16), as a layout gives an image list's bitmap.
inline constexpr char kToolBarStrip[] = ":/pictures/toolbar.png";

// The application icon, in the sizes the title bar and the task bar ask for.
inline constexpr const char* kAppIcon[3] = {
    ":/pictures/ledgerdesk-16.png",
    ":/pictures/ledgerdesk-32.png",
    ":/pictures/ledgerdesk-64.png",
};

// The application icon with all its sizes.
QIcon ApplicationIcon();

}  // namespace pictures
