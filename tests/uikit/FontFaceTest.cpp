/*
 * Sets extreme and ordinary heights on the default display font and checks the pixel size. The
 * table expects 0 to give 16, -20 to give 20 and 16 to give 14, and every magnitude above 512 to
 * stop at 512.
 */
#include "support/TestApplication.h"

#include "settings/KivranSettings.h"
#include "uikit/CFontFace.h"

#include <QFont>
#include <climits>
#include <gtest/gtest.h>

namespace {

TEST(SettingsFiles, ExtremeFontHeightsGiveASaneFont) {
    EnsureApplication();
    const struct {
        int32_t height;
        int pixels;
    } cases[] = {
        {0, 16},        {-20, 20},      {16, 14},        {1, 1},      {-1, 1},
        {INT_MIN, 512}, {INT_MAX, 512}, {-INT_MAX, 512}, {-513, 512},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        LogFont d = KivranSettings::DefaultDisplayFont();
        d.height = c.height;
        EXPECT_EQ(CFontFace::Display(d).pixelSize(), c.pixels);
    }
}

} // namespace
