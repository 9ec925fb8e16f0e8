// The case-folded text search the list's Find and filter use.
#include "eventlist/list_text_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// The row search against the plain one, with matches at every place: the
// start, the end and across the sixteen-byte steps, and near misses.
TEST(RowTextSearch, AgreesWithAPlainSearch)
{
    std::mt19937 random(7);
    const std::string letters = "ab1";
    const auto randomText = [&](std::size_t size) {
        std::string text;
        for (std::size_t i = 0; i < size; ++i)
            text.push_back(letters[random() % letters.size()]);
        return text;
    };
    int found = 0;
    for (int trial = 0; trial < 20000; ++trial) {
        const std::string text = randomText(random() % 70);
        const std::string needle = randomText(random() % 9);
        const bool expected = text.find(needle) != std::string::npos;
        ASSERT_EQ(listsearch::containsText(text, needle), expected) << text << " / " << needle;
        found += expected;
    }
    EXPECT_GT(found, 2000);
    EXPECT_LT(found, 18000);
}

// Typed text becomes the folded single-byte needle; a character no cell
// can show makes a needle that no row line holds.
TEST(RowTextSearch, TypedTextBecomesTheCellsForm)
{
    EXPECT_EQ(listsearch::searchTextOf(QStringLiteral("AbC \u00C9")), "abc \xE9");
    const std::string unmatchable = listsearch::searchTextOf(QStringLiteral("a\u20ACb"));
    EXPECT_FALSE(listsearch::containsText("a\xE2\x82\xAC" "b a?b ab\t\r\n", unmatchable));
    EXPECT_NE(unmatchable, "");
}

} // namespace
