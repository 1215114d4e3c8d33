/*
 * Checks the helpers for item ID lists. Such a list is a run of entries, each led by a two-byte
 * little-endian count that includes those two bytes, and it ends with a zero count. ListOf builds
 * these lists by hand, so sizes, stepping, appending, allocation and entry making can each be
 * checked against byte counts known in advance.
 */
#include "shell/item_id_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace tallyscope::shell {
namespace {

// A list of entries with the given cb values, data bytes set to the entry's
// number.
std::vector<IdByte> ListOf(std::vector<uint16_t> counts) {
  std::vector<IdByte> bytes;
  IdByte number = 1;
  for (const uint16_t cb : counts) {
    // The count goes in low byte first, so 300 is written as 44 then 1.
    bytes.push_back(IdByte(cb & 0xFF));
    bytes.push_back(IdByte(cb >> 8));
    // cb counts its own two bytes, so an entry of cb 20 carries 18 data bytes, each set to the
    // entry's number (1 for the first).
    bytes.insert(bytes.end(), cb - 2, number++);
  }
  // Two zero bytes end every list, which is why an empty list measures 2.
  bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

TEST(IdListSizeTest, CountsTheTerminator) {
  EXPECT_EQ(IdListSize(nullptr), 0u);
  EXPECT_EQ(IdListSize(ListOf({}).data()), 2u);
  // One entry of 20 plus the 2-byte terminator gives 22.
  EXPECT_EQ(IdListSize(ListOf({20}).data()), 22u);
  // A count above 255 spans both bytes.
  EXPECT_EQ(IdListSize(ListOf({300, 5}).data()), 307u);
}

TEST(NextItemIdTest, StepsByTheEntrysCount) {
  const std::vector<IdByte> list = ListOf({20, 28});
  // NextItemId steps by the entry's own count: 20, then 20 + 28 = 48, which lands on the
  // terminator.
  EXPECT_EQ(NextItemId(list.data()), list.data() + 20);
  EXPECT_EQ(NextItemId(NextItemId(list.data())), list.data() + 48);
}

TEST(AppendIdListTest, AppendsOneEntryToTwo) {
  const std::vector<IdByte> first = ListOf({20, 28});  // size 50
  const std::vector<IdByte> second = ListOf({20});
  ASSERT_EQ(IdListSize(first.data()), 50u);
  IdListPtr joined(AppendIdList(first.data(), second.data()));
  ASSERT_TRUE(joined);
  EXPECT_EQ(IdListSize(joined.get()), 70u);
  int entries = 0;
  for (const IdByte* id = joined.get(); ItemIdCount(id) != 0; id = NextItemId(id)) ++entries;
  EXPECT_EQ(entries, 3);
  // The joined list keeps FIRST's 48 entry bytes without its terminator, then all 22 bytes of
  // SECOND with its terminator: 48 + 22 = 70.
  EXPECT_EQ(std::memcmp(joined.get(), first.data(), 48), 0);
  EXPECT_EQ(std::memcmp(joined.get() + 48, second.data(), 22), 0);
  // The inputs are unchanged.
  EXPECT_EQ(first, ListOf({20, 28}));
}

TEST(AppendIdListTest, WithoutFirstListCopiesTheSecond) {
  const std::vector<IdByte> second = ListOf({20});
  IdListPtr copy(AppendIdList(nullptr, second.data()));
  ASSERT_TRUE(copy);
  // With no first list the result is a new block with the same bytes, not the second list itself.
  EXPECT_NE(copy.get(), second.data());
  EXPECT_EQ(std::memcmp(copy.get(), second.data(), 22), 0);
}

TEST(ShellAllocTest, GivesZeroFilledBlocks) {
  IdListPtr block(static_cast<IdByte*>(ShellAlloc(64)));
  ASSERT_TRUE(block);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(block.get()[i], 0);
}

TEST(MakeItemIdTest, RefusesDataTooLongForACount) {
  const std::vector<char> data(0xFFFE, 'x');
  // Data of 0xFFFE bytes would need a count of 0x10000, one more than two bytes hold. 0xFFFD bytes
  // give the largest count, 0xFFFF, and the list adds its 2-byte terminator.
  EXPECT_FALSE(MakeItemId(data.data(), data.size()));
  const IdListPtr longest = MakeItemId(data.data(), 0xFFFD);
  ASSERT_TRUE(longest);
  EXPECT_EQ(IdListSize(longest.get()), 0xFFFFu + 2);
}

}  // namespace
}  // namespace tallyscope::shell
