// The preview's compact entry list finds every text again, across blocks.
#include "entry_list_model.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(EntryList, GivesBackEveryEntryAndThreeItemsEach)
{
    TEntryList list;
    std::vector<ciku::TWordEntry> added;
    // Lengths vary from 0 to the longest, over several blocks of texts.
    for (std::size_t i = 0; i < 300; ++i) {
        added.push_back({std::string(i % 30, static_cast<char>('a' + i % 26)),
                         std::to_string(i) + std::string(i % 37, '\xB0')});
        list.append(added.back());
    }
    ASSERT_EQ(list.size(), added.size());
    for (std::size_t i = 0; i < added.size(); ++i) {
        ASSERT_EQ(list.word(i), added[i].word) << i;
        ASSERT_EQ(list.meaning(i), added[i].meaning) << i;
    }

    TEntryListModel model;
    model.setEntries(std::move(list));
    ASSERT_EQ(model.rowCount(), 900);
    EXPECT_EQ(model.itemBytes(3 * 299), added[299].word);
    EXPECT_EQ(model.itemBytes(3 * 299 + 1), added[299].meaning);
    EXPECT_EQ(model.itemBytes(3 * 299 + 2), "");
}

} // namespace
