#include "build_id.hpp"

#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

void add_note(std::vector<std::uint8_t>& notes, const std::string& name, std::uint32_t type,
              const std::vector<std::uint8_t>& desc) {
  const Elf64_Nhdr header{static_cast<Elf64_Word>(name.size() + 1), static_cast<Elf64_Word>(desc.size()), type};
  const auto* raw = reinterpret_cast<const std::uint8_t*>(&header);
  notes.insert(notes.end(), raw, raw + sizeof header);
  notes.insert(notes.end(), name.begin(), name.end());
  notes.push_back(0);
  while (notes.size() % 4 != 0) notes.push_back(0);
  notes.insert(notes.end(), desc.begin(), desc.end());
  while (notes.size() % 4 != 0) notes.push_back(0);
}

const std::vector<std::uint8_t> kBuildId = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a,
                                            0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x10, 0x11, 0x12, 0x13, 0x14};

TEST(BuildId, FoundAmongOtherNotes) {
  std::vector<std::uint8_t> notes;
  add_note(notes, "GNU", NT_GNU_ABI_TAG, {0, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0});
  add_note(notes, "Go", NT_GNU_BUILD_ID, {0xee, 0xee, 0xee});  // right type, other vendor
  add_note(notes, "GNU", NT_GNU_BUILD_ID, kBuildId);
  EXPECT_EQ(sentry::find_gnu_build_id(notes), kBuildId);
}

TEST(BuildId, CutShortNotesGiveNothing) {
  std::vector<std::uint8_t> notes;
  add_note(notes, "GNU", NT_GNU_BUILD_ID, kBuildId);
  for (const std::size_t keep : {std::size_t{0}, std::size_t{5}, sizeof(Elf64_Nhdr) + 4, notes.size() - 1}) {
    EXPECT_TRUE(sentry::find_gnu_build_id(std::span(notes).first(keep)).empty()) << keep;
  }
}

TEST(BuildId, DebugIdSwapsTheFirstThreeGuidFields) {
  EXPECT_EQ(sentry::debug_id_from_build_id(kBuildId), "04030201-0605-0807-090a-0b0c0d0e0f10");
  // Shorter ids are padded with zeros.
  EXPECT_EQ(sentry::debug_id_from_build_id(std::vector<std::uint8_t>{0xab, 0xcd}),
            "0000cdab-0000-0000-0000-000000000000");
}

}  // namespace
