/*
 * Checks how an editor session keeps its display and data-source state: the limits on the
 * real-number format, the type remembered for each data size, and the copying of settings into the
 * data store and back again. Each case builds a fresh session, so no state carries over between
 * cases.
 */
#include "session/CEditorSession.h"

#include "data/DataSourceSettings.h"
#include "data/ValueFormat.h"

#include <gtest/gtest.h>

namespace {

TEST(EditorSessionTest, RealNumberFormatIsClampedToTwentyColumns) {
    const struct {
        int width, precision;
        int expectedWidth, expectedPrecision;
    } cases[] = {{20, 3, 20, 3}, {20, 25, 20, 19}, {30, 5, 20, 5}, {10, 10, 10, 9}, {12, 0, 12, 0}};
    for (const auto& c : cases) {
        CEditorSession session;
        session.SetFloatFormat(c.width, c.precision);
        EXPECT_EQ(session.FloatWidth(), c.expectedWidth) << c.width << "." << c.precision;
        EXPECT_EQ(session.FloatPrecision(), c.expectedPrecision) << c.width << "." << c.precision;
        EXPECT_EQ(session.Settings().floatPrecision, c.expectedPrecision)
            << "the precision is kept in the settings";
    }
}

TEST(EditorSessionTest, EachSizeRemembersTheTypeLastChosenWithIt) {
    CEditorSession session;
    EXPECT_EQ(session.TypeForSize(kSize8Bytes), kTypeFloat) << "8 bytes start as a real number";
    EXPECT_EQ(session.TypeForSize(kSize2Bytes), kTypeHex);
    // Choosing a size and type together updates the layout and records the type against that size;
    // sizes never chosen keep their starting types.
    session.SetSizeAndType(kSize4Bytes, kTypeUnsign);
    session.SetSizeAndType(kSize1Byte, kTypeText);
    EXPECT_EQ(session.Layout().SizeIndex(), kSize1Byte);
    EXPECT_EQ(session.Layout().TypeIndex(), kTypeText);
    EXPECT_EQ(session.TypeForSize(kSize4Bytes), kTypeUnsign);
    EXPECT_EQ(session.TypeForSize(kSize1Byte), kTypeText);
    EXPECT_EQ(session.TypeForSize(-1), 0) << "a size outside the bar has no type";
    EXPECT_EQ(session.TypeForSize(99), 0);
}

TEST(EditorSessionTest, DataSourceSettingsReachTheStoreWithoutNegativeSizes) {
    CEditorSession session;
    KivranSettings& s = session.Settings();
    s.dllFileName = "/opt/lib/reader.so";
    // The negative sizes are expected to arrive in the store as 0, while the positive one passes
    // through unchanged.
    s.dllMemorySize = -5;
    s.mmfMemorySize = 4096;
    s.maxFileSizeForMemory = -1;
    s.optionFlags = KivranSettings::kFastInputOff;
    s.recentFiles = {"/tmp/a.bin", "/tmp/b.bin"};
    session.ApplyDataSourceSettings();
    const DataSourceSettings& given = session.Store().Settings();
    EXPECT_EQ(given.dllFileName, "/opt/lib/reader.so");
    EXPECT_EQ(given.dllMemorySize, 0u);
    EXPECT_EQ(given.mmfMemorySize, 4096u);
    EXPECT_EQ(given.maxFileSizeForMemory, 0u);
    EXPECT_EQ(session.Store().OptionFlags(), KivranSettings::kFastInputOff);
    EXPECT_EQ(session.Store().RecentFiles().Entries(), s.recentFiles);

    // Clearing the settings' copy shows that CollectSettings refills it from the store's live
    // recent-file list, not from the earlier settings value.
    session.Settings().recentFiles.clear();
    session.CollectSettings();
    EXPECT_EQ(session.Settings().recentFiles, (std::vector<std::string>{"/tmp/a.bin", "/tmp/b.bin"}))
        << "the live list goes back into the settings";
}

} // namespace
