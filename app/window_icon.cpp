/*
 * Builds the windows' icon bundle from PNG pictures in five sizes, whose bytes and lengths are
 * declared in resources, by decoding each picture into a bitmap and adding it as an icon. A
 * picture that does not decode is left out.
 */
#include "app/window_icon.h"

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/imagpng.h>

namespace resources {
// For each size, declares the bytes of its PNG picture and their count.
#define ZIVENTA_ICON(size)                                 \
    extern const unsigned char window_icon_##size[];       \
    extern const std::size_t window_icon_##size##_size;
ZIVENTA_ICON(16)
ZIVENTA_ICON(32)
ZIVENTA_ICON(48)
ZIVENTA_ICON(64)
ZIVENTA_ICON(128)
#undef ZIVENTA_ICON
}  // namespace resources

namespace app {

wxIconBundle WindowIcons() {
    // Pictures drawn at build time: decoding them costs far less at start than
    // drawing the vector icon five times.
    const std::pair<const unsigned char*, std::size_t> pictures[] = {
        {resources::window_icon_128, resources::window_icon_128_size},
        {resources::window_icon_64, resources::window_icon_64_size},
        {resources::window_icon_48, resources::window_icon_48_size},
        {resources::window_icon_32, resources::window_icon_32_size},
        {resources::window_icon_16, resources::window_icon_16_size},
    };
    // The handler is added only when absent, so a repeated call adds no second one.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    wxIconBundle icons;
    for (const auto& [bytes, size] : pictures) {
        const wxBitmap bitmap = wxBitmap::NewFromPNGData(bytes, size);
        // The bundle can end up with fewer than five icons, or with none.
        if (!bitmap.IsOk()) continue;
        wxIcon icon;
        icon.CopyFromBitmap(bitmap);
        icons.AddIcon(icon);
    }
    return icons;
}

}  // namespace app
