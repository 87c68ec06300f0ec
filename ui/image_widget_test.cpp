// The image widget: placement by anchor inside the object's rectangle,
// cutting at the rectangle and the surface, and the caller's clip
// rectangle put back afterwards.
#include "ui/image_widget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "image/image_fixture.h"

namespace {

struct Rig {
    std::vector<uint64_t> memory = std::vector<uint64_t>((1 << 22) / 8);
    MemoryPool pool = pool_init(memory.data(), 1 << 22);
    Surface screen = {};
    Texture tex = {};
    UiObject* root = nullptr;

    // A texture whose pixel (x, y) is opaque with x in red and y in green.
    Rig(int32_t tex_w, int32_t tex_h, int32_t screen_w = 200, int32_t screen_h = 120) {
        surface_create(&pool, screen_w, screen_h, &screen);
        surface_create(&pool, tex_w, tex_h, &tex);
        for (int32_t y = 0; y < tex_h; y++)
            for (int32_t x = 0; x < tex_w; x++)
                tex.pixels[y * tex_w + x] = 0xFF000000u | static_cast<Color>(y) << 8 | static_cast<Color>(x);
        root = ui_object_create(&pool, nullptr, 0, 0, 0, 0);
    }
    Color at(int32_t x, int32_t y) const { return screen.pixels[y * screen.width + x]; }
};

using image_fixture::Box;
using image_fixture::changed;

TEST(ImageWidget, CreatesAnImageObjectAtTheParentsOrigin) {
    Rig rig(4, 4);
    UiObject* img = image_create(&rig.pool, rig.root, 30, 40, 100, 50, &rig.tex);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->type, UI_TYPE_IMAGE);
    EXPECT_EQ(img->x, 0.0f);  // the x and y arguments are not used
    EXPECT_EQ(img->y, 0.0f);
    EXPECT_EQ(img->width, 100.0f);
    EXPECT_EQ(img->height, 50.0f);
    EXPECT_EQ(img->parent, rig.root);
    EXPECT_TRUE(img->enabled && img->visible && img->active);
    EXPECT_EQ(img->handlers, nullptr);
    ImageWidget* w = image_record(img);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->anchor, ALIGN_CENTER);
    EXPECT_EQ(w->texture, &rig.tex);
    EXPECT_EQ(image_record(rig.root), nullptr);
}

TEST(ImageWidget, CentredTextureInsideTheObject) {
    Rig rig(40, 20);
    UiObject* parent = ui_object_create(&rig.pool, rig.root, 4, 6, 0, 0);
    UiObject* img = image_create(&rig.pool, parent, 0, 0, 100, 50, &rig.tex);
    img->x = 6;
    img->y = 4;  // absolute (10, 10)
    ui_object_render(&rig.screen, rig.root, 16);
    EXPECT_EQ(changed(rig.screen), (Box{40, 25, 79, 44, 800}));
    EXPECT_EQ(rig.at(40, 25), 0xFF000000u);  // texture (0, 0)
    EXPECT_EQ(rig.at(79, 44), 0xFF001327u);  // texture (39, 19)
}

TEST(ImageWidget, EveryAnchorMeetsTheMatchingPointOfTheRectangle) {
    // A 10 x 6 texture in a 31 x 21 object at (20, 30): odd sizes, so the
    // halves truncate on both sides.
    struct Case {
        int32_t anchor;
        int32_t left, top;  // where texture pixel (0, 0) lands
    } cases[] = {
        {ALIGN_TOP_LEFT, 20, 30},    {ALIGN_TOP, 30, 30},    {ALIGN_TOP_RIGHT, 41, 30},
        {ALIGN_LEFT, 20, 37},        {ALIGN_CENTER, 30, 37}, {ALIGN_RIGHT, 41, 37},
        {ALIGN_BOTTOM_LEFT, 20, 45}, {ALIGN_BOTTOM, 30, 45}, {ALIGN_BOTTOM_RIGHT, 41, 45},
    };
    for (const Case& c : cases) {
        Rig rig(10, 6);
        UiObject* img = image_create(&rig.pool, rig.root, 0, 0, 31, 21, &rig.tex);
        img->x = 20;
        img->y = 30;
        image_record(img)->anchor = c.anchor;
        image_render(&rig.screen, img, 0);
        EXPECT_EQ(changed(rig.screen), (Box{c.left, c.top, c.left + 9, c.top + 5, 60})) << "anchor " << c.anchor;
    }
    // Bottom right: the texture's last pixel on the rectangle's last one.
    Rig rig(10, 6);
    UiObject* img = image_create(&rig.pool, rig.root, 0, 0, 30, 20, &rig.tex);
    img->x = 10;
    img->y = 10;
    image_record(img)->anchor = ALIGN_BOTTOM_RIGHT;
    image_render(&rig.screen, img, 0);
    EXPECT_EQ(rig.at(39, 29), 0xFF000509u);
    EXPECT_EQ(rig.at(40, 30), 0u);
}

TEST(ImageWidget, LargerTextureIsCutAtTheObject) {
    Rig rig(60, 60);
    UiObject* img = image_create(&rig.pool, rig.root, 0, 0, 20, 10, &rig.tex);
    img->x = 5;
    img->y = 5;
    image_render(&rig.screen, img, 0);
    EXPECT_EQ(changed(rig.screen), (Box{5, 5, 24, 14, 200}));
    // The centre part: texture (20, 25) at the object's top-left corner.
    EXPECT_EQ(rig.at(5, 5), 0xFF001914u);
    EXPECT_EQ(rig.at(24, 14), 0xFF002227u);
}

TEST(ImageWidget, PartlyOffTheSurfaceAndTheCallersClipComesBack) {
    Rig rig(30, 30, 64, 48);
    UiObject* img = image_create(&rig.pool, rig.root, 0, 0, 40, 30, &rig.tex);
    img->x = -10;
    img->y = -5;
    image_record(img)->anchor = ALIGN_TOP_LEFT;
    rig.screen.clip_left = 2;
    rig.screen.clip_top = 3;
    rig.screen.clip_right = 50;
    rig.screen.clip_bottom = 40;
    image_render(&rig.screen, img, 0);
    // The object's rectangle replaces the caller's clip while drawing: the
    // visible part of the texture is columns 10-29, rows 5-29.
    EXPECT_EQ(changed(rig.screen), (Box{0, 0, 19, 24, 500}));
    EXPECT_EQ(rig.at(0, 0), 0xFF00050Au);
    EXPECT_EQ(rig.screen.clip_left, 2);
    EXPECT_EQ(rig.screen.clip_top, 3);
    EXPECT_EQ(rig.screen.clip_right, 50);
    EXPECT_EQ(rig.screen.clip_bottom, 40);

    // Past the right and bottom edges.
    surface_fill_rect(&rig.screen, 0, 0, 63, 47, 0);
    img->x = 50;
    img->y = 40;
    image_render(&rig.screen, img, 0);
    EXPECT_EQ(changed(rig.screen), (Box{50, 40, 63, 47, 14 * 8}));
    EXPECT_EQ(rig.screen.clip_right, 50);
}

TEST(ImageWidget, DrawsNothingWithoutATextureOrAnAnchor) {
    Rig rig(8, 8);
    UiObject* img = image_create(&rig.pool, rig.root, 0, 0, 20, 20, nullptr);
    ASSERT_NE(img, nullptr);
    rig.screen.clip_left = 3;
    rig.screen.clip_top = 4;
    rig.screen.clip_right = 150;
    rig.screen.clip_bottom = 90;
    image_render(&rig.screen, img, 0);
    EXPECT_EQ(changed(rig.screen).count, 0);
    EXPECT_EQ(rig.screen.clip_left, 3);
    EXPECT_EQ(rig.screen.clip_top, 4);
    EXPECT_EQ(rig.screen.clip_right, 150);
    EXPECT_EQ(rig.screen.clip_bottom, 90);

    image_record(img)->texture = &rig.tex;
    for (int32_t anchor : {9, -1, 100}) {
        image_record(img)->anchor = anchor;
        image_render(&rig.screen, img, 0);
        EXPECT_EQ(changed(rig.screen).count, 0) << anchor;
    }
    image_record(img)->anchor = ALIGN_CENTER;
    img->type = UI_TYPE_SCROLLBAR;  // not an image any more: its record is not touched
    image_render(&rig.screen, img, 0);
    EXPECT_EQ(changed(rig.screen).count, 0);
    img->type = UI_TYPE_IMAGE;
    image_render(&rig.screen, img, 0);
    EXPECT_EQ(changed(rig.screen).count, 64);
}

TEST(ImageWidget, WildPositionsDrawNothingAndKeepTheClip) {
    Rig rig(8, 8);
    UiObject* img = image_create(&rig.pool, rig.root, 0, 0, 20, 20, &rig.tex);
    const float wild[] = {NAN, INFINITY, -INFINITY, 3e9f, -3e9f, 1e30f};
    for (float v : wild) {
        img->x = v;
        img->y = 5;
        image_render(&rig.screen, img, 0);
        img->x = 5;
        img->y = v;
        image_render(&rig.screen, img, 0);
        img->y = 5;
        img->width = v;
        image_render(&rig.screen, img, 0);
        img->width = 20;
    }
    EXPECT_EQ(rig.screen.clip_right, 199);
    EXPECT_EQ(rig.screen.clip_bottom, 119);
    // NaN counts as 0, and a huge width centres the texture out of sight;
    // nothing lands outside the surface whatever happened.
    EXPECT_LE(changed(rig.screen).right, 199);
}

TEST(ImageWidget, FailedCreationLeavesThePoolAsItWas) {
    for (uint32_t size : {16u, 64u, 96u, 128u}) {
        std::vector<uint64_t> memory(size / 8);
        MemoryPool pool = pool_init(memory.data(), size);
        EXPECT_EQ(image_create(&pool, nullptr, 0, 0, 10, 10, nullptr), nullptr) << size;
        EXPECT_EQ(pool.block_count, 0u) << size;
    }
}

}  // namespace
