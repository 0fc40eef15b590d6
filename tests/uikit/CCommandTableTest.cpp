/*
 * Checks the command table through its public calls. A handler runs only while its enabled-test
 * passes, and an unknown id reports false for every query. The checked state is read live from its
 * callback on each query. A handler may register its own id again while it is running. A
 * self-checked registration runs even when its enabled-test fails, until a plain registration of
 * the same id replaces it.
 */
#include "uikit/CCommandTable.h"

#include <gtest/gtest.h>

TEST(CommandTable, RunsOnlyEnabledCommandsAndReportsTheirStates) {
    CCommandTable table;
    int runs = 0;
    bool enabled = false;
    bool checked = true;
    table.Register(
        100, [&] { ++runs; }, [&] { return enabled; }, [&] { return checked; });
    // Registered with no tests, so it counts as enabled and not checkable, and its runs add 10 to
    // tell it apart.
    table.Register(200, [&] { runs += 10; });

    EXPECT_FALSE(table.Execute(100));
    EXPECT_EQ(runs, 0);
    enabled = true;
    EXPECT_TRUE(table.Execute(100));
    EXPECT_TRUE(table.Execute(200));
    EXPECT_EQ(runs, 11);
    EXPECT_FALSE(table.Execute(300));

    EXPECT_TRUE(table.IsCheckable(100));
    EXPECT_TRUE(table.IsChecked(100));
    checked = false;
    EXPECT_FALSE(table.IsChecked(100));
    EXPECT_FALSE(table.IsCheckable(200));
    EXPECT_TRUE(table.IsEnabled(200));
    EXPECT_FALSE(table.IsEnabled(300));
    EXPECT_EQ(table.Commands(), (std::vector<int>{100, 200}));
}

TEST(CommandTable, AHandlerMayReplaceItsOwnEntry) {
    CCommandTable table;
    int second = 0;
    // The inner Register replaces entry 1 while the old handler is still executing; that run must
    // finish, and only the next Execute reaches the new handler.
    table.Register(1, [&] { table.Register(1, [&] { ++second; }); });
    EXPECT_TRUE(table.Execute(1));
    EXPECT_EQ(second, 0);
    EXPECT_TRUE(table.Execute(1));
    EXPECT_EQ(second, 1);
    table.Unregister(1);
    EXPECT_FALSE(table.Contains(1));
}

TEST(CommandTable, ASelfCheckedHandlerRunsWhileItsItemIsGreyAndAPlainOneReplacesIt) {
    CCommandTable table;
    int runs = 0;
    table.RegisterSelfChecked(
        7, [&] { ++runs; }, [] { return false; });
    EXPECT_FALSE(table.IsEnabled(7));
    EXPECT_TRUE(table.Execute(7));
    EXPECT_EQ(runs, 1);
    // A later plain registration of the same id is gated by its enabled-test again.
    table.Register(
        7, [&] { ++runs; }, [] { return false; });
    EXPECT_FALSE(table.Execute(7));
    EXPECT_EQ(runs, 1);
}
